// The master chain allocates and locks nothing while it processes, counted by
// tests/support/CallCounter.

#include "tests/effects/EffectsTestSupport.h"
#include "tests/support/CallCounter.h"

#include <gtest/gtest.h>

namespace
{
using namespace EffectsTest;

TEST (MasterChainAllocation, ProcessingNeverAllocates)
{
    ChainRig rig;
    rig.everyEffectOn();
    rig.prepare (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 4096);
    int allocations = 0;
    int locks = 0;
    juce::Random random (1);
    const auto settings = rig.settings();

    const auto block = [&] (int n)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);
        buffer.setSample (0, 0, n == 7 ? std::numeric_limits<float>::quiet_NaN() : buffer.getSample (0, 0));

        const auto counts = CallCounter::during ([&] { rig.chain.process (buffer, n, 120.0, settings); });
        allocations += counts.allocations;
        locks += counts.locks;
    };

    // A sanity check that the counter sees allocations at all.
    std::vector<float>* probe = nullptr;
    ASSERT_GT (CallCounter::during ([&probe] { probe = new std::vector<float> (16); }).allocations, 0);
    delete probe;

    for (const int n : {256, 4096, 1000, 7, 0, 256})
        block (n);
    for (int i = 0; i < 300; ++i)
        block (1);

    // Settings that move every stage: new modes, lengths, sizes and a mix that goes idle and back.
    rig.set (P::chorus, 1.0f);
    rig.set (P::delaySync, 0.0f);
    rig.set (P::delayTime, 900.0f);
    rig.set (P::reverbSize, 0.2f);
    rig.set (P::tone, 20000.0f);
    for (int i = 0; i < 20; ++i)
        block (256);
    rig.set (P::delayMix, 0.0f);
    rig.set (P::reverbMix, 0.0f);
    for (int i = 0; i < 20; ++i)
        block (512);
    rig.set (P::delayMix, 0.7f);
    rig.set (P::reverbMix, 0.9f);
    block (3000);

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

// The same with silence: every stage skips it from the start, computes the tails of a burst with
// its checks for exact zeros, and skips again once the reverb has gone idle and come back.
TEST (MasterChainAllocation, SilenceAndTailsNeverAllocate)
{
    ChainRig rig;
    rig.everyEffectOn();
    rig.prepare (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (2);
    int allocations = 0;
    int locks = 0;

    const auto block = [&] (bool loud)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, loud ? random.nextFloat() - 0.5f : 0.0f);

        const auto settings = rig.settings();
        const auto counts = CallCounter::during ([&] { rig.chain.process (buffer, 512, 120.0, settings); });
        allocations += counts.allocations;
        locks += counts.locks;
    };
    for (int i = 0; i < 20; ++i)
        block (false);
    for (int i = 0; i < 5; ++i)
        block (true);
    for (int i = 0; i < 200; ++i)
        block (false);
    rig.set (P::reverbMix, 0.0f);
    for (int i = 0; i < 20; ++i)
        block (false);
    rig.set (P::reverbMix, 0.5f);
    for (int i = 0; i < 20; ++i)
        block (false);
    block (true);

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

// A tail that dies away until the delay and the reverb clear it, with every effect on (the delay's
// echoes short but with feedback high enough that only its clearing, not the flush to zero, ends
// them within the twelve seconds): the clearing allocates and locks nothing either.
TEST (MasterChainAllocation, ClearingTheTailsNeverAllocates)
{
    const juce::ScopedNoDenormals noDenormals;
    ChainRig rig;
    rig.everyEffectOn();
    rig.set (P::delaySync, 0.0f);
    rig.set (P::delayTime, 10.0f);
    rig.set (P::delayFeedback, 0.9f);
    rig.set (P::reverbSize, 0.3f);
    rig.prepare (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (3);
    int allocations = 0;
    int locks = 0;
    const auto settings = rig.settings();
    const auto allClear = [&rig]
    {
        return rig.chain.getDelay().isClear() && rig.chain.getReverb().isClear() &&
               rig.chain.getOutputStage().isClear();
    };

    // Twelve seconds: long enough for the tails to fall to the clearing level, too short for the
    // flush to zero to end them.
    for (int block = 0; block < 12 * 48000 / 512 && (block < 5 || ! allClear()); ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, block < 5 ? random.nextFloat() - 0.5f : 0.0f);

        const auto counts = CallCounter::during ([&] { rig.chain.process (buffer, 512, 120.0, settings); });
        allocations += counts.allocations;
        locks += counts.locks;
    }

    EXPECT_TRUE (rig.chain.getDelay().isClear());
    EXPECT_TRUE (rig.chain.getReverb().isClear());
    EXPECT_TRUE (rig.chain.getOutputStage().isClear());
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}
} // namespace
