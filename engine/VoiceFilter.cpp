#include "engine/VoiceFilter.h"

#include "engine/FastMath.h"

#include <cmath>

void VoiceFilter::setSampleRate (double newSampleRate) noexcept
{
    sampleRate = (float) newSampleRate;
    maximumCutoffHz = 0.45f * sampleRate;
    cachedOctaves = -1.0e30f;
}

void VoiceFilter::reset() noexcept
{
    ladder = {};
    svf1 = 0.0f;
    svf2 = 0.0f;
}

void VoiceFilter::updateCoefficients (float cutoffOctaves, float resonance, bool steep) noexcept
{
    cachedOctaves = cutoffOctaves;
    cachedResonance = resonance;
    cachedSteep = steep;

    g = std::tan (3.14159265358979f * cutoffForOctaves (cutoffOctaves) / sampleRate);
    if (! steep)
    {
        // Resonance 0..1 maps to a damping of 0.975 down to 0.025 (a Q of 20).
        const float R = (1.0f - resonance) * 0.95f + 0.025f;
        svfH = 1.0f / (1.0f + 2.0f * R * g + g * g);
        svfFeedback = 2.0f * R + g;
        return;
    }

    ladderG = g / (1.0f + g);
    ladderG2 = ladderG * ladderG;
    ladderG3 = ladderG2 * ladderG;
    ladderG4 = ladderG2 * ladderG2;
    ladderOneMinusG = 1.0f - ladderG;

    k = resonance * 4.1f;
    ladderInputGain = 1.0f + k / 2.0f;
    ladderNormalise = 1.0f / (1.0f + k * ladderG4);
}

float VoiceFilter::processSample (float input, float cutoffOctaves, bool steep, float resonance) noexcept
{
    if (cutoffOctaves != cachedOctaves || resonance != cachedResonance || steep != cachedSteep)
        updateCoefficients (cutoffOctaves, resonance, steep);

    if (steep)
    {
        const float G = ladderG;
        // The part of the last stage's output that does not depend on this sample's input; the
        // resonance feedback is solved within the sample and the stage input soft-saturated.
        const float S =
            ladderOneMinusG * (ladderG3 * ladder[0] + ladderG2 * ladder[1] + G * ladder[2] + ladder[3]);
        float u = FastMath::tanh ((input * ladderInputGain - k * S) * ladderNormalise);

        for (auto& s : ladder)
        {
            const float v = (u - s) * G;
            const float out = v + s;
            s = out + v;
            u = out;
        }
        return u;
    }

    const float high = (FastMath::tanh (input) - svfFeedback * svf1 - svf2) * svfH;
    const float band = g * high + svf1;
    svf1 = g * high + band;
    const float low = g * band + svf2;
    svf2 = g * band + low;
    return low;
}
