#include "engine/Envelope.h"

#include <algorithm>
#include <cmath>

void Envelope::setCoefficients (float attackSeconds, float decaySeconds, float sustainLevel,
                                float releaseSeconds, float timeScale) noexcept
{
    const float sr = (float) sampleRate;
    const auto time = [timeScale] (float seconds)
    { return std::max (minimumTimeSeconds, seconds * timeScale); };

    // The attack aims at 1.3 and stops at 1, which it crosses after ln (1.3 / 0.3) ≈ 1.47 time
    // constants; decay and release shrink their distance by 60 dB (ln 1000 ≈ 6.9) in the set time.
    attackCoef = std::exp (-1.47f / (sr * time (attackSeconds)));
    decayCoef = std::exp (-6.9f / (sr * time (decaySeconds)));
    releaseCoef = std::exp (-6.9f / (sr * time (releaseSeconds)));
    sustain = sustainLevel;
}

namespace KeyScaling
{
float octavesAbove (int note) noexcept { return std::max (0.0f, (float) (note - 60) / 12.0f); }

float rateScale (float rateScaling, int note) noexcept
{
    return std::exp2 (-1.5f * rateScaling * octavesAbove (note));
}

float levelScaleGain (float levelScaling, int note) noexcept
{
    return std::exp2 (-2.0f * levelScaling * octavesAbove (note));
}

float velocityGain (float sensitivity, float velocity) noexcept
{
    return sensitivity * velocity * velocity + (1.0f - sensitivity);
}
} // namespace KeyScaling
