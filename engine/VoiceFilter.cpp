#include "engine/VoiceFilter.h"

#include <cmath>
#include <limits>

VoiceFilterBank::VoiceFilterBank() { invalidateCoefficients(); }

void VoiceFilterBank::setSampleRate (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    maximumCutoffHz = 0.45f * (float) newSampleRate;
    invalidateCoefficients();
}

void VoiceFilterBank::invalidateCoefficients() noexcept
{
    // No exponent compares equal to a NaN, so every lane recomputes when it is next heard.
    cachedOctaves.fill (std::numeric_limits<float>::quiet_NaN());
}

void VoiceFilterBank::reset (int v) noexcept
{
    const auto lane = (size_t) v;
    for (auto& stage : ladder)
        stage[lane] = 0.0f;
    svf1[lane] = 0.0f;
    svf2[lane] = 0.0f;
}
