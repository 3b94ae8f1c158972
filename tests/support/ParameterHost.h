#pragma once

#include "plugin/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The smallest processor that owns the real parameter tree, so that an engine or effect stage
    can be tested or measured on its own. Header-only: benchmarks use it without GoogleTest. */
class ParameterHost : public juce::AudioProcessor
{
public:
    ParameterHost()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          parameters (*this, nullptr, "OrvaneFM", createParameterLayout())
    {
    }

    /** Sets a parameter to a value in its own unit, as the host would. */
    void set (const juce::String& id, float value)
    {
        auto* parameter = parameters.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    const juce::String getName() const override { return "ParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};
