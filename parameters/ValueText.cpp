/*
 * Turns parameter values into the texts shown to the user and reads typed texts back. The text
 * functions take a value in the parameter's own unit, and the same function serves parse() as the
 * Format that says which units may follow the number. parse() takes the number from readNumber()
 * and scales it by the matching entry of unitsOf(), so a text function and its line there must
 * agree on the unit. The result of parse() is not limited to a range; choices and switches have
 * their own parsers.
 */
#include "parameters/ValueText.h"

#include <cmath>
#include <string>

namespace ValueText
{
namespace
{
// roundToInt rounds halves to the even neighbour, which the percent texts rely on.
int roundHalfEven (double x) { return juce::roundToInt (x); }

juce::String fixed (double x, int decimals) { return juce::String (x, decimals); }

// The threshold is half of the last shown decimal, so a value that rounds to zero gets no plus:
// with 0.05, 0.04 gives "0.0" and 0.06 gives "+0.1".
juce::String withPlusAbove (float v, float threshold, const juce::String& body)
{
    return (v > threshold ? "+" : "") + body;
}
} // namespace

// Halves go to the even number: 0.125 is 12.5 and shows "12%".
juce::String percent (float v) { return juce::String (roundHalfEven (100.0 * v)) + "%"; }

juce::String signedPercent (float v)
{
    // The sign follows the rounded number, so 0.004 shows "0%" and not "+0%".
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
    // A full tilt of 1 is 12 dB, so 0.5 shows "+6.0 dB"; unitsOf() holds the inverse, 1/12.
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

// The word shown here is the one parse() reads back as 0.
juce::String glide (float v) { return v < 0.5f ? juce::String ("Off") : milliseconds (v); }

juce::String frequency (float v)
{
    if (v >= 1000.0f)
    {
        auto text = fixed (v / 1000.0, 2);
        // The text has two decimals, so trimming stops at the point and the zeros before it
        // survive: "20.00" becomes "20.", then "20".
        text = text.trimCharactersAtEnd ("0");
        if (text.endsWithChar ('.'))
            text = text.dropLastCharacters (1);
        return text + " kHz";
    }
    return juce::String (roundHalfEven (v)) + " Hz";
}

juce::String rate (float v) { return fixed (v, v < 1.0f ? 2 : 1) + " Hz"; }

namespace
{
/** A unit a value may be typed in, and what one of it is in the parameter's own unit. */
struct Unit
{
    const char* symbol = nullptr; // lower case; null for none
    double scale = 1.0;
};

struct Units
{
    Unit first, second;
};

// The units each format shows, and their neighbours of the same kind.
Units unitsOf (Format format)
{
    // Formats are told apart by comparing function pointers. Each scale turns the typed unit into
    // the parameter's own: "50 ct" for semitones is 50 × 0.01 = 0.5.
    if (format == percent || format == signedPercent || format == plusPercent)
        return {{"%", 0.01}, {}};
    if (format == semitones || format == signedSemitones)
        return {{"st", 1.0}, {"ct", 0.01}};
    if (format == cents)
        return {{"ct", 1.0}, {"st", 100.0}};
    if (format == centsOfSemitones)
        return {{"ct", 0.01}, {"st", 1.0}};
    if (format == tilt)
        return {{"db", 1.0 / 12.0}, {}};
    if (format == decibels)
        return {{"db", 1.0}, {}};
    if (format == seconds)
        return {{"s", 1.0}, {"ms", 0.001}};
    if (format == milliseconds || format == glide)
        return {{"ms", 1.0}, {"s", 1000.0}};
    if (format == frequency || format == rate)
        return {{"hz", 1.0}, {"khz", 1000.0}};
    // integer and signedInteger end here, so parse() refuses any text after their number.
    return {};
}

bool isSpace (char c) { return c == ' ' || c == '\t'; }

void skipSpaces (const std::string& s, size_t& at)
{
    while (at < s.size() && isSpace (s[at]))
        ++at;
}

/** A plain decimal number at the position: an optional sign, digits with at most one point, at
    least one digit (no exponent). Moves past it; nothing, without moving, when there is none. */
std::optional<double> readNumber (const std::string& s, size_t& at)
{
    // Works on a copy of the position, so a failed read leaves the caller's untouched.
    size_t end = at;
    bool negative = false;
    if (end < s.size() && (s[end] == '+' || s[end] == '-'))
        negative = s[end++] == '-';

    std::string digits;
    bool point = false;
    for (; end < s.size(); ++end)
    {
        const char c = s[end];
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c == '.' && ! point)
        {
            point = true;
            digits += c;
        }
        else
            break;
    }

    // A lone sign or point has no digit and is refused.
    if (digits.find_first_of ("0123456789") == std::string::npos)
        return std::nullopt;

    at = end;
    // Read without the C locale, which may want a comma; kept finite for any length of digits.
    const double magnitude = juce::jmin (juce::String (digits).getDoubleValue(), 1.0e30);
    return negative ? -magnitude : magnitude;
}
} // namespace

// Gives the value in the parameter's own unit: "1.5 kHz" with frequency becomes 1500. Nothing
// comes back without a leading number or when the rest is not a known unit.
std::optional<float> parse (Format format, const juce::String& text)
{
    const auto s = text.trim().toLowerCase().toStdString();

    if (format == glide && s == "off")
        return 0.0f;

    size_t at = 0;
    const bool ratioFormat = format == ratio;
    bool times = false;
    if (ratioFormat && at < s.size() && s[at] == 'x')
    {
        times = true;
        ++at;
        skipSpaces (s, at);
    }

    const auto number = readNumber (s, at);
    if (! number)
        return std::nullopt;

    skipSpaces (s, at);
    const auto symbol = s.substr (at);
    double value = *number;

    if (ratioFormat)
    {
        // The x may stand in front or behind, but not both: "x2x" is refused. With an x, a number
        // between 0.25 and 0.75 counts as one half; a bare "0.5" stays 0.5.
        if (symbol == "x" && ! times)
            times = true;
        else if (! symbol.empty())
            return std::nullopt;
        // The lowest ratio is shown as "x0.5" and stored as 0.
        if (times && std::abs (value - 0.5) < 0.25)
            value = 0.0;
    }
    else if (! symbol.empty())
    {
        const auto units = unitsOf (format);
        bool known = false;
        for (const auto& unit : {units.first, units.second})
            if (unit.symbol != nullptr && symbol == unit.symbol)
            {
                value *= unit.scale;
                known = true;
            }
        if (! known)
            return std::nullopt;
    }

    return (float) value;
}

// Case, spaces and tabs are ignored, so "sawup" finds "Saw Up"; the first match wins.
std::optional<int> parseChoice (const juce::StringArray& choices, const juce::String& text)
{
    const auto plain = [] (const juce::String& t) { return t.removeCharacters (" \t").toLowerCase(); };
    const auto typed = plain (text);
    if (typed.isEmpty())
        return std::nullopt;

    for (int i = 0; i < choices.size(); ++i)
        if (plain (choices[i]) == typed)
            return i;
    return std::nullopt;
}

std::optional<bool> parseSwitch (const juce::String& text)
{
    const auto s = text.trim().toLowerCase();
    if (s == "on" || s == "yes" || s == "true")
        return true;
    if (s == "off" || s == "no" || s == "false")
        return false;

    const auto plain = s.toStdString();
    size_t at = 0;
    const auto number = readNumber (plain, at);
    // The number must be the whole text, so "1 x" is refused.
    if (! number || at != plain.size())
        return std::nullopt;
    return std::abs (*number) >= 1.0; // the whole part decides
}
} // namespace ValueText
