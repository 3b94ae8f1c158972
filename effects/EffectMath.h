#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace EffectMath
{
/** sin (2π × phaseCycles) for any finite phase, within about 2e-7 of the library sine. The
    modulation oscillators call it several times per sample, where std::sin would cost more than
    the rest of the stage. */
inline float sin2Pi (float phaseCycles) noexcept
{
    // Reduce to t in [-0.5, 0.5], then use sin (2π t) = sign (t) × cos (2π (0.25 - |t|)), whose
    // argument lies in [-π/2, π/2] where a short even polynomial is accurate.
    // floor by truncation: std::floor is a library call on the baseline instruction set.
    const float shifted = phaseCycles + 0.5f;
    float whole = (float) (int) shifted;
    whole -= whole > shifted ? 1.0f : 0.0f;
    const float t = phaseCycles - whole;
    const float x = 6.28318530718f * (0.25f - std::abs (t));
    const float x2 = x * x;
    const float c =
        1.0f +
        x2 * (-0.5f + x2 * (4.16666667e-2f +
                            x2 * (-1.38888889e-3f +
                                  x2 * (2.48015873e-5f + x2 * (-2.75573192e-7f + x2 * 2.08767570e-9f)))));
    return std::copysign (c, t);
}

/** True when none of the n samples is infinite or NaN. Tests the exponent bits, which vectorises. */
inline bool allFinite (const float* samples, int n) noexcept
{
    std::uint32_t nonFinite = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        nonFinite |= (std::uint32_t) ((bits & 0x7f800000u) == 0x7f800000u);
    }
    return nonFinite == 0;
}

/** The phase after `steps` steps of { phase += increment; if (phase >= 1) phase -= 1; }, for a
    phase in [0, 1) and an increment in (0, 1), with exactly the values the steps give. Within one
    binade of the phase every step rounds the increment to the same multiple of the binade's ulp
    (unless the increment lies halfway between two, where the rounding depends on the phase), so
    a run of steps that stays in the binade is one exact multiply-add; binade changes and wraps are
    stepped one by one. */
template <typename Float> inline Float advancePhase (Float phase, Float increment, long long steps) noexcept
{
    const auto stepOnce = [increment] (Float p) noexcept
    {
        p += increment;
        return p >= Float (1) ? p - Float (1) : p;
    };

    const bool inRange =
        increment > Float (0) && increment < Float (1) && phase >= Float (0) && phase < Float (1);

    while (steps > 0)
    {
        if (inRange && phase > Float (0))
        {
            int exponent = 0;
            (void) std::frexp (phase, &exponent); // phase in [2^(exponent - 1), 2^exponent)
            const Float top = std::ldexp (Float (1), exponent);
            const Float ulp = std::ldexp (Float (1), exponent - std::numeric_limits<Float>::digits);
            const Float units = increment / ulp; // exact: ulp is a power of two
            const Float next = phase + increment;

            if (next < top && units - std::floor (units) != Float (0.5))
            {
                const Float step = next - phase; // exact: both lie in the binade
                if (step == Float (0))
                    return phase; // every further step rounds back to the phase

                // The most steps that keep the phase below the binade's top; phase + k × step is
                // exact for every k tried here.
                auto k = (long long) ((top - phase) / step);
                while (k > 0 && phase + (Float) k * step >= top)
                    --k;
                while (phase + (Float) (k + 1) * step < top)
                    ++k;
                k = std::min (k, steps);
                phase += (Float) k * step;
                steps -= k;
                if (steps == 0)
                    break;
            }
        }

        phase = stepOnce (phase);
        --steps;
    }

    return phase;
}

/** True when all n samples are +0 (every bit clear). A stage whose state is clear turns such a
    block into +0 again, so it may skip it; a -0 or any other value takes the computing path. */
inline bool allZeroBits (const float* samples, int n) noexcept
{
    std::uint32_t bits = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t b;
        std::memcpy (&b, samples + i, sizeof (b));
        bits |= b;
    }
    return bits == 0;
}

/** Where either channel holds an infinite or NaN sample, both channels become 0 there. Returns
    true when there was one. */
inline bool scrubNonFinite (float* left, float* right, int n) noexcept
{
    if (allFinite (left, n) && allFinite (right, n))
        return false;

    for (int i = 0; i < n; ++i)
        if (! std::isfinite (left[i]) || ! std::isfinite (right[i]))
            left[i] = right[i] = 0.0f;

    return true;
}
} // namespace EffectMath
