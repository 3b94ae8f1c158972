#pragma once

// The body of the reverb's per-block work: the input diffusion and the eight-line network, as
// member templates of FdnReverb over the lane type of a kernel source (engine/LaneOps.h), so that
// every instruction set compiles them in a file of its own. Include only from
// kernels/DspKernelsBody.h.

#include "effects/FdnReverb.h"

#include <algorithm>
#include <cmath>

namespace FdnReverbNetwork
{
constexpr int numLines = FdnReverb::numLines;

constexpr float diffuserCoefficient = 0.62f;
constexpr std::array<float, numLines> inputSign{0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f};
constexpr std::array<float, numLines> leftSign{1, -1, 1, -1, 1, -1, 1, -1};
constexpr std::array<float, numLines> rightSign{1, 1, -1, -1, 1, 1, -1, -1};
constexpr float outputGain = 0.42f;
constexpr float hadamardScale = 0.35355338f; // 1 / sqrt (8): keeps the mixing matrix orthonormal

// The block runs in pieces of at most this many samples.
constexpr int maximumPiece = 128;

/** The network's per-frame steps, on the kernel's lane type: the eight lines of a sample are one
    LaneOps::Frame. */
template <typename LaneOps> struct Steps
{
    using Frame = typename LaneOps::Frame;
    using FrameOfDoubles = typename LaneOps::FrameOfDoubles;

    /** The feedback of frames first, first + 1, ... first + count - 1: the damped taps of each
        sample times the line gains, mixed by the unnormalised fast Walsh-Hadamard transform of
        size 8 (butterflies with spans 1, 2 and 4, then the scale 1 / sqrt (8) that keeps the
        mixing orthonormal), plus the diffused input, left into lines 0-3 and right into 4-7. */
    static void mix (DelayRing<numLines>& lines, std::uint32_t first, int count,
                     const float (*damped)[numLines], const float* gains, const float* left,
                     const float* right) noexcept
    {
        const Frame gain = Frame::load (gains);
        const Frame scale = Frame::both (hadamardScale);
        const Frame sign = Frame::load (inputSign.data());
        for (int k = 0; k < count; ++k)
        {
            const Frame f = (Frame::load (damped[k]) * gain)
                                .template butterflies<1>()
                                .template butterflies<2>()
                                .template butterflies<4>();
            const Frame diffused = Frame::halves (left[k], right[k]);
            (f * scale + sign * diffused).store (lines.frame (first + (std::uint32_t) k));
        }
    }

    /** The modulation (in samples) of the count samples ahead: sine and cosine of each line's LFO
        turned by its step per sample, from the values given to those after the last sample. */
    static void sweep (double* sine, double* cosine, const double* stepS, const double* stepC, float depth,
                       int count, float (*modulation)[numLines]) noexcept
    {
        const FrameOfDoubles stepSine = FrameOfDoubles::load (stepS);
        const FrameOfDoubles stepCosine = FrameOfDoubles::load (stepC);
        const Frame depths = Frame::both (depth);
        FrameOfDoubles s = FrameOfDoubles::load (sine);
        FrameOfDoubles c = FrameOfDoubles::load (cosine);
        for (int k = 0; k < count; ++k)
        {
            const FrameOfDoubles next = s * stepCosine + c * stepSine;
            c = c * stepCosine - s * stepSine;
            s = next;
            (s.toFloats() * depths).store (modulation[k]);
        }
        s.store (sine);
        c.store (cosine);
    }

    /** The left and right sums of the count samples' taps, each over the lines in order. */
    static void sum (const float (*taps)[numLines], int count, float* sumsLeft, float* sumsRight) noexcept
    {
        // Eight samples at a time: their taps transposed, so that each line's taps of the eight
        // samples are one frame, added line after line in order.
        int k = 0;
        for (; k + 8 <= count; k += 8)
        {
            Frame columns[8];
            Frame::transpose (taps + k, columns);
            Frame sumLeft = Frame::both (0.0f);
            Frame sumRight = Frame::both (0.0f);
            for (size_t j = 0; j < (size_t) numLines; ++j)
            {
                sumLeft = sumLeft + Frame::both (leftSign[j]) * columns[j];
                sumRight = sumRight + Frame::both (rightSign[j]) * columns[j];
            }
            sumLeft.store (sumsLeft + k);
            sumRight.store (sumsRight + k);
        }

        for (; k < count; ++k)
        {
            float sumLeft = 0.0f;
            float sumRight = 0.0f;
            for (size_t j = 0; j < (size_t) numLines; ++j)
            {
                sumLeft += leftSign[j] * taps[k][j];
                sumRight += rightSign[j] * taps[k][j];
            }
            sumsLeft[k] = sumLeft;
            sumsRight[k] = sumRight;
        }
    }
};
} // namespace FdnReverbNetwork

template <typename LaneOps>
void FdnReverb::diffuseInput (float* x, size_t channel, int numSamples, std::uint32_t first) noexcept
{
    using namespace FdnReverbNetwork;
    alignas (32) float run[maximumPiece + 1];
    alignas (32) float stored[maximumPiece];

    // Pre-delay: sample k is written at first + k, then read behind it. Writing a piece before
    // reading it is exact while the piece is shorter than the slack of the ring beyond the delay,
    // so that no write lands on a sample a read of the same piece still needs.
    {
        auto& ring = predelay[channel];
        const int whole = (int) predelaySamples; // truncation is floor for a delay >= 0
        const float fraction = predelaySamples - (float) whole;
        const int slack = (int) ring.getMask() - whole - 1;
        const int piece = juce::jlimit (1, maximumPiece, slack);

        for (int start = 0; start < numSamples; start += piece)
        {
            const int count = juce::jmin (piece, numSamples - start);
            const std::uint32_t index = first + (std::uint32_t) start;
            ring.write (index, x + start, count);
            const float* r = ring.run (index - (std::uint32_t) whole - 1u, count + 1, run);
            for (int k = 0; k < count; ++k)
                x[start + k] = interpolateTowardsOlder (r[k + 1], r[k], fraction);
        }
    }

    // Allpass sections: sample k reads behind the newest stored sample (first + k - 1), then
    // stores at first + k. A piece no longer than the whole delay reads only samples stored
    // before it, so the whole piece can be read first and stored afterwards.
    for (size_t section = 0; section < (size_t) numDiffusers; ++section)
    {
        auto& ring = diffuser[channel][section];
        const float delay = diffuserDelay[channel][section];
        const int whole = (int) delay;
        const float fraction = delay - (float) whole;
        const int piece = juce::jlimit (1, maximumPiece, whole);

        for (int start = 0; start < numSamples; start += piece)
        {
            const int count = juce::jmin (piece, numSamples - start);
            const std::uint32_t index = first + (std::uint32_t) start;
            const float* r = ring.run (index - (std::uint32_t) whole - 2u, count + 1, run);
            float* const y = x + start;
            for (int k = 0; k < count; ++k)
            {
                const float v = interpolateTowardsOlder (r[k + 1], r[k], fraction);
                const float u = y[k] + diffuserCoefficient * v;
                stored[k] = u;
                y[k] = v - diffuserCoefficient * u;
            }
            ring.write (index, stored, count);
        }
    }
}

template <typename LaneOps> void FdnReverb::runNetwork (float* left, float* right, int numSamples) noexcept
{
    using namespace FdnReverbNetwork;

    // The eight lines run side by side in plain loops over arrays, each step from one array in
    // memory to another: per sample over the eight lanes, or over every sample and lane of a
    // piece at once. No lane state is carried in locals from one sample to the next, which is
    // the form GCC and clang both turn into vector code.
    bool gliding = false;
    alignas (32) std::array<float, numLines> length;
    for (size_t j = 0; j < (size_t) numLines; ++j)
    {
        gliding = gliding || lineLength[j].isSmoothing();
        length[j] = lineLength[j].getTargetValue();
    }

    // sin (2π × phase) of each line's LFO by rotation: seeded from the phases here, then turned by
    // each line's phase step per sample, in double precision (within 1e-12 of the sine over any
    // block), at a fraction of the cost of eight sines per sample.
    alignas (32) double sine[numLines];
    alignas (32) double cosine[numLines];
    for (size_t j = 0; j < (size_t) numLines; ++j)
    {
        sine[j] = std::sin (juce::MathConstants<double>::twoPi * lfoPhase[j]);
        cosine[j] = std::cos (juce::MathConstants<double>::twoPi * lfoPhase[j]);
    }

    const double* const stepS = stepSine.data();
    const double* const stepC = stepCosine.data();
    const float* const gains = lineGain.data();
    const float* const lineData = lines.data();
    const std::uint32_t mask = lines.getMask();
    const std::uint32_t frameMask = (mask << 3) | 7u;
    const float undamped = 1.0f - dampCoefficient;
    const float damp = dampCoefficient;
    const float depth = modDepth;
    const float stereoWidth = width;
    std::uint32_t count = counter;

    // The block runs in pieces: first every line's tap for each sample of the piece, then the
    // damping, mixing and feedback writes, then the output. That is exact while no tap of a piece
    // reads a sample the same piece writes, which holds for pieces no longer than the shortest
    // whole delay (a glide stays between its current and target length).
    float shortest = lineLength[0].getCurrentValue();
    for (const auto& line : lineLength)
        shortest = juce::jmin (shortest, line.getCurrentValue(), line.getTargetValue());
    const int longestPiece = juce::jlimit (1, maximumPiece, (int) (shortest - modDepth) - 1);

    // Per sample k and line j at [k][j]; damped[k + 1] follows from damped[k].
    alignas (32) float modulation[maximumPiece][numLines];
    alignas (32) float lengths[maximumPiece][numLines];
    alignas (32) float taps[maximumPiece][numLines];
    alignas (32) float damped[maximumPiece + 1][numLines];
    alignas (32) float fraction[maximumPiece * numLines];
    alignas (32) float nearer[maximumPiece * numLines];
    alignas (32) float older[maximumPiece * numLines];
    alignas (32) std::uint32_t nearIndex[maximumPiece * numLines];
    alignas (32) std::uint32_t oldIndex[maximumPiece * numLines];
    std::copy (dampState.begin(), dampState.end(), damped[0]);

    // The input high-passes are recursions whose latency, not their work, sets their cost; each
    // piece's high-passes run inside the previous piece's output loop, where they overlap with it.
    // Their states live in locals for the block.
    auto highPassLeft = inputHighPass[0].getChannel (0);
    auto highPassRight = inputHighPass[1].getChannel (0);
    const auto highPass = [&highPassLeft, &highPassRight, left, right] (int n)
    {
        left[n] = highPassLeft.process (left[n]);
        right[n] = highPassRight.process (right[n]);
    };

    for (int n = 0; n < juce::jmin (longestPiece, numSamples); ++n)
        highPass (n);

    for (int start = 0; start < numSamples; start += longestPiece)
    {
        const int piece = juce::jmin (longestPiece, numSamples - start);
        const int nextStart = start + piece;
        const int nextPiece = juce::jmin (longestPiece, numSamples - nextStart);

        // Each stage before the network depends only on its own input and ring, so running them
        // one after the other over the piece gives the same values as taking every sample through
        // all of them in turn.
        diffuseInput<LaneOps> (left + start, 0, piece, count);
        diffuseInput<LaneOps> (right + start, 1, piece, count);

        Steps<LaneOps>::sweep (sine, cosine, stepS, stepC, depth, piece, modulation);
        const int reads = piece * numLines;

        for (int k = 0; k < piece; ++k)
            for (size_t j = 0; j < (size_t) numLines; ++j)
                lengths[k][j] = gliding ? lineLength[j].getNextValue() : length[j];

        // Linear reads (len + mod) behind the newest sample of each line, for every sample and
        // line of the piece in one run; line j sits at offset j of every frame of the ring.
        const float* const readLength = lengths[0];
        const float* const readModulation = modulation[0];
        float* const tap = taps[0];
        for (int i = 0; i < reads; ++i)
        {
            const float position = readLength[i] + readModulation[i];
            const int whole = (int) position; // floor for a delay >= 0
            fraction[i] = position - (float) whole;
            const std::uint32_t newest = count + (std::uint32_t) (i / numLines) - 1u;
            const std::uint32_t behind = newest - (std::uint32_t) whole;
            const auto lane = (std::uint32_t) (i % numLines);
            nearIndex[i] = ((behind & mask) << 3) + lane;
            oldIndex[i] = (nearIndex[i] - (std::uint32_t) numLines) & frameMask; // one frame older
        }

        for (int i = 0; i < reads; ++i)
        {
            nearer[i] = lineData[nearIndex[i]];
            older[i] = lineData[oldIndex[i]];
        }

        for (int i = 0; i < reads; ++i)
            tap[i] = interpolateTowardsOlder (nearer[i], older[i], fraction[i]);

        // The damping of line j at sample k follows from the one at k - 1, numLines floats back.
        float* const damping = damped[0];
        for (int i = 0; i < reads; ++i)
            damping[i + numLines] = undamped * tap[i] + damp * damping[i];

        Steps<LaneOps>::mix (lines, count, piece, damped + 1, gains, left + start, right + start);
        std::copy (damped[piece], damped[piece] + numLines, damped[0]);

        alignas (32) float sumsLeft[maximumPiece];
        alignas (32) float sumsRight[maximumPiece];
        Steps<LaneOps>::sum (taps, piece, sumsLeft, sumsRight);

        for (int k = 0; k < piece; ++k)
        {
            const float sumLeft = sumsLeft[k];
            const float sumRight = sumsRight[k];
            const float mid = 0.5f * (sumLeft + sumRight);
            const float side = 0.5f * (sumLeft - sumRight) * stereoWidth;
            const float gain = outputGain * wetLevel.getNextValue();
            left[start + k] = gain * (mid + side);
            right[start + k] = gain * (mid - side);

            if (k < nextPiece)
                highPass (nextStart + k);
        }

        count += (std::uint32_t) piece;
    }

    counter = count;
    inputHighPass[0].setState (0, highPassLeft);
    inputHighPass[1].setState (0, highPassRight);
    std::copy (damped[0], damped[0] + numLines, dampState.begin());
}
