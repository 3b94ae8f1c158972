#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The per-sample loop of a block: before sample i is rendered, every MIDI event whose sample
    position is at most i is handled, in buffer order; events at or beyond the block's end are
    handled after the last sample. This gives sample-accurate timing without splitting the block.

    handleEvent (const juce::MidiMessageMetadata&) and renderSample (int i) are called in order. */
template <typename HandleEvent, typename RenderSample>
void runBlockLoop (const juce::MidiBuffer& midi, int numSamples, HandleEvent&& handleEvent, RenderSample&& renderSample)
{
    auto event = midi.cbegin();
    const auto end = midi.cend();

    for (int i = 0; i < numSamples; ++i)
    {
        for (; event != end && (*event).samplePosition <= i; ++event)
            handleEvent (*event);

        renderSample (i);
    }

    for (; event != end; ++event)
        handleEvent (*event);
}
