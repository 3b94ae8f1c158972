// The voice loop for processors with AVX2: wider vectors and paired table loads, the same
// arithmetic (no fused multiply-add), so the same results on every machine. CMake compiles this
// file with AVX2 enabled where it builds the variant, and VoiceRenderer runs it only after the
// processor said it has AVX2. The loop's templates are instantiated here for a type private to
// this file, so their AVX2 copies are private too: the linker cannot pick one of them for the
// plain loop. The object file defines renderRunWide and nothing else (see nm).

#include "engine/VoiceRenderer.h"

#if ORVANE_WIDE_VOICE_LOOP

#include "engine/VoiceLoop.h"

#include <immintrin.h>

#if ! defined(__AVX2__)
#error "this file must be compiled with AVX2 enabled"
#endif

namespace
{
struct Avx2LaneOps
{
    // roundpd: a floor is one instruction.
    static constexpr bool floorIsFast = true;

    // Whether any of the flags is non-zero: one test of the OR of the vectors, where a reduction
    // across the lanes would take a chain of shuffles.
    template <size_t n> static bool any (const Lanes<int>& flags) noexcept
    {
        static_assert (n == 4 || n % 8 == 0);
        if constexpr (n == 4)
        {
            const __m128i four = _mm_load_si128 ((const __m128i*) flags.data());
            return _mm_testz_si128 (four, four) == 0;
        }
        else
        {
            __m256i any = _mm256_load_si256 ((const __m256i*) flags.data());
            for (size_t v = 8; v < n; v += 8)
                any = _mm256_or_si256 (any, _mm256_load_si256 ((const __m256i*) (flags.data() + v)));
            return _mm256_testz_si256 (any, any) == 0;
        }
    }

    // Lo and hi of the linear interpolation, eight lanes at a time (four for a single group). The
    // two entries are neighbours, so one 64-bit load fetches both; eight such loads replace two
    // gathers of eight, whose latency sat on every operator's path to its output.
    template <size_t n>
    static void loadEntryPairs (const float* table, const Lanes<int>& index, Lanes<float>& lo,
                                Lanes<float>& hi) noexcept
    {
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
            return;
        }
        for (size_t v = 0; v < n; v += 8)
        {
            // Lanes (0, 1, 4, 5) and (2, 3, 6, 7), so that the in-lane shuffles give lane order.
            const __m128d p01 = _mm_loadh_pd (_mm_load_sd (pair (v + 0)), pair (v + 1));
            const __m128d p45 = _mm_loadh_pd (_mm_load_sd (pair (v + 4)), pair (v + 5));
            const __m128d p23 = _mm_loadh_pd (_mm_load_sd (pair (v + 2)), pair (v + 3));
            const __m128d p67 = _mm_loadh_pd (_mm_load_sd (pair (v + 6)), pair (v + 7));
            const __m256 a = _mm256_castpd_ps (_mm256_insertf128_pd (_mm256_castpd128_pd256 (p01), p45, 1));
            const __m256 b = _mm256_castpd_ps (_mm256_insertf128_pd (_mm256_castpd128_pd256 (p23), p67, 1));
            _mm256_store_ps (lo.data() + v, _mm256_shuffle_ps (a, b, 0x88));
            _mm256_store_ps (hi.data() + v, _mm256_shuffle_ps (a, b, 0xdd));
        }
    }
};
} // namespace

ORVANE_FLATTEN VoiceRenderer::Run VoiceRenderer::renderRunWide (const VoiceParams& params,
                                                                const ModulationFrame* frames, int count,
                                                                float* left, float* right) noexcept
{
    return VoiceLoop<Avx2LaneOps> (lanes, filters, *tables, params, tuning).renderRun (frames, count, left, right);
}

#endif
