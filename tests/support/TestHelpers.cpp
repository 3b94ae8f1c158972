/*
 * Sets parameters in their own unit through the notifying call, and finds the test home from the
 * HOME variable.
 */
#include "tests/support/TestHelpers.h"

namespace TestHelpers
{
void setParameter (juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float value)
{
    auto* parameter = parameters.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::File testHome() { return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})); }
} // namespace TestHelpers
