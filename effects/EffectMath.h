#pragma once

#include <cmath>

namespace EffectMath
{
/** sin (2π × phaseCycles) for any finite phase, within about 2e-7 of the library sine. The
    modulation oscillators call it several times per sample, where std::sin would cost more than
    the rest of the stage. */
inline float sin2Pi (float phaseCycles) noexcept
{
    // Reduce to t in [-0.5, 0.5], then use sin (2π t) = sign (t) × cos (2π (0.25 - |t|)), whose
    // argument lies in [-π/2, π/2] where a short even polynomial is accurate.
    const float t = phaseCycles - std::floor (phaseCycles + 0.5f);
    const float x = 6.28318530718f * (0.25f - std::abs (t));
    const float x2 = x * x;
    const float c =
        1.0f +
        x2 * (-0.5f + x2 * (4.16666667e-2f +
                            x2 * (-1.38888889e-3f +
                                  x2 * (2.48015873e-5f + x2 * (-2.75573192e-7f + x2 * 2.08767570e-9f)))));
    return std::copysign (c, t);
}
} // namespace EffectMath
