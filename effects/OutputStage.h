#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

/** Magnitude up to which the safety clip leaves a sample unchanged. */
constexpr float softClipKnee = 0.89f;

/** The safety clip: unchanged up to 0.89, then a tanh knee that approaches but never exceeds 1.0. */
inline float softClip (float sample) noexcept
{
    constexpr float knee = softClipKnee;
    constexpr float range = 1.0f - knee; // 0.110000014 in single precision
    const float magnitude = std::abs (sample);

    if (magnitude <= knee)
        return sample;

    return std::copysign (knee + range * std::tanh ((magnitude - knee) / range), sample);
}

/** Look-ahead peak limiter with a linked stereo gain: the signal is delayed by the window length L
    while the gain envelope moves towards the smallest gain needed anywhere in the window. */
class LookaheadLimiter
{
public:
    static constexpr float threshold = 0.84f;

    /** The window length for a sample rate (Hz): 1.3 ms rounded, at least 8 samples. */
    static int lookaheadForRate (double sampleRate) noexcept;

    /** Sizes the rings for the rate (Hz), sets the coefficients and resets. */
    void prepare (double sampleRate);

    /** Empties the delay rings, fills the gain window with 1 and sets the envelope to 1. */
    void reset() noexcept;

    /** The window length L in samples, which is also the delay of the signal. */
    int getLookahead() const noexcept { return lookahead; }

    /** The gain currently applied (0..1]. */
    float getEnvelope() const noexcept { return envelope; }

    /** Limits numSamples stereo samples in place: each output is the input from L samples ago
        times the gain envelope, which heads for the smallest gain needed within the window. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** True when the delay rings hold only +0, the gain window asks for no reduction and the
        envelope no longer moves: silence then comes out as +0 and leaves everything but the ring
        position as it is. */
    bool isClear() const noexcept;

    /** Moves the ring position over numSamples of silence; only valid while isClear(). */
    void advanceSilently (int numSamples) noexcept
    {
        writeIndex = (int) (((long long) writeIndex + numSamples) % lookahead);
    }

    /** One stereo sample through the limiter, in place: the values process gives, without its
        set-up for a block. */
    void processSample (float& left, float& right) noexcept;

private:
    int lookahead = 0;
    std::vector<float> delayLeft, delayRight, gainWindow;
    // Minima of the window's entries from each index to the end, taken when the window last
    // wrapped; with the running minimum of the entries written since, they give the whole window's
    // minimum in constant time (the same value a scan of all L entries gives).
    std::vector<float> suffixMinimum;
    float prefixMinimum = 1.0f;
    int writeIndex = 0;
    float envelope = 1.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
};

/** The last stage: smoothed output level, non-finite guard, look-ahead limiter and safety clip.
    It reports what the meter needs; the caller publishes it with the output to the display taps. */
class OutputStage
{
public:
    struct Settings
    {
        float levelDb = 0.0f;
    };

    /** What processing a block found. */
    struct Report
    {
        /** The largest absolute sample of either channel in the output. */
        float peak = 0.0f;
        /** True when a non-finite sample was met (it has been replaced by silence). */
        bool nonFinite = false;

        /** This report and a later one, as one report of both blocks. */
        Report mergedWith (const Report& later) const noexcept
        {
            return {juce::jmax (peak, later.peak), nonFinite || later.nonFinite};
        }
    };

    /** Prepares for the rate of the processing spec; the gain jumps to the current level setting,
        without a ramp. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Restarts the limiter and lets the gain jump to the level setting. */
    void reset() noexcept;

    /** The level for the next blocks; the gain ramps to it over 50 ms. */
    void setSettings (const Settings& settings) noexcept;

    /** Processes the first two channels of the block in place (a block with fewer is left as it
        is). */
    Report process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** The signal's delay, which the processor reports as its latency, in samples. */
    int getLatencySamples() const noexcept { return limiter.getLookahead(); }

    const LookaheadLimiter& getLimiter() const noexcept { return limiter; }

    /** True when the gain is steady and the limiter clear: silence then stays +0 through the
        gain, the guard and the limiter, and the clip leaves it alone. */
    bool isClear() const noexcept { return ! outputGain.isSmoothing() && limiter.isClear(); }

    /** What processing numSamples of silence does while isClear(): the limiter's ring position
        moves on. The report of such a block is a peak of 0 and no non-finite sample. */
    void advanceSilently (int numSamples) noexcept { limiter.advanceSilently (numSamples); }

private:
    float levelGain = 1.0f;
    juce::SmoothedValue<float> outputGain{1.0f};
    LookaheadLimiter limiter;
};
