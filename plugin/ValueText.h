#pragma once

#include <juce_core/juce_core.h>

/** The value-to-text formats of the parameter set. Each takes the value in the parameter's own
    unit and returns the text the host and the editor show. */
namespace ValueText
{
juce::String percent (float v);
juce::String signedPercent (float v);
juce::String plusPercent (float v);
juce::String semitones (float v);
juce::String signedSemitones (float v);
juce::String signedInteger (float v);
juce::String integer (float v);
juce::String cents (float v);
juce::String centsOfSemitones (float v);
juce::String ratio (float v);
juce::String tilt (float v);
juce::String decibels (float v);
juce::String seconds (float v);
juce::String milliseconds (float v);
juce::String glide (float v);
juce::String frequency (float v);
juce::String rate (float v);
} // namespace ValueText
