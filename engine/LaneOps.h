#pragma once

// The lane type of the DSP kernels: what a vector unit of the instruction set this file is
// compiled for does better than a plain loop, and the forms of floor that suit it. The kernels
// (kernels/DspKernelsBody.h) are written once against it; every kernel source compiles it in a
// namespace of its own, named by ORVANE_KERNEL_NAMESPACE (the baseline one where a file names
// none, as the tests do), so that the copies built for one instruction set never stand in for
// another's.

#include "engine/DspKernels.h"
#include "engine/FastMath.h"
#include "engine/Lanes.h"
#include "engine/WaveTables.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#ifndef ORVANE_KERNEL_NAMESPACE
#define ORVANE_KERNEL_NAMESPACE BaselineKernels
#endif

namespace ORVANE_KERNEL_NAMESPACE
{
// Private to the including file: the compiler sees every use of the kernels built on it, and no
// copy of them can be taken for another file's.
namespace
{
struct LaneOps
{
#if defined(__AVX2__)
    static constexpr InstructionSet instructionSet = InstructionSet::avx2;
#else
    static constexpr InstructionSet instructionSet = InstructionSet::baseline;
#endif

    // Whether floor is one instruction (x86-64 from SSE4.1 on, aarch64); without it std::floor is a
    // library call, and the floors below truncate and correct instead. Both forms give the same
    // values; only the operations differ.
#if defined(__SSE4_1__) || defined(__aarch64__)
    static constexpr bool floorIsOneInstruction = true;
#else
    static constexpr bool floorIsOneInstruction = false;
#endif

    /** floor (y) for |y| < 2^31, as a float and as the int `asInt`. */
    static float floor (float y, int& asInt) noexcept
    {
        if constexpr (floorIsOneInstruction)
        {
            const float whole = std::floor (y);
            asInt = (int) whole;
            return whole;
        }
        else
        {
            asInt = FastMath::floorByTruncation (y);
            return (float) asInt;
        }
    }

    /** x − floor (x) for |x| < 2^31, or a NaN: the position of x within its cycle. Where x lies
        so little below a whole number that this rounds to 1, the result is 1 or 0, which read the
        same table entry (WaveTables::tablePosition masks the index); shapes that test the
        position take it through wrapped. An infinite x gives a NaN either way. */
    static double cyclePosition (double x) noexcept
    {
        if constexpr (floorIsOneInstruction)
            return x - std::floor (x);
        else
            return WaveTables::wrapCycle (x);
    }

    /** A cyclePosition in [0, 1) for certain: 1 becomes 0. (The truncating form has wrapped it
        already.) */
    static double wrapped (double position) noexcept
    {
        if constexpr (floorIsOneInstruction)
            return position * (double) (position < 1.0);
        else
            return position;
    }

    /** p in [0, 2), or a NaN, wrapped into [0, 1): p − 1 where p ≥ 1. */
    static double wrapBelowTwo (double p) noexcept
    {
        if constexpr (floorIsOneInstruction)
            return p - std::floor (p); // p − 0, p − 1, and NaN − NaN keeps p's NaN
        else
            return p - (double) (p >= 1.0);
    }

    /** Whether any of flags[first] .. flags[first + count − 1] is set. */
    template <size_t first, size_t count> static bool any (const Lanes<int>& flags) noexcept
    {
        static_assert (first + count <= (size_t) laneCount);
#if defined(__AVX2__)
        // A part that does not start the array is tested as a copy at the start.
        if constexpr (first != 0)
        {
            alignas (64) Lanes<int> part;
            for (size_t v = 0; v < count; ++v)
                part[v] = flags[first + v];
            return anyFromStart<count> (part);
        }
        else
        {
            return anyFromStart<count> (flags);
        }
#else
        int any = 0;
        for (size_t v = first; v < first + count; ++v)
            any |= flags[v];
        return any != 0;
#endif
    }

#if defined(__AVX2__)
    /** Whether any of the first count flags is set: one test of the OR of the vectors, where a
        reduction across the lanes would take a chain of shuffles. */
    template <size_t count> static bool anyFromStart (const Lanes<int>& flags) noexcept
    {
        static_assert (count == 4 || count % 8 == 0);
        if constexpr (count == 4)
        {
            const __m128i four = _mm_load_si128 ((const __m128i*) flags.data());
            return _mm_testz_si128 (four, four) == 0;
        }
        else
        {
            __m256i any = _mm256_load_si256 ((const __m256i*) flags.data());
            for (size_t v = 8; v < count; v += 8)
                any = _mm256_or_si256 (any, _mm256_load_si256 ((const __m256i*) (flags.data() + v)));
            return _mm256_testz_si256 (any, any) == 0;
        }
    }
#endif

    /** table[index[v]] into lo[v] and table[index[v] + 1] into hi[v], for the first n lanes. */
    template <size_t n>
    static void loadEntryPairs (const float* table, const Lanes<int>& index, Lanes<float>& lo,
                                Lanes<float>& hi) noexcept
    {
#if defined(__AVX2__)
        // Eight lanes at a time (four for a single group). The two entries are neighbours, so one
        // 64-bit load fetches both; eight such loads replace two gathers of eight, whose latency
        // sat on every operator's path to its output.
        static_assert (n == 4 || n % 8 == 0);
        // Indices are masked into the table, never negative: as unsigned they need no sign extension.
        const auto pair = [table, &index] (size_t v)
        { return (const double*) (table + (std::uint32_t) index[v]); };
        if constexpr (n == 4)
        {
            const __m128 a = _mm_castpd_ps (_mm_loadh_pd (_mm_load_sd (pair (0)), pair (1)));
            const __m128 b = _mm_castpd_ps (_mm_loadh_pd (_mm_load_sd (pair (2)), pair (3)));
            _mm_store_ps (lo.data(), _mm_shuffle_ps (a, b, 0x88));
            _mm_store_ps (hi.data(), _mm_shuffle_ps (a, b, 0xdd));
        }
        else
        {
            for (size_t v = 0; v < n; v += 8)
            {
                // Lanes (0, 1, 4, 5) and (2, 3, 6, 7), so that the in-lane shuffles give lane order.
                const __m128d p01 = _mm_loadh_pd (_mm_load_sd (pair (v + 0)), pair (v + 1));
                const __m128d p45 = _mm_loadh_pd (_mm_load_sd (pair (v + 4)), pair (v + 5));
                const __m128d p23 = _mm_loadh_pd (_mm_load_sd (pair (v + 2)), pair (v + 3));
                const __m128d p67 = _mm_loadh_pd (_mm_load_sd (pair (v + 6)), pair (v + 7));
                const __m256 a =
                    _mm256_castpd_ps (_mm256_insertf128_pd (_mm256_castpd128_pd256 (p01), p45, 1));
                const __m256 b =
                    _mm256_castpd_ps (_mm256_insertf128_pd (_mm256_castpd128_pd256 (p23), p67, 1));
                _mm256_store_ps (lo.data() + v, _mm256_shuffle_ps (a, b, 0x88));
                _mm256_store_ps (hi.data() + v, _mm256_shuffle_ps (a, b, 0xdd));
            }
        }
#else
        for (size_t v = 0; v < n; ++v)
        {
            lo[v] = table[index[v]];
            hi[v] = table[index[v] + 1];
        }
#endif
    }

    /** Two floats side by side, the left and right channel of one sample, for a pair of
        recursions that run together: one vector register where there are vectors. */
    struct Pair
    {
#if defined(__SSE2__)
        __m128 v;

        // The two upper lanes repeat the pair (their values are never read).
        static Pair of (float left, float right) noexcept
        {
            return {_mm_unpacklo_ps (_mm_set1_ps (left), _mm_set1_ps (right))};
        }
        static Pair load (const float* left, const float* right) noexcept
        {
            return {_mm_unpacklo_ps (_mm_load_ss (left), _mm_load_ss (right))};
        }
        void store (float* left, float* right) const noexcept
        {
            _mm_store_ss (left, v);
            _mm_store_ss (right, _mm_shuffle_ps (v, v, 0x55));
        }
        float left() const noexcept { return _mm_cvtss_f32 (v); }
        float right() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 0x55)); }
        friend Pair operator+ (Pair a, Pair b) noexcept { return {_mm_add_ps (a.v, b.v)}; }
        friend Pair operator- (Pair a, Pair b) noexcept { return {_mm_sub_ps (a.v, b.v)}; }
        friend Pair operator* (Pair a, Pair b) noexcept { return {_mm_mul_ps (a.v, b.v)}; }
#else
        float l, r;

        static Pair of (float left, float right) noexcept { return {left, right}; }
        static Pair load (const float* left, const float* right) noexcept { return {*left, *right}; }
        void store (float* left, float* right) const noexcept
        {
            *left = l;
            *right = r;
        }
        float left() const noexcept { return l; }
        float right() const noexcept { return r; }
        friend Pair operator+ (Pair a, Pair b) noexcept { return {a.l + b.l, a.r + b.r}; }
        friend Pair operator- (Pair a, Pair b) noexcept { return {a.l - b.l, a.r - b.r}; }
        friend Pair operator* (Pair a, Pair b) noexcept { return {a.l * b.l, a.r * b.r}; }
#endif
        static Pair both (float x) noexcept { return of (x, x); }
    };

    /** Eight floats side by side (the reverb's eight lines of one sample): one vector register
        where the instruction set has eight floats in one, else a loop the compiler vectorises. */
    struct Frame
    {
#if defined(__AVX2__)
        __m256 v;

        static Frame load (const float* x) noexcept { return {_mm256_loadu_ps (x)}; }
        void store (float* x) const noexcept { _mm256_storeu_ps (x, v); }
        static Frame both (float x) noexcept { return {_mm256_set1_ps (x)}; }
        /** low in lanes 0-3, high in lanes 4-7. */
        static Frame halves (float low, float high) noexcept
        {
            return {_mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_set1_ps (low)), _mm_set1_ps (high), 1)};
        }
        friend Frame operator+ (Frame a, Frame b) noexcept { return {_mm256_add_ps (a.v, b.v)}; }
        friend Frame operator- (Frame a, Frame b) noexcept { return {_mm256_sub_ps (a.v, b.v)}; }
        friend Frame operator* (Frame a, Frame b) noexcept { return {_mm256_mul_ps (a.v, b.v)}; }

        /** One pass of butterflies over the lanes span apart (1, 2 or 4): (a, b) becomes
            (a + b, a − b), a the lane whose bit span is clear and b its partner. */
        template <int span> Frame butterflies() const noexcept
        {
            static_assert (span == 1 || span == 2 || span == 4);
            __m256 partner;
            if constexpr (span == 1)
                partner = _mm256_permute_ps (v, 0xb1); // lanes 1 0 3 2 ...
            else if constexpr (span == 2)
                partner = _mm256_permute_ps (v, 0x4e); // lanes 2 3 0 1 ...
            else
                partner = _mm256_permute2f128_ps (v, v, 0x01);     // the halves swapped
            const __m256 sums = _mm256_add_ps (v, partner);        // lanes with the bit clear: a + b
            const __m256 differences = _mm256_sub_ps (partner, v); // lanes with the bit set: a − b
            constexpr int setLanes = span == 1 ? 0xaa : span == 2 ? 0xcc : 0xf0;
            return {_mm256_blend_ps (sums, differences, setLanes)};
        }

        /** The columns of eight rows of eight: lane k of column j is rows[k][j]. */
        static void transpose (const float (*rows)[8], Frame (&columns)[8]) noexcept
        {
            __m256 r[8];
            for (int k = 0; k < 8; ++k)
                r[k] = _mm256_loadu_ps (rows[k]);
            const __m256 t0 = _mm256_unpacklo_ps (r[0], r[1]);
            const __m256 t1 = _mm256_unpackhi_ps (r[0], r[1]);
            const __m256 t2 = _mm256_unpacklo_ps (r[2], r[3]);
            const __m256 t3 = _mm256_unpackhi_ps (r[2], r[3]);
            const __m256 t4 = _mm256_unpacklo_ps (r[4], r[5]);
            const __m256 t5 = _mm256_unpackhi_ps (r[4], r[5]);
            const __m256 t6 = _mm256_unpacklo_ps (r[6], r[7]);
            const __m256 t7 = _mm256_unpackhi_ps (r[6], r[7]);
            const __m256 u0 = _mm256_shuffle_ps (t0, t2, 0x44);
            const __m256 u1 = _mm256_shuffle_ps (t0, t2, 0xee);
            const __m256 u2 = _mm256_shuffle_ps (t1, t3, 0x44);
            const __m256 u3 = _mm256_shuffle_ps (t1, t3, 0xee);
            const __m256 u4 = _mm256_shuffle_ps (t4, t6, 0x44);
            const __m256 u5 = _mm256_shuffle_ps (t4, t6, 0xee);
            const __m256 u6 = _mm256_shuffle_ps (t5, t7, 0x44);
            const __m256 u7 = _mm256_shuffle_ps (t5, t7, 0xee);
            columns[0].v = _mm256_permute2f128_ps (u0, u4, 0x20);
            columns[1].v = _mm256_permute2f128_ps (u1, u5, 0x20);
            columns[2].v = _mm256_permute2f128_ps (u2, u6, 0x20);
            columns[3].v = _mm256_permute2f128_ps (u3, u7, 0x20);
            columns[4].v = _mm256_permute2f128_ps (u0, u4, 0x31);
            columns[5].v = _mm256_permute2f128_ps (u1, u5, 0x31);
            columns[6].v = _mm256_permute2f128_ps (u2, u6, 0x31);
            columns[7].v = _mm256_permute2f128_ps (u3, u7, 0x31);
        }
#elif defined(__SSE2__)
        __m128 low, high; // lanes 0-3 and 4-7

        static Frame load (const float* x) noexcept { return {_mm_loadu_ps (x), _mm_loadu_ps (x + 4)}; }
        void store (float* x) const noexcept
        {
            _mm_storeu_ps (x, low);
            _mm_storeu_ps (x + 4, high);
        }
        static Frame both (float x) noexcept { return halves (x, x); }
        static Frame halves (float lowValue, float highValue) noexcept
        {
            return {_mm_set1_ps (lowValue), _mm_set1_ps (highValue)};
        }
        friend Frame operator+ (Frame a, Frame b) noexcept
        {
            return {_mm_add_ps (a.low, b.low), _mm_add_ps (a.high, b.high)};
        }
        friend Frame operator- (Frame a, Frame b) noexcept
        {
            return {_mm_sub_ps (a.low, b.low), _mm_sub_ps (a.high, b.high)};
        }
        friend Frame operator* (Frame a, Frame b) noexcept
        {
            return {_mm_mul_ps (a.low, b.low), _mm_mul_ps (a.high, b.high)};
        }

        template <int span> Frame butterflies() const noexcept
        {
            static_assert (span == 1 || span == 2 || span == 4);
            if constexpr (span == 4)
            {
                return {_mm_add_ps (low, high), _mm_sub_ps (low, high)};
            }
            else
            {
                const auto pass = [] (__m128 x)
                {
                    // (a + b) where the lane's bit span is clear, (a − b) where it is set.
                    const __m128 partner =
                        span == 1 ? _mm_shuffle_ps (x, x, 0xb1) : _mm_shuffle_ps (x, x, 0x4e);
                    const __m128 sums = _mm_add_ps (x, partner);
                    const __m128 differences = _mm_sub_ps (partner, x);
                    if constexpr (span == 1)
                    {
                        const __m128 t = _mm_shuffle_ps (sums, differences, _MM_SHUFFLE (3, 1, 2, 0));
                        return _mm_shuffle_ps (t, t, _MM_SHUFFLE (3, 1, 2, 0));
                    }
                    else
                    {
                        return _mm_shuffle_ps (sums, differences, _MM_SHUFFLE (3, 2, 1, 0));
                    }
                };
                return {pass (low), pass (high)};
            }
        }

        static void transpose (const float (*rows)[8], Frame (&columns)[8]) noexcept
        {
            // Four 4 × 4 transposes: rows 0-3 give the columns' low halves, rows 4-7 their high ones.
            for (int half = 0; half < 2; ++half)
                for (int part = 0; part < 2; ++part)
                {
                    __m128 r0 = _mm_loadu_ps (rows[4 * half + 0] + 4 * part);
                    __m128 r1 = _mm_loadu_ps (rows[4 * half + 1] + 4 * part);
                    __m128 r2 = _mm_loadu_ps (rows[4 * half + 2] + 4 * part);
                    __m128 r3 = _mm_loadu_ps (rows[4 * half + 3] + 4 * part);
                    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
                    const __m128 transposed[4] = {r0, r1, r2, r3};
                    for (int j = 0; j < 4; ++j)
                        (half == 0 ? columns[4 * part + j].low : columns[4 * part + j].high) = transposed[j];
                }
        }
#else
        float v[8];

        static Frame load (const float* x) noexcept
        {
            Frame f;
            for (int j = 0; j < 8; ++j)
                f.v[j] = x[j];
            return f;
        }
        void store (float* x) const noexcept
        {
            for (int j = 0; j < 8; ++j)
                x[j] = v[j];
        }
        static Frame both (float x) noexcept { return halves (x, x); }
        static Frame halves (float low, float high) noexcept
        {
            Frame f;
            for (int j = 0; j < 8; ++j)
                f.v[j] = j < 4 ? low : high;
            return f;
        }
        template <typename Op> static Frame each (Frame a, Frame b, Op op) noexcept
        {
            Frame f;
            for (int j = 0; j < 8; ++j)
                f.v[j] = op (a.v[j], b.v[j]);
            return f;
        }
        friend Frame operator+ (Frame a, Frame b) noexcept
        {
            return each (a, b, [] (float x, float y) { return x + y; });
        }
        friend Frame operator- (Frame a, Frame b) noexcept
        {
            return each (a, b, [] (float x, float y) { return x - y; });
        }
        friend Frame operator* (Frame a, Frame b) noexcept
        {
            return each (a, b, [] (float x, float y) { return x * y; });
        }

        template <int span> Frame butterflies() const noexcept
        {
            static_assert (span == 1 || span == 2 || span == 4);
            Frame f;
            for (int j = 0; j < 8; ++j)
            {
                const float a = v[j & ~span];
                const float b = v[j | span];
                f.v[j] = (j & span) == 0 ? a + b : a - b;
            }
            return f;
        }

        static void transpose (const float (*rows)[8], Frame (&columns)[8]) noexcept
        {
            for (int j = 0; j < 8; ++j)
                for (int k = 0; k < 8; ++k)
                    columns[j].v[k] = rows[k][j];
        }
#endif
    };

    /** Eight doubles side by side (the reverb's eight modulation oscillators). */
    struct FrameOfDoubles
    {
#if defined(__AVX2__)
        __m256d low, high;

        static FrameOfDoubles load (const double* x) noexcept
        {
            return {_mm256_loadu_pd (x), _mm256_loadu_pd (x + 4)};
        }
        void store (double* x) const noexcept
        {
            _mm256_storeu_pd (x, low);
            _mm256_storeu_pd (x + 4, high);
        }
        friend FrameOfDoubles operator+ (FrameOfDoubles a, FrameOfDoubles b) noexcept
        {
            return {_mm256_add_pd (a.low, b.low), _mm256_add_pd (a.high, b.high)};
        }
        friend FrameOfDoubles operator- (FrameOfDoubles a, FrameOfDoubles b) noexcept
        {
            return {_mm256_sub_pd (a.low, b.low), _mm256_sub_pd (a.high, b.high)};
        }
        friend FrameOfDoubles operator* (FrameOfDoubles a, FrameOfDoubles b) noexcept
        {
            return {_mm256_mul_pd (a.low, b.low), _mm256_mul_pd (a.high, b.high)};
        }
        /** Each lane rounded to float. */
        Frame toFloats() const noexcept
        {
            return {_mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (low)),
                                          _mm256_cvtpd_ps (high), 1)};
        }
#elif defined(__SSE2__)
        __m128d v[4]; // lanes 0-1, 2-3, 4-5, 6-7

        static FrameOfDoubles load (const double* x) noexcept
        {
            return {{_mm_loadu_pd (x), _mm_loadu_pd (x + 2), _mm_loadu_pd (x + 4), _mm_loadu_pd (x + 6)}};
        }
        void store (double* x) const noexcept
        {
            for (int i = 0; i < 4; ++i)
                _mm_storeu_pd (x + 2 * i, v[i]);
        }
        template <typename Op> static FrameOfDoubles each (FrameOfDoubles a, FrameOfDoubles b, Op op) noexcept
        {
            return {{op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3])}};
        }
        friend FrameOfDoubles operator+ (FrameOfDoubles a, FrameOfDoubles b) noexcept
        {
            return each (a, b, [] (__m128d x, __m128d y) { return _mm_add_pd (x, y); });
        }
        friend FrameOfDoubles operator- (FrameOfDoubles a, FrameOfDoubles b) noexcept
        {
            return each (a, b, [] (__m128d x, __m128d y) { return _mm_sub_pd (x, y); });
        }
        friend FrameOfDoubles operator* (FrameOfDoubles a, FrameOfDoubles b) noexcept
        {
            return each (a, b, [] (__m128d x, __m128d y) { return _mm_mul_pd (x, y); });
        }
        Frame toFloats() const noexcept
        {
            return {_mm_movelh_ps (_mm_cvtpd_ps (v[0]), _mm_cvtpd_ps (v[1])),
                    _mm_movelh_ps (_mm_cvtpd_ps (v[2]), _mm_cvtpd_ps (v[3]))};
        }
#else
        double v[8];

        static FrameOfDoubles load (const double* x) noexcept
        {
            FrameOfDoubles f;
            for (int j = 0; j < 8; ++j)
                f.v[j] = x[j];
            return f;
        }
        void store (double* x) const noexcept
        {
            for (int j = 0; j < 8; ++j)
                x[j] = v[j];
        }
        template <typename Op> static FrameOfDoubles each (FrameOfDoubles a, FrameOfDoubles b, Op op) noexcept
        {
            FrameOfDoubles f;
            for (int j = 0; j < 8; ++j)
                f.v[j] = op (a.v[j], b.v[j]);
            return f;
        }
        friend FrameOfDoubles operator+ (FrameOfDoubles a, FrameOfDoubles b) noexcept
        {
            return each (a, b, [] (double x, double y) { return x + y; });
        }
        friend FrameOfDoubles operator- (FrameOfDoubles a, FrameOfDoubles b) noexcept
        {
            return each (a, b, [] (double x, double y) { return x - y; });
        }
        friend FrameOfDoubles operator* (FrameOfDoubles a, FrameOfDoubles b) noexcept
        {
            return each (a, b, [] (double x, double y) { return x * y; });
        }
        Frame toFloats() const noexcept
        {
            Frame f;
            for (int j = 0; j < 8; ++j)
                f.v[j] = (float) v[j];
            return f;
        }
#endif
    };
};
} // namespace
} // namespace ORVANE_KERNEL_NAMESPACE
