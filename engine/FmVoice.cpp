#include "engine/FmVoice.h"

#include <algorithm>
#include <cmath>

void FmVoice::bind (VoiceLanes& voiceLanes, VoiceFilterBank& filterBank, int laneIndex) noexcept
{
    lanes = &voiceLanes;
    filters = &filterBank;
    lane = laneIndex;
}

void FmVoice::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    for (auto& op : lanes->operators)
    {
        op.envelope.kill (lane);
        op.phase[(size_t) lane] = 0.0;
    }
    lanes->feedback0[(size_t) lane] = 0.0f;
    lanes->feedback1[(size_t) lane] = 0.0f;
    filters->envelope.kill (lane);
    filters->reset (lane);
    lanes->setActive (lane, false);
    released = false;
    lanes->invalidateIncrements (lane);
    coefficientsCurrent = false;
}

FmVoice::CoefficientInputs FmVoice::CoefficientInputs::from (const VoiceParams& params) noexcept
{
    CoefficientInputs inputs{};
    for (size_t k = 0; k < 4; ++k)
    {
        const auto& op = params.operators[k];
        inputs.operators[k] = {op.wave,        op.ratio, op.detuneCents, op.levelGain, op.velocitySensitivity,
                               op.attack,      op.decay, op.sustain,     op.release,   op.rateScaling,
                               op.levelScaling};
    }
    inputs.filterAttack = params.filterAttack;
    inputs.filterDecay = params.filterDecay;
    inputs.filterSustain = params.filterSustain;
    inputs.filterRelease = params.filterRelease;
    inputs.velocityBrightness = params.velocityBrightness;
    inputs.spread = params.spread;
    return inputs;
}

void FmVoice::updateNoteFactors (const CoefficientInputs& params) noexcept
{
    const int note = getNote();
    for (size_t k = 0; k < 4; ++k)
    {
        const auto& settings = params.operators[k];
        auto& op = lanes->operators[k];
        op.noteGain[(size_t) lane] = KeyScaling::velocityGain (settings.velocitySensitivity, velocity) *
                                     settings.levelGain *
                                     KeyScaling::levelScaleGain (settings.levelScaling, note);
        op.frequencyFactor[(size_t) lane] = settings.ratio * std::exp2 (settings.detuneCents / 1200.0f);
    }
    lanes->invalidateIncrements (lane);
    // Velocity 0.5 is neutral; harder playing makes every modulator louder.
    lanes->velocityBrightness[(size_t) lane] = 1.0f + (velocity - 0.5f) * params.velocityBrightness * 2.0f;
}

void FmVoice::computeEnvelopeCoefficients (const CoefficientInputs& params) noexcept
{
    const int note = getNote();
    for (size_t k = 0; k < 4; ++k)
    {
        const auto& settings = params.operators[k];
        lanes->operators[k].envelope.setCoefficients (
            lane,
            EnvelopeLanes::coefficientsFor (settings.attack, settings.decay, settings.release,
                                            KeyScaling::rateScale (settings.rateScaling, note), sampleRate),
            settings.sustain);
    }
    // The filter envelope has no rate scaling.
    filters->envelope.setCoefficients (
        lane,
        EnvelopeLanes::coefficientsFor (params.filterAttack, params.filterDecay, params.filterRelease, 1.0f,
                                        sampleRate),
        params.filterSustain);
    updateNoteFactors (params);

    // Linear balance: the centre keeps full level on both sides, a panned voice loses only on
    // the far side.
    const float d = std::clamp (pan * params.spread, -1.0f, 1.0f);
    lanes->leftGain[(size_t) lane] = std::min (1.0f, 1.0f - d);
    lanes->rightGain[(size_t) lane] = std::min (1.0f, 1.0f + d);
    coefficientsCurrent = true;
}

void FmVoice::start (int newNote, float newVelocity, float startPitch, float newPan, std::uint32_t newAge,
                     const VoiceParams& params) noexcept
{
    velocity = newVelocity;
    lanes->pitch[(size_t) lane] = startPitch;
    pan = newPan;
    setNote (newNote);
    age = newAge;

    if (! isActive())
    {
        for (auto& op : lanes->operators)
            op.phase[(size_t) lane] = 0.0;
        lanes->feedback0[(size_t) lane] = 0.0f;
        lanes->feedback1[(size_t) lane] = 0.0f;
        filters->reset (lane);
    }

    lanes->setActive (lane, true);
    released = false;
    computeEnvelopeCoefficients (CoefficientInputs::from (params));

    for (auto& op : lanes->operators)
        op.envelope.start (lane);
    filters->envelope.start (lane);
}

void FmVoice::changeNote (int newNote, std::uint32_t newAge, const VoiceParams& params) noexcept
{
    setNote (newNote);
    age = newAge;
    updateNoteFactors (CoefficientInputs::from (params));
    // The envelopes' rate scaling follows the new note from the next block on.
    coefficientsCurrent = false;
}

void FmVoice::release() noexcept
{
    released = true;
    for (auto& op : lanes->operators)
        op.envelope.release (lane);
    filters->envelope.release (lane);
}

void FmVoice::kill() noexcept
{
    // The lane keeps its phases; a zero increment keeps an idle lane's phase where it is.
    for (auto& op : lanes->operators)
    {
        op.envelope.kill (lane);
        op.increment[(size_t) lane] = 0.0;
        op.bandLevel[(size_t) lane] = 0;
    }
    lanes->incrementsBelowOne[(size_t) lane] = 1;
    lanes->invalidateIncrements (lane);
    filters->envelope.kill (lane);
    filters->reset (lane);
    lanes->setActive (lane, false);
    released = false;
}

double FmVoice::getPhase (int operatorIndex) const noexcept
{
    return lanes->operators[(size_t) operatorIndex].phase[(size_t) lane];
}

FmVoice::EnvelopeState FmVoice::getEnvelope (int operatorIndex) const noexcept
{
    const auto& envelope = lanes->operators[(size_t) operatorIndex].envelope;
    return {envelope.stage[(size_t) lane], envelope.level[(size_t) lane]};
}

FmVoice::EnvelopeState FmVoice::getFilterEnvelope() const noexcept
{
    return {filters->envelope.stage[(size_t) lane], filters->envelope.level[(size_t) lane]};
}

FmVoice::FilterState FmVoice::getFilterState() const noexcept
{
    const auto v = (size_t) lane;
    return {{filters->ladder[0][v], filters->ladder[1][v], filters->ladder[2][v], filters->ladder[3][v]},
            filters->svf1[v],
            filters->svf2[v]};
}
