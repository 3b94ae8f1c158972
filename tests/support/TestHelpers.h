#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace TestHelpers
{
/** A play head whose answer the test sets. An empty position means "no position". */
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    juce::Optional<PositionInfo> position;
};

/** Sets a parameter by ID to a value in its own unit, as the host would. */
void setParameter (juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float value);

/** The folder the test run uses in place of the user's home. */
juce::File testHome();
} // namespace TestHelpers
