#include "effects/DualChorus.h"
#include "effects/EffectMath.h"
#include "tests/effects/SilenceProtocol.h"
#include "tests/support/ChosenKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo (int n)
        : left ((size_t) n)
        , right ((size_t) n)
    {
    }

    juce::dsp::AudioBlock<float> block()
    {
        channels[0] = left.data();
        channels[1] = right.data();
        return {channels, 2, left.size()};
    }

    float* channels[2]{};
};

constexpr auto off = ChorusMode::off, modeI = ChorusMode::one, modeII = ChorusMode::two,
               both = ChorusMode::both;

DualChorus preparedChorus (ChorusMode mode)
{
    DualChorus chorus;
    chorus.prepare ({rate, 512, 2});
    chorus.setSettings ({mode});
    return chorus;
}

// Sum of the samples within a few samples of the given delay: the echo of an impulse, spread over
// the two neighbours of the linear interpolation.
double echoAround (const std::vector<float>& x, double delayMs)
{
    const int centre = (int) std::lround (delayMs * 0.001 * rate);
    double sum = 0.0;
    for (int i = centre - 3; i <= centre + 3; ++i)
        sum += x[(size_t) i];
    return sum;
}

// Where the echo of an impulse lands and how fast that delay is moving (samples per sample): a
// growing delay stretches the echo, so its samples add up to level / (1 - slope).
struct Echo
{
    double leftMs, rightMs, leftSlope, rightSlope;
};

// Mode I starts at phase 0, where its sweep moves fastest: 1 ms × 2π × 0.51 Hz per second; mode II
// starts at the top of its sweep, where it hardly moves.
const double slopeI = 0.001 * juce::MathConstants<double>::twoPi * 0.51;

struct ChorusCase
{
    ChorusMode mode;
    float outputScale;
    float wetLevel;
    std::vector<Echo> echoes;
};

// An impulse on both channels comes out once dry (scaled) and once per mode at that mode's delay
// at the start phase: I at 5.5 ms on both sides (sin 0 = 0), II at 4.5 + 1.5 ms on the left and
// 4.5 - 1.5 ms on the right (start phase a quarter cycle, right channel in opposite phase).
TEST (DualChorus, ImpulseResponseShowsScalesDelaysAndOppositePhase)
{
    const std::vector<ChorusCase> cases{
        {modeI, 0.894427f, 0.5f, {{5.5, 5.5, slopeI, -slopeI}}},
        {modeII, 0.894427f, 0.5f, {{6.0, 3.0, 0.0, 0.0}}},
        {both, 0.942809f, 0.25f, {{5.5, 5.5, slopeI, -slopeI}, {6.0, 3.0, 0.0, 0.0}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (indexOf (c.mode));
        auto chorus = preparedChorus (c.mode);
        Stereo io (600);
        io.left[0] = io.right[0] = 1.0f;
        chorus.process (io.block());

        EXPECT_NEAR (io.left[0], c.outputScale, 1e-6f);
        EXPECT_NEAR (io.right[0], c.outputScale, 1e-6f);

        const double echoLevel = c.outputScale * c.wetLevel;
        double totalLeft = -io.left[0], totalRight = -io.right[0], expectedLeft = 0.0, expectedRight = 0.0;
        for (size_t i = 0; i < io.left.size(); ++i)
        {
            totalLeft += io.left[i];
            totalRight += io.right[i];
        }

        for (const auto& echo : c.echoes)
        {
            const double left = echoLevel / (1.0 - echo.leftSlope),
                         right = echoLevel / (1.0 - echo.rightSlope);
            EXPECT_NEAR (echoAround (io.left, echo.leftMs), left, 2.5e-4);
            EXPECT_NEAR (echoAround (io.right, echo.rightMs), right, 2.5e-4);
            expectedLeft += left;
            expectedRight += right;
        }

        EXPECT_NEAR (totalLeft, expectedLeft, 2.5e-4);
        EXPECT_NEAR (totalRight, expectedRight, 2.5e-4);
    }
}

// The sweep's sine stands in for std::sin: it has to agree far below anything audible.
TEST (EffectMath, Sin2PiAgreesWithTheLibrarySine)
{
    double worst = 0.0;
    for (int i = -40000; i <= 40000; ++i)
    {
        const float phase = (float) i * 0.0001f + 0.00003f * (float) (i % 7);
        worst = std::max (worst, std::abs ((double) EffectMath::sin2Pi (phase) -
                                           std::sin (juce::MathConstants<double>::twoPi * (double) phase)));
    }
    EXPECT_LT (worst, 1e-6);
}

TEST (DualChorus, OffAndMonoBlocksPassUntouchedAndTheLfosStandStill)
{
    for (const auto mode : {off, both})
    {
        auto chorus = preparedChorus (mode);
        std::vector<float> signal (256);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = std::sin (0.1f * (float) i);

        auto mono = signal;
        float* channel[] = {mono.data()};
        juce::dsp::AudioBlock<float> monoBlock (channel, 1, mono.size());
        chorus.process (monoBlock);
        EXPECT_EQ (mono, signal);

        if (mode == off)
        {
            Stereo io ((int) signal.size());
            io.left = io.right = signal;
            chorus.process (io.block());
            EXPECT_EQ (io.left, signal);
            EXPECT_EQ (io.right, signal);
        }

        EXPECT_EQ (chorus.getPhaseI(), 0.0f);
        EXPECT_EQ (chorus.getPhaseII(), 0.25f);
    }
}

// Ten minutes of continuous running: the phases never leave [0, 1) and the number of LFO cycles
// matches the nominal rates.
TEST (DualChorus, PhasesStayWrappedAndKeepTheirRatesOverLongRuns)
{
    auto chorus = preparedChorus (both);
    Stereo io (4800);
    const int blocks = 10 * 60 * 10;
    int wrapsI = 0, wrapsII = 0;
    float lastI = chorus.getPhaseI(), lastII = chorus.getPhaseII();

    for (int b = 0; b < blocks; ++b)
    {
        chorus.process (io.block());
        const float phaseI = chorus.getPhaseI(), phaseII = chorus.getPhaseII();
        ASSERT_TRUE (phaseI >= 0.0f && phaseI < 1.0f);
        ASSERT_TRUE (phaseII >= 0.0f && phaseII < 1.0f);
        wrapsI += phaseI < lastI ? 1 : 0;
        wrapsII += phaseII < lastII ? 1 : 0;
        lastI = phaseI;
        lastII = phaseII;
    }

    const double seconds = blocks * 4800 / rate;
    const double cyclesI = wrapsI + (double) lastI;
    const double cyclesII = wrapsII + (double) lastII - 0.25;
    EXPECT_NEAR (cyclesI / seconds, 0.51, 0.51 * 0.005);
    EXPECT_NEAR (cyclesII / seconds, 0.83, 0.83 * 0.005);
}

/** The chorus written directly on two juce::dsp::DelayLine objects, one push and one pop per
    channel and sample: the reference for the chorus's own lines. */
struct DelayLineChorus
{
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;
    Line lineI, lineII;
    double sampleRate = 48000.0;
    float phaseI = 0.0f, phaseII = 0.25f;

    void prepare (double newRate)
    {
        sampleRate = newRate;
        for (auto* line : {&lineI, &lineII})
        {
            line->prepare ({sampleRate, 512, 2});
            line->setMaximumDelayInSamples (1 + (int) std::floor (0.02 * sampleRate));
            line->reset();
        }
    }

    void process (ChorusMode mode, float* left, float* right, int n)
    {
        const bool lineIOn = mode == modeI || mode == both, lineIIOn = mode == modeII || mode == both;
        if (! lineIOn && ! lineIIOn)
            return;
        const int modesOn = (lineIOn ? 1 : 0) + (lineIIOn ? 1 : 0);
        const float wetLevel = modesOn == 1 ? 0.5f : 0.25f;
        const float outputScale = 1.0f / std::sqrt (1.0f + (float) modesOn * wetLevel * wetLevel);
        const float samplesPerMs = (float) (0.001 * sampleRate);
        const float incrementI = (float) (0.51f / sampleRate), incrementII = (float) (0.83f / sampleRate);
        const auto advance = [] (float phase, float increment)
        {
            phase += increment;
            return phase >= 1.0f ? phase - 1.0f : phase;
        };

        for (int i = 0; i < n; ++i)
        {
            const float dryLeft = left[i], dryRight = right[i];
            float wetLeft = 0.0f, wetRight = 0.0f;
            if (lineIOn)
            {
                phaseI = advance (phaseI, incrementI);
                const float sweep = EffectMath::sin2Pi (phaseI) * 1.0f;
                lineI.pushSample (0, dryLeft);
                lineI.pushSample (1, dryRight);
                wetLeft += lineI.popSample (0, (5.5f + sweep) * samplesPerMs);
                wetRight += lineI.popSample (1, (5.5f - sweep) * samplesPerMs);
            }
            if (lineIIOn)
            {
                phaseII = advance (phaseII, incrementII);
                const float sweep = EffectMath::sin2Pi (phaseII) * 1.5f;
                lineII.pushSample (0, dryLeft);
                lineII.pushSample (1, dryRight);
                wetLeft += lineII.popSample (0, (4.5f + sweep) * samplesPerMs);
                wetRight += lineII.popSample (1, (4.5f - sweep) * samplesPerMs);
            }
            left[i] = (dryLeft + wetLevel * wetLeft) * outputScale;
            right[i] = (dryRight + wetLevel * wetRight) * outputScale;
        }
    }
};

// The chorus's lines are its own rings; every mode, switched on and off between blocks of odd
// sizes at several rates, gives exactly what the same chorus on juce::dsp::DelayLine gives, with
// the loop this processor runs (AVX2 where it can) and with the plain one.
TEST (DualChorus, SameOutputAsOnJuceDelayLines)
{
    struct Segment
    {
        ChorusMode mode;
        int blockSize, blocks;
    };
    const std::vector<Segment> segments{{both, 512, 40},    {modeI, 37, 300}, {off, 100, 5},
                                        {modeII, 1000, 20}, {both, 1, 3000},  {modeI, 4096, 6},
                                        {modeII, 63, 200},  {both, 129, 150}};

    for (const bool plainOnly : {false, true})
        for (const double sampleRate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
        {
            SCOPED_TRACE (sampleRate);
            SCOPED_TRACE (plainOnly ? "plain loop" : "loop the processor runs");
            DualChorus chorus;
            {
                const ChosenKernels kernels (plainOnly ? InstructionSet::baseline : InstructionSet::avx2);
                chorus.prepare ({sampleRate, 512, 2});
            }
            DelayLineChorus reference;
            reference.prepare (sampleRate);
            juce::Random random (11);
            double t = 0.0;

            for (const auto& segment : segments)
            {
                SCOPED_TRACE (indexOf (segment.mode));
                chorus.setSettings ({segment.mode});
                for (int b = 0; b < segment.blocks; ++b)
                {
                    Stereo io (segment.blockSize);
                    for (size_t i = 0; i < io.left.size(); ++i, t += 1.0 / sampleRate)
                    {
                        io.left[i] = (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * t) +
                                     0.3f * (random.nextFloat() - 0.5f);
                        io.right[i] = random.nextFloat() - 0.5f;
                    }
                    auto expected = io;
                    chorus.process (io.block());
                    reference.process (segment.mode, expected.left.data(), expected.right.data(),
                                       segment.blockSize);
                    // The index of the first sample that differs, or the block length.
                    const auto agreeing = [] (const std::vector<float>& got, const std::vector<float>& want)
                    { return std::mismatch (got.begin(), got.end(), want.begin()).first - got.begin(); };
                    ASSERT_EQ (agreeing (io.left, expected.left), segment.blockSize);
                    ASSERT_EQ (agreeing (io.right, expected.right), segment.blockSize);
                }
                ASSERT_EQ (chorus.getPhaseI(), reference.phaseI);
                ASSERT_EQ (chorus.getPhaseII(), reference.phaseII);
            }
        }
}

TEST (DualChorus, PrepareRestartsPhasesAndEmptiesTheLines)
{
    auto chorus = preparedChorus (both);
    Stereo noise (5000);
    juce::Random random (3);
    for (size_t i = 0; i < noise.left.size(); ++i)
        noise.left[i] = noise.right[i] = random.nextFloat() - 0.5f;
    chorus.process (noise.block());

    chorus.prepare ({rate, 512, 2});
    EXPECT_EQ (chorus.getPhaseI(), 0.0f);
    EXPECT_EQ (chorus.getPhaseII(), 0.25f);

    Stereo afterPrepare (600), fresh (600);
    afterPrepare.left[0] = afterPrepare.right[0] = fresh.left[0] = fresh.right[0] = 1.0f;
    chorus.process (afterPrepare.block());
    auto reference = preparedChorus (both);
    reference.process (fresh.block());
    EXPECT_EQ (afterPrepare.left, fresh.left);
    EXPECT_EQ (afterPrepare.right, fresh.right);
}
// Silence after sound keeps the echoes of whichever lines are in use: a chorus that skips silence
// gives the same samples as one that computes every block, for each mode alone and for changes of
// mode that meet one line still holding sound and the other clear.
TEST (DualChorus, SilenceAfterSoundKeepsTheEchoesOfEveryLineInUse)
{
    const std::vector<std::vector<ChorusMode>> scripts = {
        {modeI, modeI, modeI, modeI}, // the mode for each block: a burst in the first, silence after
        {modeII, modeII, modeII, modeII}, {both, both, both, both},
        {modeII, modeI, both, both}, // line II holds the burst when I+II comes on; line I is clear
        {modeI, modeII, both, both},
    };
    constexpr int blockSize = 128; // shorter than the echoes, which reach 7 ms

    for (const auto& script : scripts)
    {
        SCOPED_TRACE (testing::Message() << indexOf (script[0]) << indexOf (script[1]) << indexOf (script[2])
                                         << indexOf (script[3]));
        std::vector<float> outputs[2][2];
        for (const bool skips : {true, false})
        {
            auto chorus = preparedChorus (script[0]);
            juce::Random random (5);
            for (size_t b = 0; b < script.size(); ++b)
            {
                chorus.setSettings ({script[b]});
                Stereo block (blockSize);
                if (b == 0)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        block.left[(size_t) i] = random.nextFloat() - 0.5f;
                        block.right[(size_t) i] = random.nextFloat() - 0.5f;
                    }
                if (skips)
                    processOrAdvance (chorus, block.block());
                else
                    chorus.process (block.block());
                auto& [left, right] = outputs[skips ? 0 : 1];
                left.insert (left.end(), block.left.begin(), block.left.end());
                right.insert (right.end(), block.right.begin(), block.right.end());
            }
        }
        EXPECT_EQ (outputs[0][0], outputs[1][0]);
        EXPECT_EQ (outputs[0][1], outputs[1][1]);
        float tail = 0.0f;
        for (size_t i = blockSize; i < outputs[0][0].size(); ++i)
            tail = std::max (tail, std::abs (outputs[0][0][i]));
        EXPECT_GT (tail, 0.01f); // the echoes ring on into the silent blocks
    }
}
} // namespace
