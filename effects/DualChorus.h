#pragma once

#include <juce_dsp/juce_dsp.h>

/** Two-mode chorus: mode I (0.51 Hz, 5.5 ± 1.0 ms) and mode II (0.83 Hz, 4.5 ± 1.5 ms), each on a
    delay line of its own, the right channel swept in opposite phase to the left. */
class DualChorus
{
public:
    /** Sizes both lines for 20 ms at the given rate, empties them and restarts both phases. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Selects the modes from the "chorus" choice index: 0 "Off", 1 "I", 2 "II", 3 "I+II". */
    void setChoice (int choiceIndex) noexcept;

    /** Choruses the first two channels of the block in place. With no mode on, or fewer than two
        channels, the block passes untouched and the lines and phases stand still. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** LFO phases in cycles, in [0, 1). */
    float getPhaseI() const noexcept { return phaseI; }
    float getPhaseII() const noexcept { return phaseII; }

private:
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

    Line lineI, lineII;
    double sampleRate = 48000.0;
    float phaseI = 0.0f;
    float phaseII = 0.25f;
    bool modeI = false;
    bool modeII = false;
};
