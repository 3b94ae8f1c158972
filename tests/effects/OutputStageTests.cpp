#include "effects/DisplayTaps.h"
#include "effects/OutputStage.h"
#include "tests/effects/ScanLimiter.h"
#include "tests/effects/StereoBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
struct Stage
{
    OutputStage stage;
    DisplayTaps taps;

    explicit Stage (double rate = 48000.0, float levelDb = 0.0f)
    {
        stage.setSettings ({levelDb});
        stage.prepare ({rate, 512, 2});
    }

    /** Runs the signals through the stage in blocks, publishing each as the processor does. */
    bool run (std::vector<float>& left, std::vector<float>& right, int blockSize = 512)
    {
        bool nonFinite = false;
        for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
        {
            const int n = (int) std::min<size_t> ((size_t) blockSize, left.size() - start);
            const auto report =
                stage.process (StereoBlock (left.data() + start, right.data() + start, n).block);
            taps.publishOutput (left.data() + start, right.data() + start, n, report.peak);
            nonFinite = report.nonFinite || nonFinite;
        }
        return nonFinite;
    }
};

TEST (OutputStage, LatencyIsTheLookaheadWindow)
{
    const std::vector<std::pair<double, int>> cases{
        {96000.0, 125}, {48000.0, 62}, {44100.0, 57}, {4000.0, 8}, {8000.0, 10}, {384000.0, 499},
    };

    for (const auto& [rate, latency] : cases)
    {
        OutputStage stage;
        stage.prepare ({rate, 512, 2});
        EXPECT_EQ (stage.getLatencySamples(), latency) << rate;
    }
}

// Below the threshold the stage is a pure delay of L samples; the scope and the peak see the result.
TEST (OutputStage, QuietSignalIsOnlyDelayed)
{
    Stage s;
    const int latency = s.stage.getLatencySamples();
    std::vector<float> left (1500, 0.5f), right (1500, 0.5f);
    EXPECT_FALSE (s.run (left, right));

    for (size_t i = 0; i < left.size(); ++i)
    {
        const float expected = (int) i < latency ? 0.0f : 0.5f;
        ASSERT_EQ (left[i], expected) << i;
        ASSERT_EQ (right[i], expected) << i;
    }

    EXPECT_EQ (s.taps.outputPeak.load(), 0.5f);
    EXPECT_EQ (s.taps.scopeWritePos.load(), 1500 % DisplayTaps::scopeSize);
    for (const auto& slot : s.taps.scopeBuffer)
        EXPECT_EQ (slot.load(), 0.5f);
}

// A step from 0 to 2.0 at 48 kHz: the first step sample leaves the delay after L + 1 attack steps,
// at about 0.851; the level then settles at the 0.84 threshold.
TEST (OutputStage, StepIsCaughtByTheLookahead)
{
    Stage s;
    const size_t start = 100;
    const size_t latency = (size_t) s.stage.getLatencySamples();
    ASSERT_EQ (latency, 62u);
    std::vector<float> left (20000, 0.0f);
    std::fill (left.begin() + (long) start, left.end(), 2.0f);
    auto right = left;
    s.run (left, right);

    EXPECT_NEAR (left[start + latency], 0.851f, 0.001f);
    EXPECT_EQ (left[start + latency - 1], 0.0f);
    EXPECT_NEAR (left.back(), 0.84f, 1e-4f);
    EXPECT_NEAR (right.back(), 0.84f, 1e-4f);
    for (const float y : left)
        ASSERT_LE (y, 0.89f);
}

// After a loud passage the gain comes back with a 150 ms time constant.
TEST (OutputStage, GainRecoversWith150MsTimeConstant)
{
    const double rate = 48000.0;
    Stage s (rate);
    std::vector<float> left ((size_t) rate, 0.1f);
    std::fill (left.begin(), left.begin() + 4800, 2.0f);
    auto right = left;
    s.run (left, right);

    // The quiet part leaves the window after 4800 + L samples; sample the gain from there on.
    const size_t t1 = 4800 + 62 + 2400;
    const size_t t2 = t1 + (size_t) (0.15 * rate);
    const double shortfall1 = 1.0 - left[t1 + 62] / 0.1;
    const double shortfall2 = 1.0 - left[t2 + 62] / 0.1;
    ASSERT_GT (shortfall1, 0.1);
    EXPECT_NEAR (shortfall2 / shortfall1, std::exp (-1.0), 0.01);
}

TEST (OutputStage, NoSampleEverExceedsFullScale)
{
    Stage s (44100.0, 6.0f);
    juce::Random random (11);
    std::vector<float> left (200000), right (left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        const float burst = (i / 3000) % 2 == 0 ? 8.0f : 0.05f;
        left[i] = burst * (2.0f * random.nextFloat() - 1.0f);
        right[i] = (i % 977 == 0) ? 1.0e6f : burst * (2.0f * random.nextFloat() - 1.0f);
    }
    s.run (left, right, 333);

    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_LE (std::abs (left[i]), 1.0f) << i;
        ASSERT_LE (std::abs (right[i]), 1.0f) << i;
    }
    EXPECT_LE (s.taps.outputPeak.load(), 1.0f);
}

TEST (OutputStage, SoftClipCurve)
{
    EXPECT_EQ (softClip (0.5f), 0.5f);
    EXPECT_EQ (softClip (-0.89f), -0.89f);
    EXPECT_EQ (softClip (-3.0f), -softClip (3.0f));
    EXPECT_LE (softClip (1.0e9f), 1.0f);
    EXPECT_GT (softClip (1.0e9f), 0.999f);

    // Slope 1 at the knee, then monotonic and flattening.
    EXPECT_NEAR ((softClip (0.8901f) - 0.89f) / 0.0001f, 1.0f, 1e-2f);
    float previous = softClip (0.89f);
    for (float x = 0.9f; x < 4.0f; x += 0.01f)
    {
        const float y = softClip (x);
        ASSERT_GE (y, previous);
        previous = y;
    }
}

// A non-finite sample becomes silence on both channels at its position (L samples later at the
// output), the stage reports it and goes on normally.
TEST (OutputStage, NonFiniteSamplesBecomeSilence)
{
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        Stage s;
        std::vector<float> left (512, 0.3f), right (512, -0.3f);
        left[200] = bad;
        EXPECT_TRUE (s.run (left, right));

        const size_t at = 200 + (size_t) s.stage.getLatencySamples();
        EXPECT_EQ (left[at], 0.0f);
        EXPECT_EQ (right[at], 0.0f);
        EXPECT_EQ (left[at + 1], 0.3f);
        EXPECT_EQ (right[at - 1], -0.3f);
        for (float y : left)
            ASSERT_TRUE (std::isfinite (y));

        std::vector<float> next (512, 0.3f), nextRight (512, 0.3f);
        EXPECT_FALSE (s.run (next, nextRight));
    }
}

TEST (OutputStage, PeakAccumulatesUntilTaken)
{
    Stage s;
    const auto block = [&s] (float level)
    {
        std::vector<float> left (256, level), right (256, level);
        s.run (left, right);
    };

    block (0.6f);
    block (0.2f);
    EXPECT_EQ (s.taps.outputPeak.exchange (0.0f), 0.6f);

    block (0.2f);
    EXPECT_EQ (s.taps.outputPeak.load(), 0.2f);
}

TEST (LookaheadLimiter, WindowMinimumMatchesAFullScan)
{
    for (const double rate : {4000.0, 8000.0, 44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        LookaheadLimiter limiter;
        limiter.prepare (rate);
        ScanLimiter reference (rate);
        juce::Random random (5);

        for (int i = 0; i < 50000; ++i)
        {
            const float level = (i / 700) % 3 == 0 ? 4.0f : 0.9f;
            float l = level * (2.0f * random.nextFloat() - 1.0f),
                  r = level * (2.0f * random.nextFloat() - 1.0f);
            float refL = l, refR = r;
            limiter.processSample (l, r);
            reference.processSample (refL, refR);
            ASSERT_EQ (l, refL) << i;
            ASSERT_EQ (r, refR) << i;
        }
    }
}
// Blocks of every length, across the ring's wraps, with infinite and NaN samples among them: the
// same bits as the reference taking one sample at a time.
TEST (LookaheadLimiter, BlocksOfAnyLengthMatchAFullScan)
{
    const std::vector<int> lengths{1, 2, 7, 61, 62, 63, 64, 65, 127, 500, 3, 2048, 129, 1000, 13};
    for (const double rate : {4000.0, 48000.0, 96000.0, 384000.0})
    {
        SCOPED_TRACE (rate);
        LookaheadLimiter limiter;
        limiter.prepare (rate);
        ScanLimiter reference (rate);
        juce::Random random (6);
        int at = 0;

        for (int round = 0; round < 6; ++round)
            for (const int n : lengths)
            {
                std::vector<float> left ((size_t) n), right ((size_t) n);
                for (size_t i = 0; i < left.size(); ++i, ++at)
                {
                    const float level = (at / 900) % 3 == 0 ? 4.0f : 0.9f;
                    left[i] = level * (2.0f * random.nextFloat() - 1.0f);
                    right[i] = level * (2.0f * random.nextFloat() - 1.0f);
                    if (at % 4999 == 0)
                        right[i] = at % 2 == 0 ? std::numeric_limits<float>::infinity()
                                               : std::numeric_limits<float>::quiet_NaN();
                }
                auto expectedLeft = left, expectedRight = right;
                limiter.process (left.data(), right.data(), n);
                for (size_t i = 0; i < left.size(); ++i)
                    reference.processSample (expectedLeft[i], expectedRight[i]);

                ASSERT_EQ (std::memcmp (left.data(), expectedLeft.data(), left.size() * sizeof (float)), 0)
                    << "block ending at " << at;
                ASSERT_EQ (std::memcmp (right.data(), expectedRight.data(), right.size() * sizeof (float)), 0)
                    << "block ending at " << at;
            }
    }
}
// Quiet stretches long enough for the gain to settle (at 1 first, then just below 1 after a
// reduction, where the release no longer moves it), broken by bursts over the threshold, single
// peaks at the edge of a block and a NaN: the same bits as the reference, in blocks of any length.
TEST (LookaheadLimiter, SettledGainThenPeaksMatchAFullScan)
{
    const std::vector<int> lengths{512, 1, 7, 64, 2048, 13, 300};
    for (const double rate : {4000.0, 48000.0})
    {
        SCOPED_TRACE (rate);
        LookaheadLimiter limiter;
        limiter.prepare (rate);
        ScanLimiter reference (rate);
        juce::Random random (7);
        bool settledBelowOne = false;
        const int period = 3 * (int) rate; // a burst every three seconds
        int at = 0;
        for (int round = 0; round < 60; ++round)
            for (const int n : lengths)
            {
                std::vector<float> left ((size_t) n), right ((size_t) n);
                for (size_t i = 0; i < left.size(); ++i, ++at)
                {
                    const int phase = at % period;
                    const float level = phase < 200 ? 3.0f : 0.8f;
                    left[i] = level * (2.0f * random.nextFloat() - 1.0f);
                    right[i] = level * (2.0f * random.nextFloat() - 1.0f);
                    if (phase == period * 5 / 8)
                        right[i] = std::numeric_limits<float>::quiet_NaN();
                    const int singles = period * 3 / 4;
                    if (phase == singles ||
                        (phase > singles && i + 1 == left.size() && phase < singles + 1000))
                        left[i] = -0.9f; // one sample just over the threshold, often a block's last
                }
                auto expectedLeft = left, expectedRight = right;
                const float gainBefore = limiter.getEnvelope();
                limiter.process (left.data(), right.data(), n);
                for (size_t i = 0; i < left.size(); ++i)
                    reference.processSample (expectedLeft[i], expectedRight[i]);
                settledBelowOne =
                    settledBelowOne || (n > 100 && gainBefore < 1.0f && limiter.getEnvelope() == gainBefore);

                ASSERT_EQ (std::memcmp (left.data(), expectedLeft.data(), left.size() * sizeof (float)), 0)
                    << "block ending at " << at;
                ASSERT_EQ (std::memcmp (right.data(), expectedRight.data(), right.size() * sizeof (float)), 0)
                    << "block ending at " << at;
            }
        EXPECT_TRUE (settledBelowOne);
    }
}

// A limiter that was never prepared has no rings to write: it leaves blocks and samples as they
// are.
TEST (LookaheadLimiter, NeverPreparedLeavesSamplesAlone)
{
    LookaheadLimiter limiter;
    std::vector<float> left{0.5f, -2.0f, 0.25f}, right{1.5f, 0.0f, -0.75f};
    const auto expectedLeft = left, expectedRight = right;
    limiter.process (left.data(), right.data(), (int) left.size());
    float l = 3.0f, r = -3.0f;
    limiter.processSample (l, r);

    EXPECT_EQ (left, expectedLeft);
    EXPECT_EQ (right, expectedRight);
    EXPECT_EQ (l, 3.0f);
    EXPECT_EQ (r, -3.0f);
    EXPECT_FALSE (limiter.isClear());
}
} // namespace
