#pragma once

#include "effects/DisplayTaps.h"
#include "effects/MasterChain.h"
#include "plugin/BlockSnapshot.h"
#include "tests/effects/SilenceProtocol.h"

#include <cmath>
#include <memory>
#include <vector>

namespace EffectsTest
{
using P = ParamId;

/** Plain parameter values, a chain given its settings from them through the processor's
    conversion, and the taps it writes. */
struct ChainRig
{
    /** skipsSilence false: a chain whose stages compute every block. */
    explicit ChainRig (bool skipsSilence = true)
        : owned (skipsSilence ? std::make_shared<MasterChain>() : std::make_shared<ComputingChain>())
    {
    }

    ParameterValues values;
    std::shared_ptr<MasterChain> owned;
    MasterChain& chain = *owned;
    DisplayTaps taps;

    /** Sets a parameter to a value in its own unit, as the host would. */
    void set (ParamId id, float value) { values.set (id, value); }

    /** The chain's settings for the current values. */
    MasterChain::Settings settings() const { return makeBlockSnapshot (values, 48000.0).chain; }

    /** Every effect on and loud. */
    void everyEffectOn()
    {
        set (P::tone, 5000.0f);
        set (P::chorus, 3.0f);
        set (P::delayMix, 0.5f);
        set (P::delayFeedback, 0.95f);
        set (P::delayPingPong, 1.0f);
        set (P::reverbSize, 1.0f);
        set (P::reverbMix, 0.5f);
        set (P::output, 6.0f);
    }

    void prepare (double sampleRate, int maximumBlockSize)
    {
        chain.prepare ({sampleRate, (juce::uint32) maximumBlockSize, 2}, settings());
    }

    /** Runs the two signals through the chain in blocks of blockSize; returns whether any block
        reported a non-finite sample. */
    bool run (std::vector<float>& left, std::vector<float>& right, int blockSize, double tempo = 120.0)
    {
        bool nonFinite = false;
        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto blockSettings = settings();

        for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
        {
            const int n = (int) std::min ((size_t) blockSize, left.size() - start);
            buffer.copyFrom (0, 0, left.data() + start, n);
            buffer.copyFrom (1, 0, right.data() + start, n);
            const auto report = chain.process (buffer, n, tempo, blockSettings);
            taps.publishOutput (buffer.getReadPointer (0), buffer.getReadPointer (1), n, report.peak);
            nonFinite = report.nonFinite || nonFinite;
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, left.begin() + (long) start);
            std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + n,
                       right.begin() + (long) start);
        }

        return nonFinite;
    }
};

/** A deterministic test signal: a decaying two-partial tone with a little noise, amplitude <= 1. */
inline std::vector<float> testSignal (int numSamples, double sampleRate, double frequencyHz, int seed)
{
    std::vector<float> signal ((size_t) numSamples);
    juce::Random random (seed);

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        const double tone = 0.6 * std::sin (juce::MathConstants<double>::twoPi * frequencyHz * t) +
                            0.25 * std::sin (juce::MathConstants<double>::twoPi * 3.01 * frequencyHz * t);
        signal[(size_t) i] = (float) (tone * std::exp (-2.0 * t) + 0.1 * (random.nextFloat() - 0.5f));
    }

    return signal;
}

inline float peakOf (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    float peak = 0.0f;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

inline double energyOf (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    double sum = 0.0;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        sum += (double) x[i] * x[i];
    return sum;
}
} // namespace EffectsTest
