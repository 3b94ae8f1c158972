#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The instrument's 104 parameters, in host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

namespace ParameterInfo
{
constexpr int numParameters = 104;
constexpr int numOperators = 4;
constexpr int parametersPerOperator = 13;

/** "op" + digit + suffix, e.g. operatorId (2, "Level") is "op2Level". */
juce::String operatorId (int operatorNumber, const char* suffix);

const juce::StringArray& operatorWaveChoices();
const juce::StringArray& lfoWaveChoices();
const juce::StringArray& lfoDivisionChoices();
const juce::StringArray& arpModeChoices();
const juce::StringArray& arpRateChoices();
const juce::StringArray& chorusChoices();
const juce::StringArray& delayDivisionChoices();
} // namespace ParameterInfo
