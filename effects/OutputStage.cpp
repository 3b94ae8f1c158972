#include "effects/OutputStage.h"

#include "effects/EffectMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The limiter's gains of a piece without a reduction are worked out this many at a time.
constexpr int gainChunk = 64;

float gainForDb (float levelDb) noexcept
{
    return levelDb > -100.0f ? juce::Decibels::decibelsToGain (levelDb) : 0.0f;
}
} // namespace

int LookaheadLimiter::lookaheadForRate (double sampleRate) noexcept
{
    return juce::jmax (8, (int) std::lround (0.0013 * sampleRate));
}

void LookaheadLimiter::prepare (double sampleRate)
{
    lookahead = lookaheadForRate (sampleRate);
    delayLeft.resize ((size_t) lookahead);
    delayRight.resize ((size_t) lookahead);
    gainWindow.resize ((size_t) lookahead);
    suffixMinimum.resize ((size_t) lookahead + 1);

    // The attack covers 99 % of a step within the window; the release has a 150 ms time constant.
    attackCoefficient = 1.0f - std::exp (-4.6f / (float) lookahead);
    releaseCoefficient = 1.0f - std::exp (-1.0f / (0.15f * (float) sampleRate));
    reset();
}

void LookaheadLimiter::reset() noexcept
{
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
    std::fill (gainWindow.begin(), gainWindow.end(), 1.0f);
    std::fill (suffixMinimum.begin(), suffixMinimum.end(), 1.0f);
    prefixMinimum = 1.0f;
    writeIndex = 0;
    envelope = 1.0f;
}

bool LookaheadLimiter::isClear() const noexcept
{
    if (lookahead == 0 || prefixMinimum != 1.0f ||
        envelope + releaseCoefficient * (1.0f - envelope) != envelope)
        return false;

    const auto allOnes = [] (const std::vector<float>& values)
    { return std::all_of (values.begin(), values.end(), [] (float v) { return v == 1.0f; }); };

    return allOnes (gainWindow) && allOnes (suffixMinimum) &&
           EffectMath::allZeroBits (delayLeft.data(), lookahead) &&
           EffectMath::allZeroBits (delayRight.data(), lookahead);
}

void LookaheadLimiter::process (float* left, float* right, int numSamples) noexcept
{
    if (lookahead == 0)
        return; // never prepared: no rings to delay through

    float* const window = gainWindow.data();
    float* const suffix = suffixMinimum.data();
    float* const ringLeft = delayLeft.data();
    float* const ringRight = delayRight.data();
    const float attack = attackCoefficient;
    const float release = releaseCoefficient;
    int index = writeIndex;
    float prefix = prefixMinimum;
    float gain = envelope;

    // The block runs in pieces that end where the ring wraps, so that the wrap is checked once
    // per piece, not per sample.
    for (int start = 0; start < numSamples;)
    {
        const int piece = juce::jmin (lookahead - index, numSamples - start);
        float* const pieceLeft = left + start;
        float* const pieceRight = right + start;
        float* const pieceWindow = window + index;
        const float* const pieceSuffix = suffix + index + 1;
        float* const pieceRingLeft = ringLeft + index;
        float* const pieceRingRight = ringRight + index;

        // The window minimum: the running minimum of this pass through the ring (indices 0..index)
        // with the minimum of the previous pass's entries still in it (index + 1..L - 1), taken
        // at the wrap. A pass starts from its first target, which the minimum with infinity gives.
        // At the wrap the prefix minimum is the minimum of the whole window, just written. Where
        // it is 1 and the minima taken at the last wrap were 1 as well (they only rise towards the
        // end, so the first says it for all), taking them again gives 1 everywhere: left out.
        if (index == 0)
        {
            if (! (prefix >= 1.0f && suffix[1] == 1.0f))
                for (int k = lookahead - 1; k > 0; --k)
                    suffix[k] = juce::jmin (window[k], suffix[k + 1]);
            prefix = std::numeric_limits<float>::infinity();
        }

        // Without a reduction: the window asks for none (the suffix minima only rise towards the
        // end, where the last is 1) and no sample of the piece exceeds the threshold. Then every
        // target and every window minimum is 1, and the gain only recovers towards 1, or stays
        // where the release no longer moves it: the gains come first, then the piece is delayed
        // and scaled in loops without a recursion.
        int exceeds = 0;
        for (int k = 0; k < piece; ++k)
            exceeds |=
                (int) (std::abs (pieceLeft[k]) > threshold) | (int) (std::abs (pieceRight[k]) > threshold);
        if (exceeds == 0 && prefix >= 1.0f && pieceSuffix[0] == 1.0f)
        {
            const bool settled = gain <= 1.0f && gain + release * (1.0f - gain) == gain;
            for (int first = 0; first < piece; first += gainChunk)
            {
                const int n = juce::jmin (gainChunk, piece - first);
                float gains[gainChunk];
                if (settled)
                {
                    std::fill (gains, gains + n, gain);
                }
                else
                {
                    for (int k = 0; k < n; ++k)
                    {
                        gain += (gain > 1.0f ? attack : release) * (1.0f - gain);
                        gains[k] = gain;
                    }
                }
                for (int k = first; k < first + n; ++k)
                {
                    const float inLeft = pieceLeft[k];
                    const float inRight = pieceRight[k];
                    pieceWindow[k] = 1.0f;
                    pieceLeft[k] = pieceRingLeft[k] * gains[k - first];
                    pieceRight[k] = pieceRingRight[k] * gains[k - first];
                    pieceRingLeft[k] = inLeft;
                    pieceRingRight[k] = inRight;
                }
            }
            if (piece > 0)
                prefix = 1.0f;
            start += piece;
            index += piece;
            if (index == lookahead)
                index = 0;
            continue;
        }

        for (int k = 0; k < piece; ++k)
        {
            const float inLeft = pieceLeft[k];
            const float inRight = pieceRight[k];
            const float peak = juce::jmax (std::abs (inLeft), std::abs (inRight));
            const float target = peak > threshold ? threshold / peak : 1.0f;
            pieceWindow[k] = target;
            prefix = juce::jmin (prefix, target);

            const float minimum = juce::jmin (prefix, pieceSuffix[k]);
            gain += (gain > minimum ? attack : release) * (minimum - gain);

            const float delayedLeft = pieceRingLeft[k];
            const float delayedRight = pieceRingRight[k];
            pieceRingLeft[k] = inLeft;
            pieceRingRight[k] = inRight;
            pieceLeft[k] = delayedLeft * gain;
            pieceRight[k] = delayedRight * gain;
        }

        start += piece;
        index += piece;
        if (index == lookahead)
            index = 0;
    }

    writeIndex = index;
    prefixMinimum = prefix;
    envelope = gain;
}

void LookaheadLimiter::processSample (float& left, float& right) noexcept
{
    if (lookahead == 0)
        return;

    const float inLeft = left;
    const float inRight = right;
    const float peak = juce::jmax (std::abs (inLeft), std::abs (inRight));
    const float target = peak > threshold ? threshold / peak : 1.0f;
    gainWindow[(size_t) writeIndex] = target;

    if (writeIndex == 0)
    {
        for (int k = lookahead - 1; k > 0; --k)
            suffixMinimum[(size_t) k] = juce::jmin (gainWindow[(size_t) k], suffixMinimum[(size_t) k + 1]);
        prefixMinimum = target;
    }
    else
    {
        prefixMinimum = juce::jmin (prefixMinimum, target);
    }

    const float minimum = juce::jmin (prefixMinimum, suffixMinimum[(size_t) writeIndex + 1]);
    envelope += (envelope > minimum ? attackCoefficient : releaseCoefficient) * (minimum - envelope);

    left = delayLeft[(size_t) writeIndex] * envelope;
    right = delayRight[(size_t) writeIndex] * envelope;
    delayLeft[(size_t) writeIndex] = inLeft;
    delayRight[(size_t) writeIndex] = inRight;
    if (++writeIndex == lookahead)
        writeIndex = 0;
}

void OutputStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    outputGain.reset (spec.sampleRate, 0.05);
    limiter.prepare (spec.sampleRate);
    reset();
}

void OutputStage::reset() noexcept
{
    outputGain.setCurrentAndTargetValue (levelGain);
    limiter.reset();
}

void OutputStage::setSettings (const Settings& settings) noexcept
{
    levelGain = gainForDb (settings.levelDb);
    outputGain.setTargetValue (levelGain);
}

OutputStage::Report OutputStage::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (block.getNumChannels() < 2)
        return {};

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto numSamples = (int) block.getNumSamples();

    // The steps run one after the other over the block; each works sample by sample, so the
    // result is the same as taking every sample through all of them in turn.
    if (outputGain.isSmoothing())
    {
        for (int n = 0; n < numSamples; ++n)
        {
            const float gain = outputGain.getNextValue();
            left[n] *= gain;
            right[n] *= gain;
        }
    }
    else if (outputGain.getTargetValue() != 1.0f) // × 1 leaves every sample as it is, bit for bit
    {
        juce::FloatVectorOperations::multiply (left, outputGain.getTargetValue(), numSamples);
        juce::FloatVectorOperations::multiply (right, outputGain.getTargetValue(), numSamples);
    }

    const bool nonFinite = EffectMath::scrubNonFinite (left, right, numSamples);

    limiter.process (left, right, numSamples);

    // The safety clip changes only samples beyond its knee; a block without any is left as it is,
    // and its peak is then the largest magnitude of the limited signal.
    const auto rangeLeft = juce::FloatVectorOperations::findMinAndMax (left, numSamples);
    const auto rangeRight = juce::FloatVectorOperations::findMinAndMax (right, numSamples);
    float blockPeak =
        juce::jmax (-rangeLeft.getStart(), rangeLeft.getEnd(), -rangeRight.getStart(), rangeRight.getEnd());

    if (blockPeak > softClipKnee)
    {
        blockPeak = 0.0f;
        for (int n = 0; n < numSamples; ++n)
        {
            left[n] = softClip (left[n]);
            right[n] = softClip (right[n]);
            blockPeak = juce::jmax (blockPeak, std::abs (left[n]), std::abs (right[n]));
        }
    }

    return {blockPeak, nonFinite};
}
