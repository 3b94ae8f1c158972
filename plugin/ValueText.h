#pragma once

#include <juce_core/juce_core.h>

#include <optional>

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

/** One of the formats above. */
using Format = juce::String (*) (float);

/** A typed text read back into a value in the parameter's own unit: a number with or without a
    unit the format shows ("500 ms" or "0.5 s" for seconds, "4.5kHz", "50 %", "+7 st", "x0.5",
    "-6 dB", "Off" for glide), in any case and with or without a space. A bare number is in the
    parameter's own unit ("0.5" on seconds is 500 ms). Nothing when the text is not a value of
    this format. The value is not limited to any range. */
std::optional<float> parse (Format format, const juce::String& text);

/** The index of a typed choice name, compared without regard to case or spaces. */
std::optional<int> parseChoice (const juce::StringArray& choices, const juce::String& text);

/** A typed switch: "on", "yes", "true" or "off", "no", "false" in any case, or a whole number
    (anything but 0 is on). */
std::optional<bool> parseSwitch (const juce::String& text);
} // namespace ValueText
