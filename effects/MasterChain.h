#pragma once

#include "effects/DisplayTaps.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

/** Everything after the voice sum: DC and tone filters, chorus, delay, reverb and the output
    stage with its limiter, safety clip and display taps. Audio thread only. */
class MasterChain
{
public:
    explicit MasterChain (juce::AudioProcessorValueTreeState& parameters);

    /** Prepares every stage for the given rate, maximum block size and two channels. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** The limiter's look-ahead in samples, which is the plug-in's latency. */
    int getLatencySamples() const { return latencySamples; }

    /** Processes the first numSamples samples of the stereo buffer in place. tempo is the
        block's tempo in beats per minute. Returns true when a non-finite sample reached the
        output stage (it has been silenced; the caller stops the voices). */
    bool process (juce::AudioBuffer<float>& buffer, int numSamples, double tempo, DisplayTaps& taps);

private:
    juce::AudioProcessorValueTreeState& parameters;
    double sampleRate = 48000.0;
    int latencySamples = 0;
};
