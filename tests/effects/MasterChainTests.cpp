#include "effects/FdnReverb.h"
#include "effects/OutputStage.h"
#include "tests/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace EffectsTest;

namespace
{
/** A 15 Hz high-pass or a low-pass at the given cut-off, as the chain's filters, over the whole signal. */
void filterBoth (std::vector<float>& left, std::vector<float>& right, double rate, bool highPass,
                 float cutoffHz)
{
    const juce::dsp::ProcessSpec entry{rate, (juce::uint32) left.size(), 2};
    juce::dsp::StateVariableTPTFilter<float> filter;
    filter.prepare (entry);
    filter.setType (highPass ? juce::dsp::StateVariableTPTFilterType::highpass
                             : juce::dsp::StateVariableTPTFilterType::lowpass);
    filter.setResonance (0.7071f);
    filter.setCutoffFrequency (cutoffHz);

    float* channels[] = {left.data(), right.data()};
    juce::dsp::AudioBlock<float> block (channels, 2, left.size());
    filter.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void throughOutputStage (std::vector<float>& left, std::vector<float>& right, double rate)
{
    OutputStage output;
    output.prepare ({rate, (juce::uint32) left.size(), 2});
    float* channels[] = {left.data(), right.data()};
    output.process (juce::dsp::AudioBlock<float> (channels, 2, left.size()));
}

/** What the chain must equal with chorus, delay and reverb off: the 15 Hz high-pass, the tone
    low-pass when asked for, and the output stage. */
std::pair<std::vector<float>, std::vector<float>>
referenceChain (std::vector<float> left, std::vector<float> right, double rate, float toneHz, bool withTone)
{
    filterBoth (left, right, rate, true, 15.0f);
    if (withTone)
        filterBoth (left, right, rate, false, toneHz);
    throughOutputStage (left, right, rate);
    return {left, right};
}

// With its defaults the chain is the DC filter and the output stage, bit for bit: the tone stage
// is left out from 19500 Hz up, chorus "Off", delay and reverb idle from the first block on. (A host
// value of exactly 19500 comes back from the parameter's normalised range as 19499.998.)
TEST (MasterChain, EffectsOffLeaveOnlyTheFiltersAndTheOutputStage)
{
    struct ToneCase
    {
        float toneHz;
        bool filters;
    };

    const double rate = 48000.0;
    for (const auto& c : {ToneCase{20000.0f, false}, ToneCase{19501.0f, false}, ToneCase{19499.0f, true},
                          ToneCase{2000.0f, true}})
    {
        SCOPED_TRACE (c.toneHz);
        ChainRig rig;
        rig.set (P::tone, c.toneHz);
        rig.prepare (rate, 512);

        auto left = testSignal (24000, rate, 440.0, 1);
        auto right = testSignal (24000, rate, 330.0, 2);
        const auto expected = referenceChain (left, right, rate, c.toneHz, c.filters);
        EXPECT_FALSE (rig.run (left, right, 512));
        EXPECT_EQ (left, expected.first);
        EXPECT_EQ (right, expected.second);
    }
}

TEST (MasterChain, DcOffsetDecaysWithEveryEffectOff)
{
    ChainRig rig;
    rig.prepare (44100.0, 256);
    std::vector<float> left (44100, 0.5f), right (44100, -0.5f);
    rig.run (left, right, 256);

    EXPECT_LT (peakOf (left, 22050), 1e-3f);
    EXPECT_LT (peakOf (right, 22050), 1e-3f);
}

// A block longer than prepared runs in pieces, blocks of 1 sample work sample by sample: the result
// is the same as one prepared block, with every effect on.
TEST (MasterChain, BlockSizeDoesNotChangeTheResult)
{
    const double rate = 48000.0;
    const auto input = testSignal (12000, rate, 220.0, 3);

    const auto render = [&] (int preparedSize, int blockSize)
    {
        ChainRig rig;
        rig.everyEffectOn();
        rig.prepare (rate, preparedSize);
        auto left = input, right = input;
        std::reverse (right.begin(), right.end());
        rig.run (left, right, blockSize);
        return std::make_pair (left, right);
    };

    const auto reference = render (4000, 4000);
    for (const auto& [prepared, block] :
         {std::pair{64, 4000}, std::pair{64, 1000}, std::pair{512, 1}, std::pair{1, 37}})
    {
        SCOPED_TRACE (juce::String (prepared) + " / " + juce::String (block));
        const auto result = render (prepared, block);
        EXPECT_EQ (result.first, reference.first);
        EXPECT_EQ (result.second, reference.second);
    }
}

// A non-finite voice sum is handled as silence on both channels at that sample: the output is what
// a zero there gives, the block reports it, and the effects go on with their tails undisturbed.
TEST (MasterChain, NonFiniteInputIsSilencedAndTheEffectsKeepTheirState)
{
    const double rate = 48000.0;
    const size_t badAt = 5000;

    for (const auto& [badLeft, badRight] :
         {std::pair{std::numeric_limits<float>::quiet_NaN(), 0.2f},
          std::pair{0.1f, std::numeric_limits<float>::infinity()},
          std::pair{-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}})
    {
        ChainRig clean, faulty;
        for (auto* rig : {&clean, &faulty})
        {
            rig->everyEffectOn();
            rig->set (P::output, 0.0f);
            rig->prepare (rate, 512);
        }

        auto left = testSignal (48000, rate, 330.0, 4), right = testSignal (48000, rate, 440.0, 5);
        auto faultyLeft = left, faultyRight = right;
        faultyLeft[badAt] = badLeft;
        faultyRight[badAt] = badRight;
        left[badAt] = right[badAt] = 0.0f;

        bool cleanReported = false, faultyReported = false;
        std::vector<bool> reportedBlocks;
        juce::AudioBuffer<float> buffer (2, 512);
        for (size_t start = 0; start < left.size(); start += 512)
        {
            const int n = (int) std::min<size_t> (512, left.size() - start);
            for (auto [rig, l, r, reported] :
                 {std::tuple{&clean, &left, &right, &cleanReported},
                  std::tuple{&faulty, &faultyLeft, &faultyRight, &faultyReported}})
            {
                buffer.copyFrom (0, 0, l->data() + start, n);
                buffer.copyFrom (1, 0, r->data() + start, n);
                const bool flagged = rig->chain.process (buffer, n, 120.0, rig->settings()).nonFinite;
                *reported = *reported || flagged;
                if (rig == &faulty)
                    reportedBlocks.push_back (flagged);
                std::copy_n (buffer.getReadPointer (0), n, l->begin() + (long) start);
                std::copy_n (buffer.getReadPointer (1), n, r->begin() + (long) start);
            }
        }

        EXPECT_FALSE (cleanReported);
        EXPECT_TRUE (faultyReported);
        EXPECT_EQ (std::count (reportedBlocks.begin(), reportedBlocks.end(), true), 1);
        EXPECT_TRUE (reportedBlocks[badAt / 512]);
        EXPECT_EQ (faultyLeft, left);
        EXPECT_EQ (faultyRight, right);
        EXPECT_GT (peakOf (faultyLeft, 40000), 1e-3f); // the delay and reverb tails carry on
    }
}

// Every supported rate, every effect on and loud: every sample finite and within full scale.
TEST (MasterChain, EveryRateStaysFiniteAndWithinFullScale)
{
    for (const double rate :
         {8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0})
    {
        SCOPED_TRACE (rate);
        ChainRig rig;
        rig.everyEffectOn();
        rig.prepare (rate, 480);
        EXPECT_EQ (rig.chain.getLatencySamples(), juce::jmax (8, (int) std::lround (0.0013 * rate)));

        const auto length = (size_t) (1.5 * rate);
        auto left = testSignal ((int) length, rate, 261.6, 6);
        auto right = testSignal ((int) length, rate, 392.0, 7);
        for (size_t i = (size_t) (0.5 * rate); i < length; ++i)
            left[i] = right[i] = 0.0f;
        for (size_t i = 0; i < (size_t) (0.5 * rate); ++i)
        {
            left[i] *= 3.0f;
            right[i] *= 3.0f;
        }

        EXPECT_FALSE (rig.run (left, right, 480));
        for (size_t i = 0; i < length; ++i)
        {
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << i;
            ASSERT_LE (std::abs (left[i]), 1.0f) << i;
            ASSERT_LE (std::abs (right[i]), 1.0f) << i;
        }
        EXPECT_GT (peakOf (left, (size_t) rate), 1e-3f); // the tails are still sounding
    }
}

// From 100 % to 0 %: within the 50 ms ramp the output becomes exactly what a chain without reverb
// gives (the dry signal): the tail is gone.
TEST (MasterChain, ReverbMixToZeroCutsTheTail)
{
    const double rate = 48000.0;
    ChainRig withReverb, without;
    withReverb.set (P::reverbMix, 1.0f);
    withReverb.set (P::reverbSize, 1.0f);
    for (auto* rig : {&withReverb, &without})
        rig->prepare (rate, 480);

    const auto signal = testSignal (48000, rate, 330.0, 8);
    std::vector<float> quiet (signal.size());
    std::transform (signal.begin(), signal.end(), quiet.begin(), [] (float x) { return 0.3f * x; });
    const auto firstHalf = std::vector<float> (quiet.begin(), quiet.begin() + 24000);
    const auto secondHalf = std::vector<float> (quiet.begin() + 24000, quiet.end());

    auto left = firstHalf, right = firstHalf, refLeft = firstHalf, refRight = firstHalf;
    withReverb.run (left, right, 480);
    without.run (refLeft, refRight, 480);

    withReverb.set (P::reverbMix, 0.0f);
    left = right = refLeft = refRight = secondHalf;
    withReverb.run (left, right, 480);
    without.run (refLeft, refRight, 480);

    const auto settled = (size_t) (2400 + withReverb.chain.getLatencySamples());
    EXPECT_GT (peakOf (left, 0, 480), 1e-3f);
    EXPECT_NE (left[100], refLeft[100]);
    EXPECT_TRUE (withReverb.chain.getReverb().isIdle());
    EXPECT_EQ (std::vector<float> (left.begin() + (long) settled, left.end()),
               std::vector<float> (refLeft.begin() + (long) settled, refLeft.end()));
}
} // namespace

namespace
{
// The reverb starts from the current mix: at 0 % it is idle from the first block, not fading out a
// wet level it never had (the small size puts its first echo inside that fade).
TEST (MasterChain, ReverbAtZeroMixIsIdleRightAfterPrepare)
{
    const double rate = 48000.0;
    ChainRig rig;
    rig.set (P::reverbSize, 0.0f);
    rig.prepare (rate, 256);
    EXPECT_TRUE (rig.chain.getReverb().isIdle());

    auto left = testSignal (4800, rate, 440.0, 9), right = left;
    const auto expected = referenceChain (left, right, rate, 20000.0f, false);
    rig.run (left, right, 256);
    EXPECT_EQ (left, expected.first);
}
} // namespace

namespace
{
// The reverb sits after the delay: the dry path is scaled by min (1, 2 (1 - mix)), the reverb
// (full width, low cut at 150 Hz, wet min (1, 2 mix)) is added at 1.68 times its level.
TEST (MasterChain, ReverbMixesItsWetSignalIntoTheDryPath)
{
    const double rate = 48000.0;
    for (const float mix : {0.25f, 0.5f, 0.75f, 1.0f})
    {
        SCOPED_TRACE (mix);
        ChainRig rig;
        rig.set (P::reverbMix, mix);
        rig.set (P::reverbSize, 0.7f);
        rig.set (P::reverbDamping, 0.3f);
        rig.prepare (rate, 480);

        auto left = testSignal (24000, rate, 440.0, 11);
        for (auto& x : left)
            x *= 0.2f;
        auto right = left;

        // The reference: the DC filter, the reverb added as described, the output stage.
        auto dryLeft = left, dryRight = right;
        filterBoth (dryLeft, dryRight, rate, true, 15.0f);
        FdnReverb reverb;
        const auto settings = rig.settings();
        const auto setReverb = [&]
        {
            reverb.setSettings (
                {settings.reverbSize, settings.reverbDamping, 1.0f, std::min (1.0f, 2.0f * mix), 150.0f});
        };
        setReverb();
        reverb.prepare ({rate, 480, 2});
        auto wetLeft = dryLeft, wetRight = dryRight;
        for (size_t start = 0; start < wetLeft.size(); start += 480)
        {
            setReverb(); // as the chain does at every block start
            float* channels[] = {wetLeft.data() + start, wetRight.data() + start};
            reverb.process (juce::dsp::AudioBlock<float> (channels, 2, 480));
        }
        const float dry = std::min (1.0f, 2.0f * (1.0f - mix));
        for (size_t i = 0; i < dryLeft.size(); ++i)
        {
            dryLeft[i] = dry * dryLeft[i] + 1.68f * wetLeft[i];
            dryRight[i] = dry * dryRight[i] + 1.68f * wetRight[i];
        }
        throughOutputStage (dryLeft, dryRight, rate);

        rig.run (left, right, 480);
        float largestError = 0.0f;
        for (size_t i = 0; i < left.size(); ++i)
            largestError = std::max (largestError, std::abs (left[i] - dryLeft[i]));
        EXPECT_LT (largestError, 1e-5f);
        EXPECT_GT (peakOf (wetLeft, 4800), 0.01f) << "the reverb is heard";
    }
}

// The delay repeats what the chorus made: with the echoes alone, the output half a second later
// is the chorused signal of a chain without the delay (the chorus's modulation differs from one
// moment to the next, so the other order gives another signal).
TEST (MasterChain, TheDelayRepeatsTheChorusedSignal)
{
    const double rate = 48000.0;
    const int echoSamples = 24000; // "1/4" at 120 BPM
    ChainRig echoes, direct;
    for (auto* rig : {&echoes, &direct})
    {
        rig->set (P::chorus, (float) indexOf (ChorusMode::one));
        rig->set (P::delayDivision, (float) indexOf (DelayDivision::quarter));
        rig->set (P::delayFeedback, 0.0f);
        rig->set (P::delayPingPong, 0.0f);
        rig->set (P::delayTone, 16000.0f);
    }
    echoes.set (P::delayMix, 1.0f);
    for (auto* rig : {&echoes, &direct})
        rig->prepare (rate, 512);

    std::vector<float> left (2 * (size_t) echoSamples);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double) i / rate);
    auto right = left, directLeft = left, directRight = left;
    echoes.run (left, right, 512);
    direct.run (directLeft, directRight, 512);

    double difference = 0.0, level = 0.0;
    for (size_t i = 4800; i < (size_t) echoSamples; ++i)
    {
        const double d = (double) left[i + (size_t) echoSamples] - directLeft[i];
        difference += d * d;
        level += (double) directLeft[i] * directLeft[i];
    }
    EXPECT_LT (std::sqrt (difference / level), 0.05);
}
} // namespace
