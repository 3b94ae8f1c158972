#include "engine/VoiceRenderer.h"

#include "engine/VoiceLoop.h"

#include <atomic>

namespace
{
// Plain loops over the lanes, which GCC and clang vectorise with what the target offers.
struct PlainLaneOps
{
    // Without SSE4.1 a floor is a library call; the truncation and its correction are not.
    static constexpr bool floorIsFast = false;

    template <size_t n> static bool any (const Lanes<int>& flags) noexcept
    {
        int any = 0;
        for (size_t v = 0; v < n; ++v)
            any |= flags[v];
        return any != 0;
    }

    template <size_t n>
    static void loadEntryPairs (const float* table, const Lanes<int>& index, Lanes<float>& lo,
                                Lanes<float>& hi) noexcept
    {
        for (size_t v = 0; v < n; ++v)
        {
            lo[v] = table[index[v]];
            hi[v] = table[index[v] + 1];
        }
    }
};

// ORVANE_WIDE_VOICE_LOOP is set where CMake builds the AVX2 variant (x86-64 GCC or clang, no
// sanitizer).
#if ORVANE_WIDE_VOICE_LOOP
WideVariantChoice wideVariant{true};
#else
WideVariantChoice wideVariant{false};
#endif
} // namespace

void VoiceRenderer::prepare (double sampleRate) noexcept
{
    lanes.setSampleRate (sampleRate);
    filters.setSampleRate (sampleRate);
    wideLoop = wideVariant.chooses();
}

bool VoiceRenderer::hasWideLoop() noexcept { return wideVariant.isAvailable(); }

void VoiceRenderer::allowWideLoop (bool allowed) noexcept { wideVariant.allow (allowed); }

#if ! ORVANE_WIDE_VOICE_LOOP
VoiceRenderer::Run VoiceRenderer::renderRunWide (const VoiceParams& params, const ModulationFrame* frames,
                                                 int count, float* left, float* right) noexcept
{
    return renderRunPlain (params, frames, count, left, right); // never chosen: this build has no wide loop
}
#endif

ORVANE_FLATTEN VoiceRenderer::Run VoiceRenderer::renderRunPlain (const VoiceParams& params,
                                                                 const ModulationFrame* frames, int count,
                                                                 float* left, float* right) noexcept
{
    return VoiceLoop<PlainLaneOps> (lanes, filters, *tables, params, tuning).renderRun (frames, count, left, right);
}
