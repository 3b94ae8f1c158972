#include "engine/VoiceFilter.h"

#include <cmath>

VoiceFilterBank::VoiceFilterBank() { invalidateCoefficients(); }

void VoiceFilterBank::setSampleRate (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    maximumCutoffHz = 0.45f * (float) newSampleRate;
    invalidateCoefficients();
}

void VoiceFilterBank::invalidateCoefficients() noexcept
{
    // No exponent, resonance or structure matches these, so every lane recomputes.
    cachedOctaves.fill (-1.0e30f);
    cachedResonance.fill (-1.0f);
    cachedSteep.fill (-1);
}

void VoiceFilterBank::reset (int v) noexcept
{
    const auto lane = (size_t) v;
    for (auto& stage : ladder)
        stage[lane] = 0.0f;
    svf1[lane] = 0.0f;
    svf2[lane] = 0.0f;
}

void VoiceFilterBank::updateCoefficients (int v, float octaves, float resonance, bool steep) noexcept
{
    const auto lane = (size_t) v;
    cachedOctaves[lane] = octaves;
    cachedResonance[lane] = resonance;
    cachedSteep[lane] = steep ? 1 : 0;

    const float rate = (float) sampleRate;
    const float tanOfCutoff = std::tan (3.14159265358979f * cutoffForOctaves (octaves) / rate);
    g[lane] = tanOfCutoff;
    if (! steep)
    {
        // Resonance 0..1 maps to a damping of 0.975 down to 0.025 (a Q of 20).
        const float R = (1.0f - resonance) * 0.95f + 0.025f;
        svfH[lane] = 1.0f / (1.0f + 2.0f * R * tanOfCutoff + tanOfCutoff * tanOfCutoff);
        svfFeedback[lane] = 2.0f * R + tanOfCutoff;
        return;
    }

    const float G = tanOfCutoff / (1.0f + tanOfCutoff);
    const float G2 = G * G;
    ladderG[lane] = G;
    ladderG2[lane] = G2;
    ladderG3[lane] = G2 * G;
    ladderOneMinusG[lane] = 1.0f - G;

    const float kLane = resonance * 4.1f;
    k[lane] = kLane;
    ladderInputGain[lane] = 1.0f + kLane / 2.0f;
    ladderNormalise[lane] = 1.0f / (1.0f + kLane * (G2 * G2));
}
