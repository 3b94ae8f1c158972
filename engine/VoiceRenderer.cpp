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

// Set where CMake builds the AVX2 variant (x86-64 GCC or clang, no sanitizer); the processor is
// asked once, here, in code built for every x86-64 processor.
#if ORVANE_WIDE_VOICE_LOOP
const bool wideLoopRuns = processorHasAvx2();
#else
constexpr bool wideLoopRuns = false;
#endif

std::atomic<bool> wideLoopAllowed{true};
} // namespace

void VoiceRenderer::prepare (double sampleRate) noexcept
{
    lanes.setSampleRate (sampleRate);
    filters.setSampleRate (sampleRate);
    wideLoop = wideLoopRuns && wideLoopAllowed.load (std::memory_order_relaxed);
}

bool VoiceRenderer::hasWideLoop() noexcept { return wideLoopRuns; }

void VoiceRenderer::allowWideLoop (bool allowed) noexcept
{
    wideLoopAllowed.store (allowed, std::memory_order_relaxed);
}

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
