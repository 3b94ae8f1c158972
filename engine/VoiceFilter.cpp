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
