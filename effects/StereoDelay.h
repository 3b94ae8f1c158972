#pragma once

#include "effects/DelayRing.h"
#include "parameters/ParameterChoices.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <iterator>
#include <vector>

/** Stereo or ping-pong echo with a free or tempo-synced time, feedback through a one-pole
    low-pass and a dry/wet law where 50 % gives dry and echoes both at full level. */
class StereoDelay
{
public:
    /** The delay's settings for one block, in the parameters' own units. */
    struct Settings
    {
        bool sync = true;
        DelayDivision division = DelayDivision::dottedEighth;
        float timeMs = 375.0f;
        float feedback = 0.35f;
        float toneHz = 4500.0f;
        bool pingPong = true;
        float mix = 0.0f;
        /** The block's tempo in beats per minute, for the synced lengths. */
        double tempoBpm = 120.0;
    };

    /** Lengths of the sync divisions in beats (quarter notes), indexed by the division. */
    static constexpr double divisionBeats[]{0.125, 1.0 / 6.0, 0.25, 0.375, 1.0 / 3.0, 0.5,
                                            0.75,  2.0 / 3.0, 1.0,  1.5,   2.0,       4.0};
    static_assert (std::size (divisionBeats) == (size_t) choiceCount<DelayDivision>(),
                   "one length per division");

    static constexpr double beatsOf (DelayDivision division) noexcept
    {
        return divisionBeats[(size_t) std::clamp (indexOf (division), 0, choiceCount<DelayDivision>() - 1)];
    }

    /** Sizes both rings for a little over 4 s at the rate of the processing spec and returns to
        idle. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Returns to idle: rings emptied, the glides at their targets. */
    void reset() noexcept;

    /** Once per block, before processing it: delay length from the settings and the tempo, loop
        tone, gain targets and the idle rule (a mix at 0 whose wet ramp has run out clears the
        rings). */
    void setSettings (const Settings& settings) noexcept;

    /** Processes the first two channels of the block in place; does nothing while idle or with
        fewer than two channels. Echoes that silence has let fall to about -300 dB everywhere are
        cleared to exact zeros. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** True while the rings hold live echoes. */
    bool isActive() const noexcept { return active; }

    /** The longest delay the rings must hold, plus a few samples: the delay is limited to
        getBufferSize() - 4. */
    int getBufferSize() const noexcept { return bufferSize; }

    /** The delay length the current glide is heading for, in samples. */
    float getTargetDelaySamples() const noexcept { return delaySamples.getTargetValue(); }

    /** True while idle, or when the rings and loop filters hold only +0 and no glide runs:
        silence then taps +0, writes +0 and mixes to +0. */
    bool isClear() const noexcept;

    /** What processing numSamples of silence does while isClear(): the write position moves on
        (while idle, nothing moves). */
    void advanceSilently (int numSamples) noexcept
    {
        if (active)
            writePos += (std::uint32_t) numSamples;
    }

private:
    void clear() noexcept;
    void clearTail() noexcept;
    bool wroteOnlyQuiet (std::uint32_t first, int numSamples) const noexcept;
    void processGliding (float* left, float* right, int numSamples) noexcept;
    void processSteady (float* left, float* right, int numSamples) noexcept;

    double sampleRate = 48000.0;
    int bufferSize = 0;
    DelayRing<> bufferLeft, bufferRight;
    std::uint32_t writePos = 0; // a running counter, taken modulo the rings' length
    float loopLeft = 0.0f;
    float loopRight = 0.0f;
    float toneCoefficient = 0.0f;
    float feedback = 0.0f;
    bool pingPong = true;
    bool active = false;
    // How many of the latest samples wrote +0 into both rings, up to their length: at that
    // length the rings hold nothing else.
    int silentWrites = 0;
    // The same for writes no larger than the clearing level, with the loop filters as small: at
    // the rings' length every echo left lies below that level, and the delay clears them.
    int quietWrites = 0;

    juce::SmoothedValue<float> delaySamples;
    juce::SmoothedValue<float> dryGain{1.0f};
    juce::SmoothedValue<float> wetGain{0.0f};
};
