/*
 * Translates one block's parameter values into the numbers the sound code works with, such as
 * gains, semitones, seconds and octaves. makeBlockSnapshot joins two independent halves:
 * engineSettings, which takes its voice part from voiceSettings and through it one
 * operatorSettings result per operator, and chainSettings for the effects. These functions keep
 * nothing between calls, so a snapshot follows from the values and the sample rate alone. The
 * sample rate enters only the glide coefficient; everything else is the same at any rate.
 */
#include "plugin/BlockSnapshot.h"

#include <cmath>

namespace
{
using P = ParamId;
using F = OperatorField;

// A detune value of 2 gives 3 cents.
constexpr float detuneCentsPerStep = 1.5f;
constexpr float levelStepsPerOctave = 8.0f;
constexpr float fullLevel = 99.0f;
constexpr float filterEnvelopeOctaves = 8.0f;
constexpr float filterLfoOctaves = 4.0f;
// Wide open and unmodulated, the filter is left out entirely.
constexpr float filterOpenCutoffHz = 19000.0f;
// Amounts this close to zero count as no modulation when deciding whether the filter runs.
constexpr float filterAmountThreshold = 0.001f;
// The glide covers this many time constants in the glide time.
constexpr float glideTimeConstants = 3.0f;
constexpr float brightnessOctaves = 2.0f;

/** Gain of a 0..99 level: 99 is 1, each step is 1/8 octave, 0 and below is silent. */
float operatorLevelGain (float level)
{
    // Level 91 is 8 steps below full, so its gain is 2^-1 = 0.5. The curve itself never reaches
    // zero (it would give about 0.0002 at level 0), hence the separate case that makes level 0
    // truly silent.
    return level <= 0.0f ? 0.0f : std::exp2 ((level - fullLevel) / levelStepsPerOctave);
}

OperatorParams operatorSettings (const ParameterValues& values, int index)
{
    const auto value = [&values, index] (F field) { return values.get (index, field); };

    OperatorParams op;
    // The wave and the AM switch are looked up by the whole parameter that operatorParam returns,
    // the plain numbers by operator index and field.
    op.wave = values.choice<OperatorWave> (ParameterSet::operatorParam (index, F::wave));
    op.ratio = operatorRatio (value (F::ratio), value (F::fine));
    op.detuneCents = value (F::detune) * detuneCentsPerStep;
    op.levelGain = operatorLevelGain (value (F::level));
    op.velocitySensitivity = value (F::velocity);
    op.attack = value (F::attack);
    op.decay = value (F::decay);
    op.sustain = value (F::sustain);
    op.release = value (F::release);
    op.rateScaling = value (F::rateScale);
    op.levelScaling = value (F::levelScale);
    op.amOn = values.isOn (ParameterSet::operatorParam (index, F::am));
    return op;
}

VoiceParams voiceSettings (const ParameterValues& values, double sampleRate)
{
    VoiceParams voice;
    for (int k = 0; k < ParameterSet::numOperators; ++k)
        voice.operators[(size_t) k] = operatorSettings (values, k);

    voice.algorithm = values.index (P::algorithm);
    voice.feedback = values.get (P::feedback);
    // Transpose counts semitones and tune hundredths of one: 1 and 50 give 1.5.
    voice.tuneSemitones = values.get (P::transpose) + values.get (P::tune) / 100.0f;
    voice.velocityBrightness = values.get (P::velBright);
    voice.glideSeconds = values.get (P::glide) / 1000.0f;
    voice.spread = values.get (P::spread);

    const float cutoffHz = values.get (P::filterCutoff);
    const float envelopeAmount = values.get (P::filterEnv);
    const float lfoAmount = values.get (P::filterLfo);
    const float wheelAmount = values.get (P::filterWheel);
    // The envelope amount can pull the cutoff down as well as up, so its size is tested, not its
    // sign. Any one of the four conditions is enough to keep the filter; resonance and key follow
    // do not take part.
    voice.filterActive = cutoffHz < filterOpenCutoffHz || std::abs (envelopeAmount) > filterAmountThreshold ||
                         lfoAmount > filterAmountThreshold || wheelAmount > filterAmountThreshold;
    voice.filterSteep = values.choice<FilterSlope> (P::filterSlope) == FilterSlope::twentyFourDb;
    // With the cutoff as a base 2 logarithm, modulation in octaves is a plain addition: one octave
    // up adds 1. The cutoff must be above 0 Hz for this to be finite.
    voice.cutoffLog2 = std::log2 (cutoffHz);
    voice.resonance = values.get (P::filterReso);
    // The amount scales to octaves: an envelope amount of 0.5 is 4 octaves, the same LFO amount 2.
    voice.filterEnvOctaves = envelopeAmount * filterEnvelopeOctaves;
    voice.filterLfoOctaves = lfoAmount * filterLfoOctaves;
    voice.keyFollow = values.get (P::filterKey);
    voice.filterAttack = values.get (P::filterAttack);
    voice.filterDecay = values.get (P::filterDecay);
    voice.filterSustain = values.get (P::filterSustain);
    voice.filterRelease = values.get (P::filterRelease);

    // The factor by which the remaining distance shrinks per sample. At 48000 Hz a 0.1 s glide has
    // 4800 samples and a coefficient of exp (-3 / 4800), about 0.99938; after those 4800 samples
    // exp (-3), about 5 %, is left. No glide gives 0, which leaves no distance, without dividing
    // by zero. It reads glideSeconds, so that must be set first.
    voice.glideCoefficient = voice.glideSeconds > 0.0f
                                 ? std::exp (-glideTimeConstants / ((float) sampleRate * voice.glideSeconds))
                                 : 0.0f;
    return voice;
}

EngineSettings engineSettings (const ParameterValues& values, double sampleRate)
{
    EngineSettings s;
    s.voice = voiceSettings (values, sampleRate);
    s.voiceMode = values.choice<VoiceMode> (P::voiceMode);
    s.legato = values.isOn (P::legato);
    // Brightness 0 gives a gain of 1, and each half step up doubles it: 0.5 gives 2, 1 gives 4.
    s.brightnessGain = std::exp2 (brightnessOctaves * values.get (P::brightness));

    s.lfo.wave = values.choice<LfoWave> (P::lfoWave);
    s.lfo.sync = values.isOn (P::lfoSync);
    // The division and the free rate are both copied whatever sync says; the choice between them
    // is not made here.
    s.lfo.division = values.choice<LfoDivision> (P::lfoDivision);
    s.lfo.rateHz = (double) values.get (P::lfoRate);
    s.lfoDelaySeconds = values.get (P::lfoDelay);

    s.arpOn = values.isOn (P::arpOn);
    s.arp.hold = values.isOn (P::arpHold);
    s.arp.gate = values.get (P::arpGate);
    s.arp.rate = values.choice<ArpRate> (P::arpRate);
    // The choice index counts from 0, the octaves from 1.
    s.arp.octaves = values.index (P::arpOctaves) + 1;
    s.arp.mode = values.choice<ArpMode> (P::arpMode);

    s.amounts.bendRange = values.get (P::bendRange);
    s.amounts.lfoPitch = values.get (P::lfoPitch);
    s.amounts.wheelVibrato = values.get (P::wheelVibrato);
    s.amounts.lfoAmp = values.get (P::lfoAmp);
    s.amounts.wheelBright = values.get (P::wheelBright);
    // The same parameter also takes part in voiceSettings' filterActive test, so a wheel amount
    // above the threshold keeps the filter running even while the wheel is at rest.
    s.amounts.filterWheel = values.get (P::filterWheel);
    s.amounts.modWheel = values.get (P::modWheel);
    s.amounts.pitchBend = values.get (P::pitchBend);
    return s;
}

// The effects take their parameters in the units they are stored in, so this only copies; the
// delay time stays in milliseconds, unlike the glide.
MasterChain::Settings chainSettings (const ParameterValues& values)
{
    MasterChain::Settings s;
    s.toneHz = values.get (P::tone);
    s.chorus = values.choice<ChorusMode> (P::chorus);
    s.delay.sync = values.isOn (P::delaySync);
    s.delay.division = values.choice<DelayDivision> (P::delayDivision);
    s.delay.timeMs = values.get (P::delayTime);
    s.delay.feedback = values.get (P::delayFeedback);
    s.delay.toneHz = values.get (P::delayTone);
    s.delay.pingPong = values.isOn (P::delayPingPong);
    s.delay.mix = values.get (P::delayMix);
    s.reverbSize = values.get (P::reverbSize);
    s.reverbDamping = values.get (P::reverbDamping);
    s.reverbMix = values.get (P::reverbMix);
    s.outputDb = values.get (P::output);
    return s;
}
} // namespace

float operatorRatio (float ratioValue, float fineValue)
{
    // Rounding first makes a ratio that arrives as 2.9999 count as 3, and lets anything that
    // rounds to 0 select the half.
    const auto whole = std::lround (ratioValue);
    const float base = whole == 0 ? 0.5f : (float) whole;
    // Fine stretches the base in proportion rather than adding to it: ratio 3 with fine 0.25 gives
    // 3.75, ratio 0 with fine 0.5 gives 0.75.
    return base * (1.0f + fineValue);
}

BlockSnapshot makeBlockSnapshot (const ParameterValues& values, double sampleRate)
{
    return {engineSettings (values, sampleRate), chainSettings (values)};
}
