#include "effects/StereoDelay.h"
#include "tests/effects/StereoBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

StereoDelay::Settings plain (float mix, float feedback)
{
    StereoDelay::Settings s;
    s.sync = false;
    s.timeMs = 100.0f; // 4800 samples
    s.mix = mix;
    s.feedback = feedback;
    s.pingPong = false;
    return s;
}

/** Runs the delay over the two signals in blocks of 512 with fixed settings. */
void run (StereoDelay& delay, const StereoDelay::Settings& s, std::vector<float>& left,
          std::vector<float>& right, double tempo = 120.0)
{
    for (size_t start = 0; start < left.size(); start += 512)
    {
        const int n = (int) std::min<size_t> (512, left.size() - start);
        auto settings = s;
        settings.tempoBpm = tempo;
        delay.setSettings (settings);
        delay.process (StereoBlock (left.data() + start, right.data() + start, n).block);
    }
}

/** Indices of the samples whose magnitude exceeds the threshold. */
std::vector<size_t> nonZeroAt (const std::vector<float>& x, float threshold = 1e-6f)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            at.push_back (i);
    return at;
}

struct LengthCase
{
    const char* name;
    StereoDelay::Settings settings;
    double tempo;
    size_t expectedSpacing;
};

// An impulse with feedback: echoes every d samples, from the first block on (no glide in).
TEST (StereoDelay, EchoSpacingFollowsTimeSyncAndLimits)
{
    StereoDelay::Settings defaults;
    defaults.mix = 0.5f;
    defaults.pingPong = false;
    auto unsynced = plain (0.5f, 0.5f);
    unsynced.timeMs = 2000.0f;
    auto bar = defaults;
    bar.division = DelayDivision::oneBar;
    auto tiny = plain (0.5f, 0.5f);
    tiny.timeMs = 0.001f;

    StereoDelay sizer;
    sizer.prepare ({rate, 512, 2});
    const auto longest = (size_t) (sizer.getBufferSize() - 4);

    const std::vector<LengthCase> cases{
        {"defaults: 1/8D at 120 BPM", defaults, 120.0, 18000},
        {"2000 ms unsynced", unsynced, 120.0, 96000},
        {"1 bar at 20 BPM is limited to the ring", bar, 20.0, longest},
        {"below one sample is one sample", tiny, 120.0, 1},
        {"a tempo that is not a number gives one sample", defaults, std::nan (""), 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StereoDelay delay;
        delay.prepare ({rate, 512, 2});
        auto s = c.settings;
        s.feedback = 0.5f;
        std::vector<float> left (c.expectedSpacing * 2 + 10), right (left.size());
        left[0] = 1.0f;
        run (delay, s, left, right, c.tempo);

        const auto at = nonZeroAt (left);
        ASSERT_GE (at.size(), 3u);
        EXPECT_EQ (at[0], 0u);
        EXPECT_EQ (at[1], c.expectedSpacing);
        EXPECT_EQ (at[2], 2 * c.expectedSpacing);
        EXPECT_TRUE (nonZeroAt (right).empty());
    }
}

// 0 % is the input itself, 50 % dry and echo both at full level, 100 % the echo only.
TEST (StereoDelay, MixLaw)
{
    struct MixCase
    {
        float mix, dry, echo;
    };

    for (const auto& c : {MixCase{0.0f, 1.0f, 0.0f}, MixCase{0.5f, 1.0f, 1.0f}, MixCase{1.0f, 0.0f, 1.0f}})
    {
        SCOPED_TRACE (c.mix);
        StereoDelay delay;
        delay.prepare ({rate, 512, 2});
        // Let the gain ramps settle before the impulse.
        std::vector<float> left (4800 + 4800 + 10), right (left.size());
        left[4800] = 1.0f;
        right[4800] = -0.5f;
        const auto input = left;
        run (delay, plain (c.mix, 0.0f), left, right);

        EXPECT_FLOAT_EQ (left[4800], c.dry);
        EXPECT_FLOAT_EQ (right[4800], -0.5f * c.dry);
        EXPECT_FLOAT_EQ (left[9600], c.echo);
        EXPECT_FLOAT_EQ (right[9600], -0.5f * c.echo);
        if (c.mix == 0.0f)
        {
            EXPECT_EQ (left, input);
        }
    }
}

TEST (StereoDelay, FeedbackZeroGivesExactlyOneEcho)
{
    StereoDelay delay;
    delay.prepare ({rate, 512, 2});
    std::vector<float> left (48000), right (left.size());
    left[0] = right[0] = 1.0f;
    run (delay, plain (0.5f, 0.0f), left, right);

    EXPECT_EQ (nonZeroAt (left, 0.0f), (std::vector<size_t>{0, 4800}));
    EXPECT_EQ (nonZeroAt (right, 0.0f), (std::vector<size_t>{0, 4800}));
}

// Left-only input: first echo on the left at half level (the mono sum), unfiltered; the second on
// the right, once through the loop low-pass and scaled by g; the third on the left again, g².
TEST (StereoDelay, PingPongAlternatesFromALeftOnlyInput)
{
    StereoDelay delay;
    delay.prepare ({rate, 512, 2});
    auto s = plain (1.0f, 0.5f);
    s.pingPong = true;
    s.toneHz = 3000.0f;
    const size_t d = 4800;
    std::vector<float> left (4 * d), right (left.size());
    left[0] = 1.0f;
    run (delay, s, left, right);

    const auto window = [] (const std::vector<float>& x, size_t from, size_t length)
    {
        double sum = 0.0;
        float peak = 0.0f;
        for (size_t i = from; i < from + length; ++i)
        {
            sum += x[i];
            peak = std::max (peak, std::abs (x[i]));
        }
        return std::pair<double, float>{sum, peak};
    };

    EXPECT_FLOAT_EQ (left[d], 0.5f);
    EXPECT_NEAR (window (left, d, d).first, 0.5, 1e-6);
    EXPECT_EQ (window (right, 0, 2 * d).second, 0.0f);

    const auto second = window (right, 2 * d, d);
    EXPECT_NEAR (second.first, 0.5 * 0.5, 1e-3);
    EXPECT_LT (second.second, 0.5f * 0.5f); // spread by the loop low-pass
    EXPECT_EQ (window (left, 2 * d, d).second, 0.0f);

    const auto third = window (left, 3 * d, d);
    EXPECT_NEAR (third.first, 0.5 * 0.25, 1e-3);
    EXPECT_LT (third.second, second.second * 0.5f); // darkened once more
    EXPECT_EQ (window (right, 3 * d, d).second, 0.0f);
}

TEST (StereoDelay, MixDownAndUpAgainBringsNoOldEchoes)
{
    StereoDelay delay;
    delay.prepare ({rate, 512, 2});
    std::vector<float> left (9600), right (left.size());
    left[0] = right[0] = 1.0f;
    run (delay, plain (0.5f, 0.9f), left, right);
    ASSERT_TRUE (delay.isActive());

    // 100 ms at 0 %: the wet ramp runs out and the delay goes idle, clearing its rings.
    std::vector<float> silence (4800), silenceRight (silence.size());
    run (delay, plain (0.0f, 0.9f), silence, silenceRight);
    run (delay, plain (0.0f, 0.9f), silence, silenceRight);
    EXPECT_FALSE (delay.isActive());

    std::vector<float> after (48000), afterRight (after.size());
    run (delay, plain (0.5f, 0.9f), after, afterRight);
    EXPECT_TRUE (delay.isActive());
    EXPECT_TRUE (nonZeroAt (after, 0.0f).empty());
    EXPECT_TRUE (nonZeroAt (afterRight, 0.0f).empty());
}

// An impulse 4000 samples before the time changes from 100 to 200 ms: with a jump its echo would
// come 5600 samples after the change, without a change after 800; the 150 ms glide brings it where
// the gliding length meets the elapsed time: 4800 + 4800 n / 7200 = n + 4000, n = 2400.
TEST (StereoDelay, TimeChangeGlidesOver150Ms)
{
    StereoDelay delay;
    delay.prepare ({rate, 512, 2});
    auto s = plain (1.0f, 0.0f);
    std::vector<float> before (8192), beforeRight (before.size());
    before[8192 - 4000] = 1.0f;
    run (delay, s, before, beforeRight);

    s.timeMs = 200.0f;
    std::vector<float> after (8192), afterRight (after.size());
    delay.setSettings (s);
    delay.process (StereoBlock (after.data(), afterRight.data(), (int) after.size()).block);

    const auto at = nonZeroAt (after, 1e-4f);
    ASSERT_FALSE (at.empty());
    EXPECT_NEAR ((double) at.front(), 2400.0, 5.0);
    EXPECT_NEAR ((double) at.back(), 2400.0, 5.0);
}

TEST (StereoDelay, LoopToneIsLimitedTo200HzAndTo045TimesTheRate)
{
    struct ToneCase
    {
        float outside, limit;
    };

    for (const auto& c : {ToneCase{30000.0f, (float) (0.45 * rate)}, ToneCase{20.0f, 200.0f}})
    {
        std::vector<std::vector<float>> outputs;
        for (const float toneHz : {c.outside, c.limit})
        {
            StereoDelay delay;
            delay.prepare ({rate, 512, 2});
            auto s = plain (0.5f, 0.8f);
            s.toneHz = toneHz;
            std::vector<float> left (20000), right (left.size());
            left[0] = 1.0f;
            run (delay, s, left, right);
            outputs.push_back (left);
        }
        EXPECT_EQ (outputs[0], outputs[1]);
    }
}
} // namespace

namespace
{
/** The delay's per-sample loop as written out for one sample at a time, with its own rings: the
    reference for the block-wise processing of a steady delay. Active from the first block on. */
struct ReferenceDelay
{
    int size = (int) std::ceil (4.0 * rate) + 8;
    std::vector<float> ringLeft = std::vector<float> ((size_t) size),
                       ringRight = std::vector<float> ((size_t) size);
    int writePos = 0;
    float loopLeft = 0.0f, loopRight = 0.0f;
    juce::SmoothedValue<float> delaySamples, dryGain{1.0f}, wetGain{0.0f};
    bool started = false;

    ReferenceDelay()
    {
        delaySamples.reset (rate, 0.15);
        dryGain.reset (rate, 0.05);
        wetGain.reset (rate, 0.05);
    }

    /** p = writePos - t, i = floor (p), i wrapped; ring[i] + (p - i) × (ring[i + 1] - ring[i]), with
        p - i taken as 1 - (t - floor (t)) as the delay does, so that the result is bit for bit. */
    float readBehind (const std::vector<float>& ring, float t) const
    {
        const float fraction = t - std::floor (t);
        const int i = (writePos - (int) std::ceil (t) + size) % size;
        const float frac = fraction > 0.0f ? 1.0f - fraction : 0.0f;
        return ring[(size_t) i] + frac * (ring[(size_t) ((i + 1) % size)] - ring[(size_t) i]);
    }

    /** The largest magnitude in the rings and the loop filters: all that can still come out. */
    float peakHeld() const
    {
        float peak = std::max (std::abs (loopLeft), std::abs (loopRight));
        for (const auto* ring : {&ringLeft, &ringRight})
            for (const float v : *ring)
                peak = std::max (peak, std::abs (v));
        return peak;
    }

    void process (const StereoDelay::Settings& s, float* left, float* right, int n)
    {
        const float length = juce::jmax (1.0f, (float) (s.timeMs * 0.001 * rate));
        if (! started)
            delaySamples.setCurrentAndTargetValue (length);
        started = true;
        delaySamples.setTargetValue (length);
        dryGain.setTargetValue (juce::jmin (1.0f, 2.0f * (1.0f - s.mix)));
        wetGain.setTargetValue (juce::jmin (1.0f, 2.0f * s.mix));
        const float a = (float) std::exp (-juce::MathConstants<double>::twoPi * s.toneHz / rate);
        const float g = s.feedback;

        for (int i = 0; i < n; ++i)
        {
            const float inLeft = left[i], inRight = right[i];
            const float t = delaySamples.getNextValue();
            const float tapLeft = readBehind (ringLeft, t);
            const float tapRight = readBehind (ringRight, t);
            loopLeft = (1.0f - a) * tapLeft + a * loopLeft;
            loopRight = (1.0f - a) * tapRight + a * loopRight;
            if (s.pingPong)
            {
                ringLeft[(size_t) writePos] = g * loopRight + 0.5f * (inLeft + inRight);
                ringRight[(size_t) writePos] = g * loopLeft;
            }
            else
            {
                ringLeft[(size_t) writePos] = inLeft + g * loopLeft;
                ringRight[(size_t) writePos] = inRight + g * loopRight;
            }
            writePos = writePos + 1 == size ? 0 : writePos + 1;
            const float dry = dryGain.getNextValue(), wet = wetGain.getNextValue();
            left[i] = dry * inLeft + wet * tapLeft;
            right[i] = dry * inRight + wet * tapRight;
        }
    }
};
} // namespace

// Steady and gliding delays from one sample to a ring length, both routings, blocks of 1 to 4096:
// the same samples as the loop written out per sample (also across the ring's wrap).
TEST (StereoDelay, BlockwiseProcessingMatchesThePerSampleLoop)
{
    for (const float timeMs : {0.03f, 0.05f, 0.07f, 1.0f, 3.0f, 10.0f, 100.0f, 1999.0f})
        for (const bool pingPong : {false, true})
            for (const int blockSize : {1, 100, 512, 4096})
            {
                SCOPED_TRACE (testing::Message()
                              << timeMs << " ms, ping-pong " << pingPong << ", blocks of " << blockSize);
                StereoDelay delay;
                delay.prepare ({rate, 512, 2});
                ReferenceDelay reference;
                auto s = plain (0.6f, 0.9f);
                s.timeMs = timeMs;
                s.pingPong = pingPong;
                s.toneHz = 3000.0f;
                juce::Random random (5);

                // 5 s: a steady stretch, then a longer time that glides in, then steady again.
                for (int start = 0, n = 0; start < (int) (5 * rate); start += n)
                {
                    n = blockSize;
                    if (start >= (int) (2 * rate))
                        s.timeMs = timeMs * 1.5f;
                    std::vector<float> left ((size_t) n), right ((size_t) n);
                    for (int i = 0; i < n; ++i)
                    {
                        left[(size_t) i] = random.nextFloat() - 0.5f;
                        right[(size_t) i] = 0.5f * std::sin (0.01f * (float) (start + i));
                    }
                    auto expectedLeft = left, expectedRight = right;
                    delay.setSettings (s);
                    delay.process (StereoBlock (left.data(), right.data(), n).block);
                    reference.process (s, expectedLeft.data(), expectedRight.data(), n);
                    ASSERT_EQ (left, expectedLeft) << "block at " << start;
                    ASSERT_EQ (right, expectedRight) << "block at " << start;
                }
            }
}

namespace
{
/** length samples of noise at the channels' levels, the rest silence. */
void burst (std::vector<float>& left, std::vector<float>& right, juce::Random& random, size_t length,
            float leftLevel = 1.0f, float rightLevel = 1.0f)
{
    for (size_t i = 0; i < length; ++i)
    {
        left[i] = leftLevel * (random.nextFloat() - 0.5f);
        right[i] = rightLevel * (random.nextFloat() - 0.5f);
    }
}

float peakOf (const std::vector<float>& left, const std::vector<float>& right)
{
    float peak = 0.0f;
    for (size_t i = 0; i < left.size(); ++i)
        peak = std::max ({peak, std::abs (left[i]), std::abs (right[i])});
    return peak;
}

bool allPlusZero (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::signbit (v) == false && v == 0.0f; });
}
} // namespace

// Echoes of a burst that silence lets die away: the delay gives the samples of the loop that never
// clears, bit for bit, until every echo it holds lies below 1e-15, and from then on +0; it is then
// clear, and a new burst sounds as from a fresh delay. Input that is tiny but not silence keeps
// the echoes running.
TEST (StereoDelay, EchoesAreClearedOnlyFarBelowAudibility)
{
    const juce::ScopedNoDenormals noDenormals;
    // 1e-15 and the rounding of the interpolation and the loop filter.
    const float limit = 1.1e-15f;
    struct TailCase
    {
        const char* name;
        float timeMs, feedback, toneHz, mix;
        bool pingPong;
        int blockSize;
        int burstLength;
        float leftLevel, rightLevel; // of the burst
        float trickle;               // the first sample of every block after the burst
    };
    // In plain stereo each ring holds only its own channel's echoes; short echoes in long blocks
    // leave most blocks ending between two echoes.
    const TailCase cases[]{
        {"dotted eighth at 120 BPM", 375.0f, 0.35f, 4500.0f, 0.2f, true, 512, 128, 1.0f, 1.0f, 0.0f},
        {"dotted quarter, plain, right only", 750.0f, 0.35f, 4500.0f, 0.25f, false, 4096, 16, 0.0f, 1.0f,
         0.0f},
        {"highest feedback, open loop, plain, left only", 30.0f, 0.95f, 21600.0f, 0.5f, false, 441, 110, 1.0f,
         0.0f, 0.0f},
        {"highest feedback, dark, ping-pong", 30.0f, 0.95f, 2000.0f, 1.0f, true, 1024, 256, 1.0f, 1.0f, 0.0f},
        {"a trickle of input", 30.0f, 0.5f, 4500.0f, 0.5f, true, 512, 128, 1.0f, 1.0f, 1.0e-30f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto s = plain (c.mix, c.feedback);
        s.timeMs = c.timeMs;
        s.toneHz = c.toneHz;
        s.pingPong = c.pingPong;
        const auto blockSize = (size_t) c.blockSize;
        const bool keepsRunning = c.trickle != 0.0f;

        StereoDelay delay;
        delay.prepare ({rate, (juce::uint32) c.blockSize, 2});
        ReferenceDelay reference;
        juce::Random random (11);

        const auto blockCount = (int) ((keepsRunning ? 15.0 : 60.0) * rate) / c.blockSize;
        int clearedAt = -1;
        int lastAboveLimit = -1;
        float peakAfterClearing = 0.0f;
        for (int block = 0; block < blockCount && (clearedAt < 0 || block < clearedAt + 100); ++block)
        {
            std::vector<float> left (blockSize), right (blockSize);
            if (block == 0)
                burst (left, right, random, (size_t) c.burstLength, c.leftLevel, c.rightLevel);
            else
                left[0] = c.trickle;
            auto expectedLeft = left, expectedRight = right;
            delay.setSettings (s);
            delay.process (StereoBlock (left.data(), right.data(), c.blockSize).block);
            reference.process (s, expectedLeft.data(), expectedRight.data(), c.blockSize);
            const float referencePeak = peakOf (expectedLeft, expectedRight);

            if (clearedAt < 0 && left == expectedLeft && right == expectedRight)
            {
                if (referencePeak > limit)
                    lastAboveLimit = block;
                continue;
            }

            // From where they part, the delay gives +0 of echoes that lie below the level, and at
            // that point all of the loop's echoes did.
            if (clearedAt < 0)
            {
                clearedAt = block;
                EXPECT_LE (reference.peakHeld(), limit);
            }
            peakAfterClearing = std::max (peakAfterClearing, referencePeak);
            ASSERT_TRUE (allPlusZero (left) && allPlusZero (right)) << "block " << block;
            EXPECT_TRUE (delay.isClear());
        }

        if (keepsRunning)
        {
            EXPECT_EQ (clearedAt, -1) << "cleared under input";
            EXPECT_FALSE (delay.isClear());
            continue;
        }

        ASSERT_GE (clearedAt, 0) << "the echoes were never cleared";
        EXPECT_GT (peakAfterClearing, 0.0f) << "the loop's echoes had ended by themselves";
        EXPECT_LE (peakAfterClearing, limit);
        // Within the time it takes silence to rewrite the rings, a little over 4 s.
        EXPECT_LT ((clearedAt - lastAboveLimit) * c.blockSize, (int) (6.0 * rate));

        // A fresh delay, its gain ramps settled in silence, and the cleared one play a new burst alike.
        StereoDelay fresh;
        fresh.prepare ({rate, (juce::uint32) c.blockSize, 2});
        for (int block = 0; block < (int) (0.2 * rate) / c.blockSize; ++block)
        {
            std::vector<float> left (blockSize), right (blockSize);
            fresh.setSettings (s);
            fresh.process (StereoBlock (left.data(), right.data(), c.blockSize).block);
        }
        for (int block = 0; block < 2 * (int) rate / c.blockSize; ++block)
        {
            std::vector<float> left (blockSize), right (blockSize);
            if (block == 0)
                burst (left, right, random, blockSize / 4);
            auto freshLeft = left, freshRight = right;
            delay.setSettings (s);
            delay.process (StereoBlock (left.data(), right.data(), c.blockSize).block);
            fresh.setSettings (s);
            fresh.process (StereoBlock (freshLeft.data(), freshRight.data(), c.blockSize).block);
            ASSERT_EQ (left, freshLeft) << "block " << block;
            ASSERT_EQ (right, freshRight) << "block " << block;
        }
    }
}
