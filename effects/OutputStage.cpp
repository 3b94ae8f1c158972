#include "effects/OutputStage.h"

#include <cmath>

namespace
{
constexpr float clipKnee = 0.89f;
constexpr float clipRange = 1.0f - clipKnee;

float gainForDb (float levelDb) noexcept
{
    return levelDb > -100.0f ? juce::Decibels::decibelsToGain (levelDb) : 0.0f;
}

void mergePeak (std::atomic<float>& peak, float blockPeak) noexcept
{
    // Merge by maximum; the editor takes the value with an exchange against 0 at any time.
    auto stored = peak.load();
    while (blockPeak > stored && ! peak.compare_exchange_weak (stored, blockPeak))
    {
    }
}
} // namespace

float softClip (float sample) noexcept
{
    const float magnitude = std::abs (sample);

    if (magnitude <= clipKnee)
        return sample;

    return std::copysign (clipKnee + clipRange * std::tanh ((magnitude - clipKnee) / clipRange), sample);
}

int LookaheadLimiter::lookaheadForRate (double sampleRate) noexcept
{
    return juce::jmax (8, (int) std::lround (0.0013 * sampleRate));
}

void LookaheadLimiter::prepare (double sampleRate)
{
    lookahead = lookaheadForRate (sampleRate);
    delayLeft.assign ((size_t) lookahead, 0.0f);
    delayRight.assign ((size_t) lookahead, 0.0f);
    gainWindow.assign ((size_t) lookahead, 1.0f);
    suffixMinimum.assign ((size_t) lookahead + 1, 1.0f);
    prefixMinimum = 1.0f;
    writeIndex = 0;
    envelope = 1.0f;

    // The attack covers 99 % of a step within the window; the release has a 150 ms time constant.
    attackCoefficient = 1.0f - std::exp (-4.6f / (float) lookahead);
    releaseCoefficient = 1.0f - std::exp (-1.0f / (0.15f * (float) sampleRate));
}

float LookaheadLimiter::windowMinimum() noexcept
{
    if (writeIndex == 0)
    {
        // The window has just wrapped: every entry after index 0 is from the previous pass.
        for (int k = lookahead - 1; k > 0; --k)
            suffixMinimum[(size_t) k] = juce::jmin (gainWindow[(size_t) k], suffixMinimum[(size_t) k + 1]);

        prefixMinimum = gainWindow[0];
    }
    else
    {
        prefixMinimum = juce::jmin (prefixMinimum, gainWindow[(size_t) writeIndex]);
    }

    return juce::jmin (prefixMinimum, suffixMinimum[(size_t) writeIndex + 1]);
}

void LookaheadLimiter::processSample (float& left, float& right) noexcept
{
    const float peak = juce::jmax (std::abs (left), std::abs (right));
    gainWindow[(size_t) writeIndex] = peak > threshold ? threshold / peak : 1.0f;

    const float minimum = windowMinimum();
    const float coefficient = envelope > minimum ? attackCoefficient : releaseCoefficient;
    envelope += coefficient * (minimum - envelope);

    const float delayedLeft = delayLeft[(size_t) writeIndex];
    const float delayedRight = delayRight[(size_t) writeIndex];
    delayLeft[(size_t) writeIndex] = left;
    delayRight[(size_t) writeIndex] = right;

    if (++writeIndex == lookahead)
        writeIndex = 0;

    left = delayedLeft * envelope;
    right = delayedRight * envelope;
}

void OutputStage::prepare (double sampleRate, float levelDb)
{
    outputGain.reset (sampleRate, 0.05);
    outputGain.setCurrentAndTargetValue (gainForDb (levelDb));
    limiter.prepare (sampleRate);
}

void OutputStage::setLevel (float levelDb) noexcept { outputGain.setTargetValue (gainForDb (levelDb)); }

bool OutputStage::process (float* left, float* right, int numSamples, DisplayTaps& taps) noexcept
{
    bool nonFinite = false;
    float blockPeak = 0.0f;
    int scopePos = taps.scopeWritePos.load (std::memory_order_relaxed) & (DisplayTaps::scopeSize - 1);

    for (int n = 0; n < numSamples; ++n)
    {
        const float gain = outputGain.getNextValue();
        float l = gain * left[n];
        float r = gain * right[n];

        if (! std::isfinite (l) || ! std::isfinite (r))
        {
            l = r = 0.0f;
            nonFinite = true;
        }

        limiter.processSample (l, r);
        l = softClip (l);
        r = softClip (r);

        left[n] = l;
        right[n] = r;
        blockPeak = juce::jmax (blockPeak, std::abs (l), std::abs (r));

        taps.scopeBuffer[(size_t) scopePos].store ((l + r) * 0.5f, std::memory_order_relaxed);
        scopePos = (scopePos + 1) & (DisplayTaps::scopeSize - 1);
        taps.scopeWritePos.store (scopePos, std::memory_order_relaxed);
    }

    mergePeak (taps.outputPeak, blockPeak);
    return nonFinite;
}
