#pragma once

#include <juce_dsp/juce_dsp.h>

/** A two-channel block over two sample pointers. An AudioBlock refers to its array of channel
    pointers, so the array lives here, next to the block. */
struct StereoBlock
{
    StereoBlock (float* left, float* right, int numSamples)
        : channels{left, right}
        , block (channels, 2, (size_t) numSamples)
    {
    }

    StereoBlock (const StereoBlock&) = delete;
    StereoBlock& operator= (const StereoBlock&) = delete;

    float* channels[2];
    juce::dsp::AudioBlock<float> block;
};
