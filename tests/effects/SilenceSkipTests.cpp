// Silence that meets a stage's clear state advances the stage instead of computing it. These tests
// run each stage, and the whole chain, twice over the same material, once skipping as the chain
// does and once computing every block, and require the same bits: through sound, its tail decaying
// to exact zero, silence, and sound again.

#include "effects/DcToneFilter.h"
#include "effects/DualChorus.h"
#include "effects/EffectMath.h"
#include "effects/FdnReverb.h"
#include "effects/OutputStage.h"
#include "effects/StereoDelay.h"
#include "tests/effects/EffectsTestSupport.h"
#include "tests/effects/SilenceProtocol.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

using namespace EffectsTest;

namespace
{
/** Stereo material: silence, a burst, a long silence, a second burst and a short silence. */
struct Material
{
    std::vector<float> left, right;
    size_t secondBurst = 0;
};

Material makeMaterial (double sampleRate, double longSilenceSeconds)
{
    const auto samples = [sampleRate] (double seconds) { return (size_t) (seconds * sampleRate); };
    const auto burst = testSignal ((int) samples (0.25), sampleRate, 220.0, 7);
    const auto other = testSignal ((int) samples (0.25), sampleRate, 330.0, 11);

    Material m;
    const auto append = [&m] (const std::vector<float>& l, const std::vector<float>& r)
    {
        m.left.insert (m.left.end(), l.begin(), l.end());
        m.right.insert (m.right.end(), r.begin(), r.end());
    };
    const std::vector<float> lead (samples (0.1), 0.0f);
    const std::vector<float> gap (samples (longSilenceSeconds), 0.0f);
    const std::vector<float> end (samples (0.3), 0.0f);

    append (lead, lead);
    append (burst, other);
    append (gap, gap);
    m.secondBurst = m.left.size();
    append (other, burst);
    append (end, end);
    return m;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return i;
    return std::min (a.size(), b.size());
}

/** One stage with its settings: a block through it, skipping silence as the chain does or
    computing it, and whether it is clear. */
struct Stage
{
    std::function<void (const juce::dsp::AudioBlock<float>&, bool skips)> process;
    std::function<bool()> isClear;
    /** Settings changes, called before each block with its start time in seconds. */
    std::function<void (double)> script = [] (double) {};
};

using StageFactory = std::function<Stage (double sampleRate, int blockSize)>;

struct StageCase
{
    const char* name;
    StageFactory make;
    double longSilenceSeconds;
};

/** Drives a stage over the material in blocks of blockSize; records whether it was clear at the
    end of the long silence. */
std::vector<float> runStage (Stage& stage, bool skips, const Material& m, double rate, int blockSize,
                             std::vector<float>& right, bool& clearBeforeSecondBurst)
{
    std::vector<float> left = m.left;
    right = m.right;
    clearBeforeSecondBurst = false;

    for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
    {
        const auto n = std::min ((size_t) blockSize, left.size() - start);
        if (start < m.secondBurst && start + n >= m.secondBurst)
            clearBeforeSecondBurst = stage.isClear();
        stage.script ((double) start / rate);

        float* channels[] = {left.data() + start, right.data() + start};
        stage.process (juce::dsp::AudioBlock<float> (channels, 2, n), skips);
    }
    return left;
}

/** A stage of type T, prepared for the rate and block size and given its settings, behind the
    common shape, and the stage itself for scripts. */
template <typename T>
std::pair<Stage, std::shared_ptr<T>> preparedStage (double rate, int blockSize,
                                                    const typename T::Settings& settings)
{
    auto stage = std::make_shared<T>();
    stage->prepare ({rate, (juce::uint32) blockSize, 2});
    stage->setSettings (settings);
    Stage shape{[stage] (const auto& b, bool skips)
                {
                    if (skips)
                        processOrAdvance (*stage, b);
                    else
                        stage->process (b);
                },
                [stage] { return stage->isClear(); }};
    return {shape, stage};
}

std::vector<StageCase> stageCases()
{
    return {
        {"filters",
         [] (double rate, int blockSize)
         { return preparedStage<DcToneFilter> (rate, blockSize, {2500.0f}).first; },
         1.0},
        {"chorus I+II",
         [] (double rate, int blockSize)
         { return preparedStage<DualChorus> (rate, blockSize, {ChorusMode::both}).first; },
         0.5},
        {"delay, ping-pong",
         [] (double rate, int blockSize)
         {
             StereoDelay::Settings echoes;
             echoes.sync = false;
             echoes.timeMs = 30.0f;
             echoes.feedback = 0.6f;
             echoes.mix = 0.4f;
             return preparedStage<StereoDelay> (rate, blockSize, echoes).first;
         },
         12.0},
        {"reverb, tail cleared",
         [] (double rate, int blockSize) {
             return preparedStage<FdnReverb> (rate, blockSize, {0.1f, 0.5f, 0.8f, 0.7f, 150.0f}).first;
         },
         5.0},
        {"reverb, idle and back",
         [] (double rate, int blockSize)
         {
             // Going idle (wet 0) clears the reverb at once, and it comes back in silence, its wet
             // level ramping up, before the second burst.
             auto [stage, reverb] =
                 preparedStage<FdnReverb> (rate, blockSize, {0.1f, 0.5f, 0.8f, 0.7f, 150.0f});
             stage.script = [reverb = reverb] (double seconds)
             {
                 const float wet = seconds >= 1.0 && seconds < 1.5 ? 0.0f : 0.7f;
                 reverb->setSettings ({0.1f, 0.5f, 0.8f, wet, 150.0f});
             };
             return stage;
         },
         2.0},
        {"output stage, limiting",
         [] (double rate, int blockSize)
         { return preparedStage<OutputStage> (rate, blockSize, {9.0f}).first; },
         1.5},
    };
}
} // namespace

TEST (SilenceSkipping, EveryStageGivesTheSameBitsAsComputingEveryBlock)
{
    const juce::ScopedNoDenormals noDenormals;

    for (const double rate : {48000.0, 22050.0})
        for (const auto& c : stageCases())
        {
            const auto material = makeMaterial (rate, c.longSilenceSeconds);

            for (const int blockSize : {32, 512})
            {
                SCOPED_TRACE (testing::Message()
                              << c.name << " at " << rate << " Hz, blocks of " << blockSize);

                auto skipping = c.make (rate, blockSize);
                auto computing = c.make (rate, blockSize);

                std::vector<float> skippedRight, computedRight;
                bool skippingWasClear = false;
                bool computingWasClear = false;
                const auto skippedLeft =
                    runStage (skipping, true, material, rate, blockSize, skippedRight, skippingWasClear);
                const auto computedLeft =
                    runStage (computing, false, material, rate, blockSize, computedRight, computingWasClear);

                // The tail must have reached exact zero, or the skipping path was never taken.
                EXPECT_TRUE (skippingWasClear);
                EXPECT_TRUE (computingWasClear);
                EXPECT_TRUE (sameBits (skippedLeft, computedLeft))
                    << "first difference at sample " << firstDifference (skippedLeft, computedLeft);
                EXPECT_TRUE (sameBits (skippedRight, computedRight))
                    << "first difference at sample " << firstDifference (skippedRight, computedRight);
                EXPECT_GT (peakOf (skippedLeft, material.secondBurst), 0.01f);
            }
        }
}

namespace
{
std::vector<std::pair<const char*, bool>> skippingStates (const MasterChain& chain);

/** A chain rig, skipping silence or computing every block, driven over the material with settings
    that change during the silence. */
struct ScriptedChain
{
    explicit ScriptedChain (bool skips)
        : rig (skips)
    {
    }

    ChainRig rig;

    std::vector<float> run (const Material& m, int blockSize, double rate, std::vector<float>& right,
                            bool& clearBeforeSecondBurst)
    {
        std::vector<float> left = m.left;
        right = m.right;
        clearBeforeSecondBurst = false;
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
        {
            const auto n = (int) std::min ((size_t) blockSize, left.size() - start);
            const double seconds = (double) start / rate;

            // The reverb goes idle, which clears it at once, and comes back in the silence.
            if (seconds >= 2.0 && seconds < 2.0 + (double) n / rate)
                rig.set (P::reverbMix, 0.0f);

            // Changes that meet a clear state: the chorus loses a mode, the delay and the reverb
            // glide to new lengths, the reverb's wet and dry levels and the output level ramp.
            if (seconds >= 11.0 && seconds < 11.0 + (double) n / rate)
            {
                rig.set (P::chorus, 1.0f);
                rig.set (P::delayTime, 80.0f);
                rig.set (P::reverbSize, 0.3f);
                rig.set (P::reverbMix, 0.6f);
                rig.set (P::output, -3.0f);
            }

            // The reverb's dry level ramps on its own (its wet level stays at full) while the
            // reverb is clear.
            if (seconds >= 12.0 && seconds < 12.0 + (double) n / rate)
                rig.set (P::reverbMix, 0.9f);

            if (start < m.secondBurst && start + (size_t) n >= m.secondBurst)
            {
                const auto states = skippingStates (rig.chain);
                clearBeforeSecondBurst =
                    std::all_of (states.begin(), states.end(), [] (const auto& s) { return s.second; });
            }

            buffer.copyFrom (0, 0, left.data() + start, n);
            buffer.copyFrom (1, 0, right.data() + start, n);
            rig.chain.process (buffer, n, 120.0, rig.settings());
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, left.begin() + (long) start);
            std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + n,
                       right.begin() + (long) start);
        }
        return left;
    }
};
} // namespace

// Every effect on, through the chain, at block sizes below, at and above the prepared size.
TEST (SilenceSkipping, TheWholeChainGivesTheSameBitsAsComputingEveryBlock)
{
    const juce::ScopedNoDenormals noDenormals;
    const double rate = 48000.0;
    const auto material = makeMaterial (rate, 13.0);

    struct BlockCase
    {
        int prepared;
        int block;
    };

    for (const auto [prepared, block] : {BlockCase{64, 64}, BlockCase{512, 333}, BlockCase{256, 1024}})
    {
        SCOPED_TRACE (testing::Message() << "prepared for " << prepared << ", blocks of " << block);

        std::vector<float> skippedRight, computedRight;
        bool skippingWasClear = false;
        bool computingWasClear = false;
        std::vector<float> skippedLeft, computedLeft;

        for (const bool skips : {true, false})
        {
            ScriptedChain chain (skips);
            chain.rig.everyEffectOn();
            chain.rig.set (P::delaySync, 0.0f);
            chain.rig.set (P::delayTime, 40.0f);
            chain.rig.set (P::delayFeedback, 0.5f);
            chain.rig.set (P::reverbSize, 0.1f);
            chain.rig.prepare (rate, prepared);
            (skips ? skippedLeft : computedLeft) =
                chain.run (material, block, rate, skips ? skippedRight : computedRight,
                           skips ? skippingWasClear : computingWasClear);
        }

        EXPECT_TRUE (skippingWasClear);
        EXPECT_TRUE (computingWasClear);
        EXPECT_TRUE (sameBits (skippedLeft, computedLeft))
            << "first difference at sample " << firstDifference (skippedLeft, computedLeft);
        EXPECT_TRUE (sameBits (skippedRight, computedRight))
            << "first difference at sample " << firstDifference (skippedRight, computedRight);
        EXPECT_GT (peakOf (skippedLeft, material.secondBurst), 0.01f);
    }
}

// The closed-form phase advance of the skipped blocks against stepping one by one: rates of the
// chorus and reverb modulation and beyond, phases at 0, at binade edges and anywhere, increments
// that fall halfway between two ulps of the phase, and runs that wrap.
TEST (SilenceSkipping, PhaseAdvanceGivesTheValuesOfSteppingOneByOne)
{
    const auto stepped = [] (auto phase, auto increment, long long steps)
    {
        for (long long k = 0; k < steps; ++k)
        {
            phase += increment;
            phase = phase >= 1 ? phase - 1 : phase;
        }
        return phase;
    };

    juce::Random random (5);
    for (int i = 0; i < 200; ++i)
    {
        const double rate = i % 2 == 0 ? 48000.0 : 44100.0;
        const double increment = (0.01 + 40.0 * random.nextDouble()) / rate;
        const double starts[] = {0.0, 0.125 * (i % 8), 0.5, std::nextafter (0.5, 0.0), random.nextDouble()};
        const auto steps = (long long) random.nextInt (100000);

        for (const double phase : starts)
        {
            const double d = EffectMath::advancePhase (phase, increment, steps);
            const double dRef = stepped (phase, increment, steps);
            ASSERT_EQ (0, std::memcmp (&d, &dRef, sizeof (d)))
                << phase << " + " << steps << " × " << increment;

            const float f = EffectMath::advancePhase ((float) phase, (float) increment, steps);
            const float fRef = stepped ((float) phase, (float) increment, steps);
            ASSERT_EQ (0, std::memcmp (&f, &fRef, sizeof (f)))
                << phase << " + " << steps << " × " << increment;
        }
    }

    // Halfway between two ulps of phases in [0.5, 1): the rounding alternates with the phase.
    for (const float units : {0.5f, 1.5f, 7.5f})
    {
        const float increment = units * std::ldexp (1.0f, -24);
        const float f = EffectMath::advancePhase (0.75f, increment, 100000);
        const float fRef = stepped (0.75f, increment, 100000);
        EXPECT_EQ (0, std::memcmp (&f, &fRef, sizeof (f))) << units;
    }
}

namespace
{
/** Whether each stage of the chain is in the state where it skips silence; the one place these
    tests reach into the stages. */
std::vector<std::pair<const char*, bool>> skippingStates (const MasterChain& chain)
{
    return {{"filters", chain.getFilters().isClear()},
            {"chorus", chain.getChorus().isClear()},
            {"delay", chain.getDelay().isClear()},
            {"reverb", chain.getReverb().isClear()},
            {"output stage", chain.getOutputStage().isClear()}};
}

/** Plays a chord through the voice engine and the chain with every effect on (the reverb's mix as
    given), releases it, and carries on in silence until every stage skips silence and the voices
    have ended, or 30 s have passed. Returns the stages' states at the end. */
std::vector<std::pair<const char*, bool>> playThenFallSilent (float reverbMix)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int releaseBlock = 40;

    EngineTest::EngineRig voices (rate);
    voices.blockSize = blockSize;
    ChainRig rig;
    rig.everyEffectOn();
    rig.set (P::delaySync, 0.0f);
    rig.set (P::delayTime, 40.0f);
    rig.set (P::delayFeedback, 0.5f);
    rig.set (P::reverbSize, 0.2f);
    rig.set (P::reverbMix, reverbMix);
    rig.prepare (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto settings = rig.settings();
    float peakWhilePlaying = 0.0f;
    for (int block = 0; block < (int) (30.0 * rate) / blockSize; ++block)
    {
        const auto sum = voices.render (blockSize,
                                        [&] (int i)
                                        {
                                            for (const int note : {48, 60, 64, 67})
                                            {
                                                if (i == 0 && block == 0)
                                                    voices.noteOn (note);
                                                else if (i == 0 && block == releaseBlock)
                                                    voices.noteOff (note);
                                            }
                                        });
        // The voice sum goes into the chain at 0.3, as the processor writes it.
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, 0.3f * sum[(size_t) i].left);
            buffer.setSample (1, i, 0.3f * sum[(size_t) i].right);
        }
        rig.chain.process (buffer, blockSize, 120.0, settings);
        if (block < releaseBlock)
            peakWhilePlaying = std::max (peakWhilePlaying, buffer.getMagnitude (0, blockSize));

        const auto states = skippingStates (rig.chain);
        if (block > releaseBlock && voices.engine.getPool().countActiveVoices() == 0 &&
            std::all_of (states.begin(), states.end(), [] (const auto& s) { return s.second; }))
            break;
    }

    EXPECT_GT (peakWhilePlaying, 0.05f);
    EXPECT_EQ (voices.engine.getPool().countActiveVoices(), 0);
    return skippingStates (rig.chain);
}
} // namespace

// Once the notes have ended and their tails have died away, every stage reaches the state in which
// it skips silence: the reverb by going idle at a mix of 0.
TEST (SilenceSkipping, EveryStageGetsThereAfterTheNotesEnd)
{
    const juce::ScopedNoDenormals noDenormals;
    for (const float reverbMix : {0.0f, 0.3f})
        for (const auto& [stage, skipping] : playThenFallSilent (reverbMix))
        {
            const bool expected = reverbMix == 0.0f || std::string_view (stage) != "reverb";
            EXPECT_TRUE (skipping || ! expected) << stage << " with the reverb's mix at " << reverbMix;
        }
}

// With its mix on, the reverb gets there by clearing its tail once that has died away.
TEST (SilenceSkipping, TheReverbGetsThereAfterTheNotesEndWithItsMixOn)
{
    const juce::ScopedNoDenormals noDenormals;
    for (const auto& [stage, skipping] : playThenFallSilent (0.3f))
        EXPECT_TRUE (skipping) << stage;
}
