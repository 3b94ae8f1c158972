#pragma once

#include "engine/FastMath.h"

#include <array>

/** A voice's low-pass: a 24 dB four-stage ladder with resonance feedback solved within the sample,
    or a 12 dB state-variable filter. Each structure keeps its own state. */
class VoiceFilter
{
public:
    static constexpr float minimumCutoffHz = 15.0f;

    /** Sets the rate in Hz; the cutoff ceiling is 0.45 of it. */
    void setSampleRate (double newSampleRate) noexcept;

    /** Clears both structures' state. */
    void reset() noexcept;

    /** Filters one sample; cutoffOctaves is log2 of the cutoff in Hz, resonance 0..1. */
    float processSample (float input, float cutoffOctaves, bool steep, float resonance) noexcept
    {
        return finishSample (FastMath::tanh (drive (input, cutoffOctaves, steep, resonance)), steep);
    }

    /** The first half of processSample: refreshes the coefficients and returns the argument of the
        structure's tanh stage. */
    float drive (float input, float cutoffOctaves, bool steep, float resonance) noexcept;

    /** The second half of processSample, from the tanh of what drive returned. */
    float finishSample (float saturated, bool steep) noexcept;

    /** Cutoff in Hz for log2 of a cutoff, limited to 15 Hz..0.45 × sample rate. */
    float cutoffForOctaves (float cutoffOctaves) const noexcept
    {
        const float cutoff = FastMath::exp2 (cutoffOctaves);
        if (! (cutoff >= minimumCutoffHz))
            return minimumCutoffHz;
        return cutoff < maximumCutoffHz ? cutoff : maximumCutoffHz;
    }

    const std::array<float, 4>& ladderState() const noexcept { return ladder; }
    float svfState1() const noexcept { return svf1; }
    float svfState2() const noexcept { return svf2; }

private:
    void updateCoefficients (float cutoffOctaves, float resonance, bool steep) noexcept;

    float sampleRate = 48000.0f;
    float maximumCutoffHz = 21600.0f;

    std::array<float, 4> ladder{};
    float svf1 = 0.0f;
    float svf2 = 0.0f;

    // The tan of the cutoff and what follows from it for the structure in use, cached until the
    // cutoff exponent, the resonance or the structure changes.
    float cachedOctaves = -1.0e30f;
    float cachedResonance = -1.0f;
    bool cachedSteep = false;
    float k = 0.0f;
    float ladderOneMinusG = 1.0f;
    float ladderInputGain = 1.0f;
    float ladderNormalise = 1.0f;
    float svfH = 1.0f;
    float svfFeedback = 0.0f;
    float g = 0.0f;
    float ladderG = 0.0f;
    float ladderG2 = 0.0f;
    float ladderG3 = 0.0f;
    float ladderG4 = 0.0f;
};

inline float VoiceFilter::drive (float input, float cutoffOctaves, bool steep, float resonance) noexcept
{
    if (cutoffOctaves != cachedOctaves || resonance != cachedResonance || steep != cachedSteep)
        updateCoefficients (cutoffOctaves, resonance, steep);

    if (! steep)
        return input;

    // The part of the last stage's output that does not depend on this sample's input; the
    // resonance feedback is solved within the sample and the stage input soft-saturated.
    const float S =
        ladderOneMinusG * (ladderG3 * ladder[0] + ladderG2 * ladder[1] + ladderG * ladder[2] + ladder[3]);
    return (input * ladderInputGain - k * S) * ladderNormalise;
}

inline float VoiceFilter::finishSample (float saturated, bool steep) noexcept
{
    if (steep)
    {
        const float G = ladderG;
        float u = saturated;
        for (auto& s : ladder)
        {
            const float v = (u - s) * G;
            const float out = v + s;
            s = out + v;
            u = out;
        }
        return u;
    }

    const float high = (saturated - svfFeedback * svf1 - svf2) * svfH;
    const float band = g * high + svf1;
    svf1 = g * high + band;
    const float low = g * band + svf2;
    svf2 = g * band + low;
    return low;
}
