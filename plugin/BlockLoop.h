#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

/** The loop of a block in runs of samples between MIDI events: before sample i is rendered, every
    MIDI event whose sample position is at most i is handled, in buffer order; events at or beyond
    the block's end are handled after the last sample. This gives sample-accurate timing without
    splitting the block.

    handleEvent (const juce::MidiMessageMetadata&) and renderRun (int begin, int end), which renders
    samples begin to end − 1, are called in order; every run has at least one sample. */
template <typename HandleEvent, typename RenderRun>
void runBlockInRuns (const juce::MidiBuffer& midi, int numSamples, HandleEvent&& handleEvent,
                     RenderRun&& renderRun)
{
    int next = 0;
    for (const auto event : midi)
    {
        const int position = std::min (event.samplePosition, numSamples);
        if (position > next)
        {
            renderRun (next, position);
            next = position;
        }
        handleEvent (event);
    }

    if (next < numSamples)
        renderRun (next, numSamples);
}

/** runBlockInRuns one sample at a time: renderSample (int i) for each sample. */
template <typename HandleEvent, typename RenderSample>
void runBlockLoop (const juce::MidiBuffer& midi, int numSamples, HandleEvent&& handleEvent,
                   RenderSample&& renderSample)
{
    runBlockInRuns (midi, numSamples, handleEvent,
                    [&renderSample] (int begin, int end)
                    {
                        for (int i = begin; i < end; ++i)
                            renderSample (i);
                    });
}
