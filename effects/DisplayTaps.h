#pragma once

#include <array>
#include <atomic>
#include <cstddef>

/** Values the audio thread publishes for the editor's meter, scope and voice lamps.
    Only the audio thread writes them; the editor reads them from its timer and paint. */
struct DisplayTaps
{
    static constexpr int scopeSize = 1024;

    /** Largest absolute output sample since the editor last took it (exchange against 0). */
    std::atomic<float> outputPeak{0.0f};

    /** Number of sounding voices, rewritten every block. */
    std::atomic<int> activeVoiceCount{0};

    /** The own bend in semitones of each sounding voice, in slot order (0 past the last), rewritten
        every block. Relaxed atomics. */
    std::array<std::atomic<float>, 16> voiceBend{};

    /** Ring of mono output samples; the oldest sits at scopeWritePos. Relaxed atomics. */
    std::array<std::atomic<float>, scopeSize> scopeBuffer{};
    std::atomic<int> scopeWritePos{0};

    /** Publishes a block of output: its mono samples into the scope ring and its peak (the
        largest absolute sample of either channel) merged into outputPeak by maximum. */
    void publishOutput (const float* left, const float* right, int numSamples, float peak) noexcept
    {
        // The slots are written per sample, the write position once per block: the editor copies
        // the ring from the position it reads and accepts a window that moves meanwhile.
        int position = scopeWritePos.load (std::memory_order_relaxed) & (scopeSize - 1);
        for (int n = 0; n < numSamples; ++n)
        {
            scopeBuffer[(std::size_t) position].store ((left[n] + right[n]) * 0.5f,
                                                       std::memory_order_relaxed);
            position = (position + 1) & (scopeSize - 1);
        }
        scopeWritePos.store (position, std::memory_order_relaxed);

        // The editor takes the peak with an exchange against 0 at any time.
        auto stored = outputPeak.load();
        while (peak > stored && ! outputPeak.compare_exchange_weak (stored, peak))
        {
        }
    }
};
