#pragma once

// Loads the built VST3 bundle through JUCE's VST3 hosting, as a host would.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace HostFixture
{
/** The built bundle, "Orvane FM.vst3". */
juce::File bundle();

/** The binary inside the bundle that a Linux host loads. */
juce::File moduleBinary();

/** The one plug-in type the bundle describes (the scan is done once per run). */
const juce::PluginDescription& description();

/** A fresh instance created from the bundle, prepared at the given rate and block size. */
std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512);

/** The instance's parameters that a host may automate (the wrapper's hidden MIDI-controller
    parameters left out), in host order. */
juce::Array<juce::AudioProcessorParameter*> automatableParameters (juce::AudioPluginInstance& instance);
} // namespace HostFixture
