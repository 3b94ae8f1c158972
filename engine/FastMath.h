#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

/** The transcendental functions of the per-sample filter path, faster than the library's and
    within 1e-6 relative of them (tested). */
namespace FastMath
{
/** floor (y) for |y| < 2^31 by truncation towards zero, with one taken off where that rounded up:
    no library call where the processor has no floor instruction. */
inline int floorByTruncation (float y) noexcept
{
    int i = (int) y;
    i -= (int) ((float) i > y);
    return i;
}

/** The floor FastMath uses where no kernel passes its lane type's (engine/LaneOps.h). */
struct PortableFloor
{
    static float floor (float y, int& asInt) noexcept
    {
        asInt = floorByTruncation (y);
        return (float) asInt;
    }
};

/** 2^x for −126 < x < 128 (the caller ensures it), without branches, so that a loop over lanes
    vectorises. LaneOps supplies floor (y, asInt) (see engine/LaneOps.h). */
template <typename LaneOps = PortableFloor> inline float exp2InRange (float x) noexcept
{
    // x = i + f with i the nearest integer and |f| ≤ 0.5 (exact in float); 2^f from its Taylor
    // series to the 7th power, whose remainder is below 1e-8 there. i is floor (x + 0.5), and
    // (float) i is exact (|i| ≤ 128), so f is exact too.
    int i;
    const float f = x - LaneOps::floor (x + 0.5f, i);
    const float p =
        1.0f + f * (0.693147181f +
                    f * (0.240226507f +
                         f * (0.0555041087f +
                              f * (0.00961812911f +
                                   f * (0.00133335581f + f * (0.000154035304f + f * 1.52527338e-05f))))));

    const std::uint32_t bits = (std::uint32_t) (i + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return p * scale;
}

/** 2^x for a float x; 0 below −126 (and for NaN), infinity from 128 on. */
inline float exp2 (float x) noexcept
{
    if (! (x > -126.0f))
        return 0.0f;
    if (x >= 128.0f)
        return INFINITY;
    return exp2InRange (x);
}

/** tan x for 0 ≤ x < π/2, without branches, so that a loop over lanes vectorises. Above π/4,
    tan x = 1 / tan (π/2 − x) keeps the argument of the approximation within ±π/4; there tan y is
    y (945 − 105 y² + y⁴) / (945 − 420 y² + 15 y⁴), the fourth convergent of its continued
    fraction y / (1 − y² / (3 − y² / (5 − ...))), within 1.4e-8 relative. */
inline float tanBelowHalfPi (float x) noexcept
{
    // π/2 as a float and the remainder; π/2 − x of a float x above π/4 is exact in float
    // (Sterbenz), so y carries only the rounding of the remainder's addition.
    constexpr float halfPi = 1.57079637f;
    constexpr float halfPiRemainder = -4.37113883e-08f;
    const bool reflect = x > 0.785398163f;
    const float y = reflect ? (halfPi - x) + halfPiRemainder : x;
    const float z = y * y;
    const float numerator = y * (945.0f + z * (-105.0f + z));
    const float denominator = 945.0f + z * (-420.0f + z * 15.0f);
    // The operands chosen before one division, where choosing between two quotients divides twice.
    return (reflect ? denominator : numerator) / (reflect ? numerator : denominator);
}

/** tanh x for |x| < 0.55: the odd Taylor series to x^15, whose first term left out is below
    5e-8 relative there. Branch-free, so that a loop over lanes vectorises. */
inline float tanhSeries (float x) noexcept
{
    const float x2 = x * x;
    return x *
           (1.0f +
            x2 * (-0.333333343f +
                  x2 * (0.133333340f +
                        x2 * (-0.0539682540f +
                              x2 * (0.0218694885f + x2 * (-0.00886323552f +
                                                          x2 * (0.00359212803f + x2 * -0.00145583438f)))))));
}

/** ifTrue where condition holds, else ifFalse, chosen by bits. A loop keeps this as a blend,
    where for a ternary the compiler may branch around the costlier side and leave it scalar. */
inline float select (bool condition, float ifTrue, float ifFalse) noexcept
{
    std::uint32_t a, b;
    std::memcpy (&a, &ifTrue, sizeof (a));
    std::memcpy (&b, &ifFalse, sizeof (b));
    const std::uint32_t mask = 0u - (std::uint32_t) condition;
    const std::uint32_t bits = (a & mask) | (b & ~mask);
    float result;
    std::memcpy (&result, &bits, sizeof (result));
    return result;
}

/** The same choice for ints. */
inline int select (bool condition, int ifTrue, int ifFalse) noexcept
{
    const int mask = -(int) condition;
    return (ifTrue & mask) | (ifFalse & ~mask);
}

/** tanh x for |x| ≥ 0.55, where 1 − 2 / (e^2|x| + 1) has no cancellation, with e^2|x| from
    exp2. Without branches, so that a loop over lanes vectorises; a NaN passes through.
    LaneOps: see exp2InRange. */
template <typename LaneOps = PortableFloor> inline float tanhBeyondSeries (float x) noexcept
{
    // From |x| = 9.5 on, the expression rounds to 1, so the bound changes nothing there; it keeps
    // exp2's argument in range (a NaN is bounded too, and passed on at the end).
    const float a = std::abs (x);
    const float bounded = a < 9.5f ? a : 9.5f;
    const float t = 1.0f - 2.0f / (exp2InRange<LaneOps> (bounded * 2.88539008f) + 1.0f);
    return select (x == x, std::copysign (t, x), x);
}

/** Hyperbolic tangent of a float x, without branches. */
inline float tanh (float x) noexcept
{
    return select (std::abs (x) < 0.55f, tanhSeries (x), tanhBeyondSeries (x));
}
} // namespace FastMath
