#include "plugin/ValueText.h"

namespace ValueText
{
namespace
{
// roundToInt rounds halves to the even neighbour, which the percent texts rely on.
int roundHalfEven (double x) { return juce::roundToInt (x); }

juce::String fixed (double x, int decimals) { return juce::String (x, decimals); }

juce::String withPlusAbove (float v, float threshold, const juce::String& body)
{
    return (v > threshold ? "+" : "") + body;
}
} // namespace

juce::String percent (float v) { return juce::String (roundHalfEven (100.0 * v)) + "%"; }

juce::String signedPercent (float v)
{
    const auto n = roundHalfEven (100.0 * v);
    return (n >= 1 ? "+" : "") + juce::String (n) + "%";
}

juce::String plusPercent (float v) { return "+" + juce::String (roundHalfEven (100.0 * v)) + "%"; }

juce::String semitones (float v) { return juce::String (roundHalfEven (v)) + " st"; }

juce::String signedSemitones (float v)
{
    const auto n = roundHalfEven (v);
    return (n > 0 ? "+" : "") + juce::String (n) + " st";
}

juce::String signedInteger (float v)
{
    const auto n = roundHalfEven (v);
    return (n > 0 ? "+" : "") + juce::String (n);
}

juce::String integer (float v) { return juce::String (roundHalfEven (v)); }

juce::String cents (float v) { return withPlusAbove (v, 0.05f, fixed (v, 1)) + " ct"; }

juce::String centsOfSemitones (float v) { return juce::String (roundHalfEven (100.0 * v)) + " ct"; }

juce::String ratio (float v)
{
    const auto n = roundHalfEven (v);
    return n == 0 ? juce::String ("x0.5") : "x" + juce::String (n);
}

juce::String tilt (float v)
{
    const auto w = 12.0f * v;
    return withPlusAbove (w, 0.05f, fixed (w, 1)) + " dB";
}

juce::String decibels (float v) { return withPlusAbove (v, 0.05f, fixed (v, 1)) + " dB"; }

juce::String seconds (float v)
{
    if (v >= 1.0f)
        return fixed (v, 2) + " s";
    return juce::String (roundHalfEven (1000.0 * v)) + " ms";
}

juce::String milliseconds (float v)
{
    if (v >= 1000.0f)
        return fixed (v / 1000.0, 2) + " s";
    return juce::String (roundHalfEven (v)) + " ms";
}

juce::String glide (float v) { return v < 0.5f ? juce::String ("Off") : milliseconds (v); }

juce::String frequency (float v)
{
    if (v >= 1000.0f)
    {
        auto text = fixed (v / 1000.0, 2);
        text = text.trimCharactersAtEnd ("0");
        if (text.endsWithChar ('.'))
            text = text.dropLastCharacters (1);
        return text + " kHz";
    }
    return juce::String (roundHalfEven (v)) + " Hz";
}

juce::String rate (float v) { return fixed (v, v < 1.0f ? 2 : 1) + " Hz"; }
} // namespace ValueText
