// The reverb's network for processors with AVX2: the eight lines in one vector, the same
// arithmetic (no fused multiply-add), so the same samples as the plain network. CMake compiles
// this file with AVX2 enabled where it builds the variant, and FdnReverb runs it only after the
// processor said it has AVX2. The network's templates are instantiated here for a type private to
// this file and inlined into the entry point, so no AVX2 copy of a shared function can be taken
// by the linker for the plain network. The object file defines processNetworkWide and nothing
// else (see nm).

#include "effects/FdnReverb.h"

#if ORVANE_WIDE_REVERB_NETWORK

#include "effects/FdnReverbNetwork.h"
#include "engine/PortableBuiltins.h"

#if ! defined(__AVX2__)
#error "this file must be compiled with AVX2 enabled"
#endif

#include <immintrin.h>

namespace
{
using namespace FdnReverbNetwork;

struct Avx2Network
{
    using Plain = PlainSteps<Avx2Network>;

    /** One butterfly pass: (a + b) in the lanes whose bit span is clear, (a - b) in the others,
        with a the lane whose bit is clear and b its partner, which the permutation brings over. */
    static __m256 butterflies (__m256 f, __m256 partner, int spanLanes) noexcept
    {
        const __m256 sums = _mm256_add_ps (f, partner);        // lanes with the bit clear: a + b
        const __m256 differences = _mm256_sub_ps (partner, f); // lanes with the bit set: a - b
        switch (spanLanes)
        {
            case 1: return _mm256_blend_ps (sums, differences, 0xaa);
            case 2: return _mm256_blend_ps (sums, differences, 0xcc);
            default: return _mm256_blend_ps (sums, differences, 0xf0);
        }
    }

    // The eight lines of a frame are one vector.
    static void mix (DelayRing<numLines>& lines, std::uint32_t first, int count,
                     const float (*damped)[numLines], const float* gains, const float* left,
                     const float* right) noexcept
    {
        const __m256 gain = _mm256_loadu_ps (gains);
        const __m256 scale = _mm256_set1_ps (hadamardScale);
        const __m256 sign = _mm256_loadu_ps (inputSign.data());

        for (int k = 0; k < count; ++k)
        {
            __m256 f = _mm256_mul_ps (_mm256_loadu_ps (damped[k]), gain);
            f = butterflies (f, _mm256_permute_ps (f, 0xb1), 1);          // lanes 1 0 3 2 ...
            f = butterflies (f, _mm256_permute_ps (f, 0x4e), 2);          // lanes 2 3 0 1 ...
            f = butterflies (f, _mm256_permute2f128_ps (f, f, 0x01), 4); // the halves swapped

            const __m256 diffused = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_set1_ps (left[k])),
                                                          _mm_set1_ps (right[k]), 1);
            const __m256 written = _mm256_add_ps (_mm256_mul_ps (f, scale), _mm256_mul_ps (sign, diffused));
            _mm256_storeu_ps (lines.frame (first + (std::uint32_t) k), written);
        }
    }

    // The sines and cosines of the eight lines stay in registers from one sample to the next.
    static void sweep (double* sine, double* cosine, const double* stepS, const double* stepC, float depth,
                       int count, float (*modulation)[numLines]) noexcept
    {
        const __m256d stepSLow = _mm256_loadu_pd (stepS), stepSHigh = _mm256_loadu_pd (stepS + 4);
        const __m256d stepCLow = _mm256_loadu_pd (stepC), stepCHigh = _mm256_loadu_pd (stepC + 4);
        const __m256 depths = _mm256_set1_ps (depth);
        __m256d sineLow = _mm256_loadu_pd (sine), sineHigh = _mm256_loadu_pd (sine + 4);
        __m256d cosineLow = _mm256_loadu_pd (cosine), cosineHigh = _mm256_loadu_pd (cosine + 4);

        for (int k = 0; k < count; ++k)
        {
            const __m256d nextSineLow = _mm256_add_pd (_mm256_mul_pd (sineLow, stepCLow), _mm256_mul_pd (cosineLow, stepSLow));
            const __m256d nextSineHigh = _mm256_add_pd (_mm256_mul_pd (sineHigh, stepCHigh), _mm256_mul_pd (cosineHigh, stepSHigh));
            cosineLow = _mm256_sub_pd (_mm256_mul_pd (cosineLow, stepCLow), _mm256_mul_pd (sineLow, stepSLow));
            cosineHigh = _mm256_sub_pd (_mm256_mul_pd (cosineHigh, stepCHigh), _mm256_mul_pd (sineHigh, stepSHigh));
            sineLow = nextSineLow;
            sineHigh = nextSineHigh;

            const __m256 swept = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (sineLow)),
                                                       _mm256_cvtpd_ps (sineHigh), 1);
            _mm256_storeu_ps (modulation[k], _mm256_mul_ps (swept, depths));
        }

        _mm256_storeu_pd (sine, sineLow);
        _mm256_storeu_pd (sine + 4, sineHigh);
        _mm256_storeu_pd (cosine, cosineLow);
        _mm256_storeu_pd (cosine + 4, cosineHigh);
    }

    // Eight samples at a time: their taps transposed, so that each line's taps of the eight
    // samples are one vector, added line after line in order, as the plain sums do.
    static void sum (const float (*taps)[numLines], int count, float* sumsLeft, float* sumsRight) noexcept
    {
        int k = 0;
        for (; k + 8 <= count; k += 8)
        {
            __m256 rows[8];
            for (int r = 0; r < 8; ++r)
                rows[r] = _mm256_loadu_ps (taps[k + r]);

            const __m256 t0 = _mm256_unpacklo_ps (rows[0], rows[1]);
            const __m256 t1 = _mm256_unpackhi_ps (rows[0], rows[1]);
            const __m256 t2 = _mm256_unpacklo_ps (rows[2], rows[3]);
            const __m256 t3 = _mm256_unpackhi_ps (rows[2], rows[3]);
            const __m256 t4 = _mm256_unpacklo_ps (rows[4], rows[5]);
            const __m256 t5 = _mm256_unpackhi_ps (rows[4], rows[5]);
            const __m256 t6 = _mm256_unpacklo_ps (rows[6], rows[7]);
            const __m256 t7 = _mm256_unpackhi_ps (rows[6], rows[7]);
            const __m256 u0 = _mm256_shuffle_ps (t0, t2, 0x44);
            const __m256 u1 = _mm256_shuffle_ps (t0, t2, 0xee);
            const __m256 u2 = _mm256_shuffle_ps (t1, t3, 0x44);
            const __m256 u3 = _mm256_shuffle_ps (t1, t3, 0xee);
            const __m256 u4 = _mm256_shuffle_ps (t4, t6, 0x44);
            const __m256 u5 = _mm256_shuffle_ps (t4, t6, 0xee);
            const __m256 u6 = _mm256_shuffle_ps (t5, t7, 0x44);
            const __m256 u7 = _mm256_shuffle_ps (t5, t7, 0xee);
            const __m256 columns[8] = { _mm256_permute2f128_ps (u0, u4, 0x20), _mm256_permute2f128_ps (u1, u5, 0x20),
                                        _mm256_permute2f128_ps (u2, u6, 0x20), _mm256_permute2f128_ps (u3, u7, 0x20),
                                        _mm256_permute2f128_ps (u0, u4, 0x31), _mm256_permute2f128_ps (u1, u5, 0x31),
                                        _mm256_permute2f128_ps (u2, u6, 0x31), _mm256_permute2f128_ps (u3, u7, 0x31) };

            __m256 sumLeft = _mm256_setzero_ps();
            __m256 sumRight = _mm256_setzero_ps();
            for (size_t j = 0; j < (size_t) numLines; ++j)
            {
                sumLeft = _mm256_add_ps (sumLeft, _mm256_mul_ps (_mm256_set1_ps (leftSign[j]), columns[j]));
                sumRight = _mm256_add_ps (sumRight, _mm256_mul_ps (_mm256_set1_ps (rightSign[j]), columns[j]));
            }
            _mm256_storeu_ps (sumsLeft + k, sumLeft);
            _mm256_storeu_ps (sumsRight + k, sumRight);
        }

        Plain::sum (taps + k, count - k, sumsLeft + k, sumsRight + k);
    }
};
} // namespace

ORVANE_FLATTEN void FdnReverb::processNetworkWide (float* left, float* right, int numSamples) noexcept
{
    runNetwork<Avx2Network> (left, right, numSamples);
}

#endif
