#pragma once

#include "presets/FactoryBank.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Preset files under the user application-data folder and the name of the current preset.
    Message thread, except the current name, which the host's state calls also use. */
class PresetManager
{
public:
    PresetManager (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
                   const juce::String& productName, const juce::String& extension);

    juce::String getCurrentPresetName() const;
    void setCurrentPresetName (const juce::String& name);

    /** Writes the factory bank into the "Factory" folder, keeping files already current. */
    void installFactoryPresets (const std::vector<FactoryPreset>& bank);

private:
    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    juce::String productName;
    juce::String extension;

    mutable juce::CriticalSection nameLock;
    juce::String currentPresetName { "Init" };
};
