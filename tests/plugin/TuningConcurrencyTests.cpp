// Tunings loaded on one thread while another processes blocks: the audio thread only ever sees
// whole tables, and the thread sanitizer sees no race.

#include "engine/TuningHandOver.h"
#include "plugin/OrvaneFMProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{
// Every key of table n at pitch n + key / 1000: a table mixed from two writes shows it.
TuningTable marked (int n)
{
    TuningTable table;
    table.identity = false;
    // The whole part names the table and the fraction names the key, so key 5 of table 3 holds
    // 3.005.
    for (int k = 0; k < TuningTable::numKeys; ++k)
        table.keyPitch[(size_t) k] = (float) n + (float) k / 1000.0f;
    return table;
}
} // namespace

TEST (TuningHandOver, TheReaderGetsWholeTablesInOrder)
{
    TuningHandOver handOver;
    EXPECT_EQ (handOver.takeNewest(), nullptr) << "nothing published yet";

    constexpr int numTables = 20000;
    std::thread writer (
        [&handOver]
        {
            for (int n = 1; n <= numTables; ++n)
                handOver.publish (marked (n));
        });

    int last = 0;
    bool whole = true;
    // Tables may be skipped, but the loop ends only once table 20000 itself arrives, so the newest
    // one must never be lost.
    while (last < numTables)
    {
        if (const auto* table = handOver.takeNewest())
        {
            // Key 0 adds no fraction, so the cast gives back n exactly.
            const int n = (int) table->keyPitch[0];
            whole = whole && n > last;
            // Exact comparison works because marked (n) repeats the same float arithmetic,
            // rounding included.
            for (int k = 0; k < TuningTable::numKeys; ++k)
                whole = whole && table->keyPitch[(size_t) k] == marked (n).keyPitch[(size_t) k];
            last = n;
        }
    }
    writer.join();
    EXPECT_TRUE (whole);
    EXPECT_EQ (handOver.takeNewest(), nullptr) << "the newest was taken once";
}

TEST (TuningHandOver, LoadsRaceNeitherBlocksNorTheState)
{
    OrvaneFMProcessor processor;
    processor.prepareToPlay (48000.0, 64);

    std::atomic<bool> done{false};
    std::thread loader (
        [&]
        {
            for (int n = 0; n < 200; ++n)
            {
                // Runs from 5 to 24 steps, so successive loads differ.
                const auto steps = 5 + n % 20;
                std::string scale = "equal\n" + std::to_string (steps) + "\n";
                for (int k = 1; k <= steps; ++k)
                    scale += std::to_string (1200.0 * k / steps) + "\n";
                processor.getTuningManager().loadTexts (scale, "");
                juce::MemoryBlock blob;
                processor.getStateInformation (blob);
                processor.setStateInformation (blob.getData(), (int) blob.getSize());
                // The last reset is at n = 196, so the loads after it leave a 24-step scale for
                // the final check.
                if (n % 7 == 0)
                    processor.getTuningManager().reset();
            }
            done = true;
        });

    juce::AudioBuffer<float> buffer (2, 64);
    // At least 100 blocks run even if the loader finishes first.
    for (int block = 0; ! done || block < 100; ++block)
    {
        juce::MidiBuffer midi;
        // Every tenth block starts one of keys 40, 50, 60, 70 or 80.
        if (block % 10 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block % 50, 0.8f), 0);
        processor.processBlock (buffer, midi);
    }
    // Joined first, so the tuning is read with no load still running.
    loader.join();
    EXPECT_FALSE (processor.getTuningManager().getTuning().isStandard());
}
