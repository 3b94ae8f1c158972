#include "presets/PresetManager.h"

PresetManager::PresetManager (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& params,
                              const juce::String& product, const juce::String& ext)
    : processor (p), parameters (params), productName (product), extension (ext)
{
}

juce::String PresetManager::getCurrentPresetName() const
{
    const juce::ScopedLock lock (nameLock);
    return currentPresetName;
}

void PresetManager::setCurrentPresetName (const juce::String& name)
{
    const juce::ScopedLock lock (nameLock);
    currentPresetName = name;
}

void PresetManager::installFactoryPresets (const std::vector<FactoryPreset>&) {}
