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

float VoiceFilter::cutoffForOctaves (float cutoffOctaves) const noexcept
{
    const float cutoff = FastMath::exp2 (cutoffOctaves);
    if (! (cutoff >= minimumCutoffHz))
        return minimumCutoffHz;
    return cutoff < maximumCutoffHz ? cutoff : maximumCutoffHz;
}

void VoiceFilter::updateCoefficients (float cutoffOctaves) noexcept
{
    cachedOctaves = cutoffOctaves;
    g = std::tan (3.14159265358979f * cutoffForOctaves (cutoffOctaves) / sampleRate);
    ladderG = g / (1.0f + g);
    ladderG2 = ladderG * ladderG;
    ladderG3 = ladderG2 * ladderG;
    ladderG4 = ladderG2 * ladderG2;
}

float VoiceFilter::processSample (float input, float cutoffOctaves, bool steep, float resonance) noexcept
{
    if (cutoffOctaves != cachedOctaves)
        updateCoefficients (cutoffOctaves);

    if (steep)
    {
        const float k = resonance * 4.1f;
        const float G = ladderG;
        // The part of the last stage's output that does not depend on this sample's input.
        const float S =
            (1.0f - G) * (ladderG3 * ladder[0] + ladderG2 * ladder[1] + G * ladder[2] + ladder[3]);
        float u = FastMath::tanh ((input * (1.0f + k / 2.0f) - k * S) / (1.0f + k * ladderG4));

        for (auto& s : ladder)
        {
            const float v = (u - s) * G;
            const float out = v + s;
            s = out + v;
            u = out;
        }
        return u;
    }

    // Resonance 0..1 maps to a damping of 0.975 down to 0.025 (a Q of 20).
    const float R = (1.0f - resonance) * 0.95f + 0.025f;
    const float h = 1.0f / (1.0f + 2.0f * R * g + g * g);
    const float high = (FastMath::tanh (input) - (2.0f * R + g) * svf1 - svf2) * h;
    const float band = g * high + svf1;
    svf1 = g * high + band;
    const float low = g * band + svf2;
    svf2 = g * band + low;
    return low;
}
