#pragma once

#include <cmath>

/** The transcendental functions of the per-sample filter path. They stay within 1e-6 relative
    of the library functions (tested), so they may be swapped for faster forms with that bound. */
namespace FastMath
{
/** 2^x for a float x. */
inline float exp2 (float x) noexcept { return std::exp2 (x); }

/** Hyperbolic tangent of a float x. */
inline float tanh (float x) noexcept { return std::tanh (x); }
} // namespace FastMath
