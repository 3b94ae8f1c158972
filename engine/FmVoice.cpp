#include "engine/FmVoice.h"

#include "engine/AlgorithmTable.h"

#include <algorithm>
#include <cmath>

namespace
{
// carrierSum / √(number of carriers) keeps one to four carriers at a similar loudness.
constexpr std::array<float, 5> sqrtCarrierCount{1.0f, 1.0f, 1.41421356f, 1.73205081f, 2.0f};
constexpr float modulatorOutputScale = 1.1f;
constexpr float feedbackScale = 0.55f;
} // namespace

void FmVoice::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    inverseSampleRate = 1.0 / newSampleRate;
    for (auto& envelope : envelopes)
    {
        envelope.setSampleRate (newSampleRate);
        envelope.kill();
    }
    filterEnvelope.setSampleRate (newSampleRate);
    filterEnvelope.kill();
    filter.setSampleRate (newSampleRate);
    filter.reset();
    phase = {};
    feedbackHistory = {};
    active = false;
    released = false;
    lastPitchExponent = -1.0e30f;
}

void FmVoice::updateNoteFactors (const VoiceParams& params) noexcept
{
    for (size_t k = 0; k < 4; ++k)
    {
        const auto& op = params.operators[k];
        noteGain[k] = KeyScaling::velocityGain (op.velocitySensitivity, velocity) * op.levelGain *
                      KeyScaling::levelScaleGain (op.levelScaling, note);
        frequencyFactor[k] = op.ratio * std::exp2 (op.detuneCents / 1200.0f);
    }
    lastPitchExponent = -1.0e30f;
}

void FmVoice::computeEnvelopeCoefficients (const VoiceParams& params) noexcept
{
    for (size_t k = 0; k < 4; ++k)
    {
        const auto& op = params.operators[k];
        envelopes[k].setCoefficients (op.attack, op.decay, op.sustain, op.release,
                                      KeyScaling::rateScale (op.rateScaling, note));
    }
    filterEnvelope.setCoefficients (params.filterAttack, params.filterDecay, params.filterSustain,
                                    params.filterRelease);
    updateNoteFactors (params);
}

void FmVoice::start (int newNote, float newVelocity, float startPitch, float newPan, std::uint32_t newAge,
                     const VoiceParams& params) noexcept
{
    velocity = newVelocity;
    pitch = startPitch;
    pan = newPan;
    note = newNote;
    age = newAge;

    if (! active)
    {
        phase = {};
        feedbackHistory = {};
        filter.reset();
    }

    active = true;
    released = false;
    computeEnvelopeCoefficients (params);

    for (auto& envelope : envelopes)
        envelope.start();
    filterEnvelope.start();
}

void FmVoice::changeNote (int newNote, std::uint32_t newAge, const VoiceParams& params) noexcept
{
    note = newNote;
    age = newAge;
    updateNoteFactors (params);
}

void FmVoice::release() noexcept
{
    released = true;
    for (auto& envelope : envelopes)
        envelope.release();
    filterEnvelope.release();
}

void FmVoice::end() noexcept
{
    for (auto& envelope : envelopes)
        envelope.kill();
    filterEnvelope.kill();
    filter.reset();
    active = false;
    released = false;
}

void FmVoice::kill() noexcept { end(); }

float FmVoice::waveValue (int wave, double position, double increment) const noexcept
{
    switch (wave)
    {
    case 0:
        return tables->sine (position);
    case 1:
        return WaveTables::wrapCycle (position) >= 0.5 ? 0.0f : tables->sine (position);
    case 2:
        return std::abs (tables->sine (position));
    case 3:
    {
        // Two rising quarter-sine pulses per cycle.
        const double f = WaveTables::wrapCycle (position);
        return (f < 0.25 || (f >= 0.5 && f < 0.75)) ? std::abs (tables->sine (position)) : 0.0f;
    }
    default:
        return tables->bandLimited (wave - 4, WaveTables::levelForIncrement (increment), position);
    }
}

template <int algorithm, int k>
inline void FmVoice::renderOperator (const VoiceParams& params, const ModulationFrame& frame, float modScale,
                                     std::array<float, 4>& mod, float& carrierSum, bool& sounding) noexcept
{
    constexpr AlgorithmRow row = AlgorithmTable[(size_t) algorithm];
    constexpr int mask = row.modulationMask[(size_t) k];
    const auto& op = params.operators[(size_t) k];
    auto& envelope = envelopes[(size_t) k];
    const float envelopeLevel = envelope.step();

    float m = 0.0f;
    if constexpr ((mask & 8) != 0)
        m += mod[3];
    if constexpr ((mask & 4) != 0)
        m += mod[2];
    if constexpr ((mask & 2) != 0)
        m += mod[1];
    if constexpr ((mask & 1) != 0)
        m += mod[0];
    if constexpr (k == 3)
        if (params.feedback > 0.0f)
            m += (feedbackHistory[0] + feedbackHistory[1]) * params.feedback * feedbackScale;

    double p = phase[(size_t) k] + increment[(size_t) k];
    if (p >= 1.0)
        p -= std::floor (p);
    phase[(size_t) k] = p;

    const float g = noteGain[(size_t) k] * envelopeLevel * (op.amOn ? frame.amGain : 1.0f);
    // A silent operator still advances its phase and envelope but skips its table read.
    float out = 0.0f;
    if (g != 0.0f)
    {
        const double x = (double) m + p;
        out = g * (op.wave == 0 ? tables->sine (x) : waveValue (op.wave, x, increment[(size_t) k]));
    }

    if constexpr (row.isCarrier[(size_t) k])
    {
        carrierSum += out;
        if (! envelope.isIdle() && op.levelGain > 0.0f)
            sounding = true;
    }
    else
    {
        mod[(size_t) k] = out * modScale * modulatorOutputScale;
    }

    if constexpr (k == 3)
    {
        feedbackHistory[1] = feedbackHistory[0];
        feedbackHistory[0] = out;
    }
}

template <int algorithm>
bool FmVoice::renderOperators (const VoiceParams& params, const ModulationFrame& frame, float& y) noexcept
{
    constexpr int numCarriers = AlgorithmTable[(size_t) algorithm].numCarriers();

    const float modScale = (1.0f + (velocity - 0.5f) * params.velocityBrightness * 2.0f) *
                           frame.wheelBrightnessGain * frame.brightness;

    std::array<float, 4> mod{};
    float carrierSum = 0.0f;
    bool sounding = false;

    renderOperator<algorithm, 3> (params, frame, modScale, mod, carrierSum, sounding);
    renderOperator<algorithm, 2> (params, frame, modScale, mod, carrierSum, sounding);
    renderOperator<algorithm, 1> (params, frame, modScale, mod, carrierSum, sounding);
    renderOperator<algorithm, 0> (params, frame, modScale, mod, carrierSum, sounding);

    y = carrierSum / sqrtCarrierCount[(size_t) numCarriers];
    return sounding;
}

void FmVoice::renderSample (const VoiceParams& params, const ModulationFrame& frame, float& left,
                            float& right) noexcept
{
    if (params.glideSeconds > 0.0005f)
        pitch = (float) note + (pitch - (float) note) * params.glideCoefficient;
    else
        pitch = (float) note;

    const float exponent =
        (pitch + params.tuneSemitones + frame.bendSemitones + frame.vibratoSemitones - 69.0f) / 12.0f;
    if (exponent != lastPitchExponent)
    {
        lastPitchExponent = exponent;
        voiceFrequency = 440.0f * std::exp2 (exponent);
        for (size_t k = 0; k < 4; ++k)
            increment[k] = (double) (voiceFrequency * frequencyFactor[k]) * inverseSampleRate;
    }

    const int algorithm = std::clamp (params.algorithm, 0, 7);
    float y = 0.0f;
    bool sounding = false;

    switch (algorithm)
    {
    case 0:
        sounding = renderOperators<0> (params, frame, y);
        break;
    case 1:
        sounding = renderOperators<1> (params, frame, y);
        break;
    case 2:
        sounding = renderOperators<2> (params, frame, y);
        break;
    case 3:
        sounding = renderOperators<3> (params, frame, y);
        break;
    case 4:
        sounding = renderOperators<4> (params, frame, y);
        break;
    case 5:
        sounding = renderOperators<5> (params, frame, y);
        break;
    case 6:
        sounding = renderOperators<6> (params, frame, y);
        break;
    default:
        sounding = renderOperators<7> (params, frame, y);
        break;
    }

    if (! sounding)
    {
        end();
        return;
    }

    if (params.filterActive)
    {
        const float envelopeLevel = filterEnvelope.step();
        const float cutoffOctaves = filterCutoffOctaves (envelopeLevel, params, frame, note);
        y = filter.processSample (y, cutoffOctaves, params.filterSteep, params.resonance);
    }

    const float d = std::clamp (pan * params.spread, -1.0f, 1.0f);
    left += y * std::min (1.0f, 1.0f - d);
    right += y * std::min (1.0f, 1.0f + d);
}
