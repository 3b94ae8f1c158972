#pragma once

#include <array>
#include <atomic>

/** Values the audio thread publishes for the editor's meter, scope and voice lamps.
    Only the audio thread writes them; the editor reads them from its timer and paint. */
struct DisplayTaps
{
    static constexpr int scopeSize = 1024;

    /** Largest absolute output sample since the editor last took it (exchange against 0). */
    std::atomic<float> outputPeak{ 0.0f };

    /** Number of sounding voices, rewritten every block. */
    std::atomic<int> activeVoiceCount{ 0 };

    /** Ring of mono output samples; the oldest sits at scopeWritePos. Relaxed atomics. */
    std::array<std::atomic<float>, scopeSize> scopeBuffer{};
    std::atomic<int> scopeWritePos{ 0 };
};
