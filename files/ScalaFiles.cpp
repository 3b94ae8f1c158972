/*
 * Turns the bytes of scale and keyboard mapping files into values, or into an error that names the
 * line at fault. Both parsers first run the whole input through checkText, then drop a byte order
 * mark and pull data lines from a LineReader, which only moves forward, so fields must be read in
 * file order. The number readers work on views into the caller's bytes, which must stay alive
 * during the parse; the parsed results own their data. Fetching the bytes is a separate step:
 * readFile gets them from BoundedFile and does not parse them.
 */
#include "files/ScalaFiles.h"
#include "files/BoundedFile.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ScalaFiles
{
namespace
{
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

struct Line
{
    int number = 0;
    std::string_view text;
};

bool isBlank (char c) noexcept { return c == ' ' || c == '\t'; }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

std::string_view trim (std::string_view text) noexcept
{
    while (! text.empty() && isBlank (text.front()))
        text.remove_prefix (1);
    while (! text.empty() && isBlank (text.back()))
        text.remove_suffix (1);
    return text;
}

/** The first word of a line, shortened for a message without cutting a UTF-8 sequence. */
std::string quoted (std::string_view text)
{
    text = trim (text);
    size_t end = 0;
    while (end < text.size() && ! isBlank (text[end]))
        ++end;
    constexpr size_t longest = 40;
    std::string shown (text.substr (0, std::min (end, longest)));
    if (end > longest)
    {
        // The cut at 40 bytes may fall inside a character, so trailing continuation bytes go first
        // and then their lead byte. With 39 letters before a two-byte character, only its lead
        // byte was kept, and dropping it leaves 39. A complete multi-byte character that ends at
        // the cut is dropped too.
        while (! shown.empty() && (static_cast<unsigned char> (shown.back()) & 0xC0) == 0x80)
            shown.pop_back();
        if (! shown.empty() && static_cast<unsigned char> (shown.back()) >= 0xC0)
            shown.pop_back();
        shown += "...";
    }
    return "\"" + shown + "\"";
}

Error failure (std::string_view label, int line, const std::string& what)
{
    return {line, std::string (label) + " line " + std::to_string (line) + ": " + what};
}

/** The length of the valid UTF-8 sequence at text[i], or 0 if there is none. */
size_t utf8SequenceLength (std::string_view text, size_t i) noexcept
{
    // An index past the end reads as 0, which lies in no continuation range, so a sequence cut off
    // by the end of the text is refused without separate bounds checks.
    const auto byte = [&] (size_t k) { return k < text.size() ? static_cast<unsigned char> (text[k]) : 0u; };
    const auto continuation = [&] (size_t k, unsigned low, unsigned high)
    {
        const auto b = byte (k);
        return b >= low && b <= high;
    };
    const auto lead = byte (i);
    if (lead < 0x80)
        return 1;
    // Leads start at C2 because C0 and C1 could only begin overlong forms; a lone continuation
    // byte (80..BF) matches no branch and ends at the final return 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation (i + 1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF)
    {
        // No overlong forms (E0 needs A0..) and no surrogates (ED stops at 9F).
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = lead == 0xED ? 0x9F : 0xBF;
        return continuation (i + 1, low, high) && continuation (i + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4)
    {
        // Nothing overlong (F0 needs 90..) and nothing above U+10FFFF (F4 stops at 8F).
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation (i + 1, low, high) && continuation (i + 2, 0x80, 0xBF) &&
                       continuation (i + 3, 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    return 0;
}

/** Refuses what is not a text file: too many bytes, bytes that are not UTF-8, or control
    characters other than tab and line breaks (which no text file holds and which the XML of a
    saved state cannot carry). */
std::optional<Error> checkText (std::string_view bytes, std::string_view label)
{
    if (bytes.size() > maximumFileBytes)
        return Error{0, std::string (label) + " file: larger than 1 MB"};

    int line = 1;
    for (size_t i = 0; i < bytes.size();)
    {
        const auto c = static_cast<unsigned char> (bytes[i]);
        // A CR directly before an LF is not counted, since the LF will be; CR LF is thus one
        // break, and the numbers agree with those of LineReader.
        if (c == '\n' || (c == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            ++line;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
        {
            static constexpr char hex[] = "0123456789ABCDEF";
            return failure (label, line,
                            std::string ("control character 0x") + hex[c >> 4] + hex[c & 15] +
                                " is not text");
        }
        const auto length = utf8SequenceLength (bytes, i);
        if (length == 0)
            return failure (label, line, "not UTF-8 text");
        i += length;
    }
    return std::nullopt;
}

/** Walks the lines that carry data, split at LF, CR LF or a lone CR and numbered from 1:
    comments ("!" first) are skipped, and blank lines too once the caller says so. */
class LineReader
{
public:
    explicit LineReader (std::string_view textToRead) noexcept
        : text (textToRead)
    {
    }

    std::optional<Line> next (bool skipBlankLines) noexcept
    {
        while (position < text.size())
        {
            size_t end = position;
            while (end < text.size() && text[end] != '\n' && text[end] != '\r')
                ++end;
            // Every line takes a number, including the comments and blanks skipped below, so that
            // errors match what an editor shows. The text is a view into the input, not a copy.
            const Line line{++lineNumber, text.substr (position, end - position)};
            if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
                ++end;
            // When the last line has no break this lands one past the end, which the loop
            // condition accepts: for "a\nb" the position goes 0, 2, 4. A break at the very end
            // does not produce an extra empty line.
            position = end + 1;

            // Only a "!" in the first column makes a comment; with a space before it the line
            // counts as data.
            if (! line.text.empty() && line.text.front() == '!')
                continue;
            if (skipBlankLines && trim (line.text).empty())
                continue;
            return line;
        }
        return std::nullopt;
    }

    /** After the last line: the line where something missing was expected. */
    int endLine() const noexcept { return lineNumber + 1; }

private:
    std::string_view text;
    size_t position = 0;
    int lineNumber = 0;
};

/** Digits to an unsigned number; false if there are none or the value passes limit. */
bool readDigits (std::string_view text, size_t& i, std::uint64_t limit, std::uint64_t& value) noexcept
{
    const size_t start = i;
    value = 0;
    bool overflow = false;
    for (; i < text.size() && isDigit (text[i]); ++i)
    {
        const auto digit = static_cast<std::uint64_t> (text[i] - '0');
        // Tested before multiplying, so the value never passes limit or wraps. With limit
        // 2147483647 and value 214748364, a next digit 7 is accepted, while 8 gives (2147483647 -
        // 8) / 10 = 214748363 and sets overflow. The limit must be at least 9 or the subtraction
        // would wrap. The loop goes on after an overflow so that i still ends behind the last
        // digit.
        if (value > (limit - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    return i > start && ! overflow;
}

// Tells a malformed number from a remark: "1.2.3" and "3/2/1" are refused, whereas in "3/2 fifth"
// the text after the ratio is ignored.
bool continuesNumber (std::string_view text, size_t i) noexcept
{
    return i < text.size() && (isDigit (text[i]) || text[i] == '.' || text[i] == '/');
}

bool endsWord (std::string_view text, size_t i) noexcept { return i >= text.size() || isBlank (text[i]); }

/** A pitch line's value in cents. Anything after a complete value is a remark and ignored. */
bool readPitch (std::string_view text, double& cents, std::string& why)
{
    text = trim (text);
    const auto notAPitch = [&]
    {
        why = quoted (text) + " is not a pitch (cents have a dot, ratios are a/b)";
        return false;
    };

    size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;

    const size_t digitsStart = i;
    while (i < text.size() && isDigit (text[i]))
        ++i;
    const size_t integerEnd = i;

    // The dot alone decides between cents and ratio: "2.0" is two cents, "2" is the ratio 2/1.
    if (i < text.size() && text[i] == '.')
    {
        for (++i; i < text.size() && isDigit (text[i]);)
            ++i;
        // A span of one character is the dot by itself, which is refused; "5." and ".5" have a
        // digit and go on.
        if (i - digitsStart == 1 || continuesNumber (text, i))
            return notAPitch();
        double magnitude = 0.0;
        // The sign is left out because from_chars takes no leading plus; it is applied afterwards.
        // The range ends at the last digit, so in "100.0e3" the value is 100 and "e3" counts as a
        // remark.
        const auto [end, ec] =
            std::from_chars (text.data() + digitsStart, text.data() + i, magnitude, std::chars_format::fixed);
        if (ec != std::errc() || end != text.data() + i || ! std::isfinite (magnitude))
        {
            why = "the pitch " + quoted (text) + " is too large";
            return false;
        }
        cents = negative ? -magnitude : magnitude;
        return true;
    }

    if (integerEnd == digitsStart)
        return notAPitch();

    constexpr std::uint64_t largestTerm = 999'999'999'999'999'999ull;
    // The denominator of 1 stands for a whole number, so "2" becomes 2/1, or 1200 cents.
    std::uint64_t numerator = 0, denominator = 1;
    size_t k = digitsStart;
    // The scan above has already moved i past these digits, so they are read again through k.
    bool fits = readDigits (text, k, largestTerm, numerator);
    if (i < text.size() && text[i] == '/')
    {
        ++i;
        if (i >= text.size() || ! isDigit (text[i]))
            return notAPitch();
        // readDigits stands before fits so that it runs even when the numerator was too large. If
        // it were skipped, i would stay on the denominator's first digit and the next check would
        // report the wrong error.
        fits = readDigits (text, i, largestTerm, denominator) && fits;
    }
    if (continuesNumber (text, i))
        return notAPitch();
    // Comes before the sign and zero checks because the value of a term that overflowed means
    // nothing.
    if (! fits)
    {
        why = "the ratio " + quoted (text.substr (0, i)) + " has a term that is too large";
        return false;
    }
    // A zero term must not reach log2, whose result would be infinite.
    if (negative || numerator == 0 || denominator == 0)
    {
        why = "the ratio " + quoted (text.substr (0, i)) + " is not positive";
        return false;
    }
    // For 3/2 this is 1200 * (1.58496 - 1), about 701.955 cents. A ratio below 1, such as 1/2,
    // gives a negative pitch (-1200).
    cents = 1200.0 *
            (std::log2 (static_cast<double> (numerator)) - std::log2 (static_cast<double> (denominator)));
    return true;
}

/** A whole number that fills the line's first word. */
bool readInteger (std::string_view text, long long& value) noexcept
{
    text = trim (text);
    size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    std::uint64_t magnitude = 0;
    // The limit lets callers narrow the value to int with either sign. endsWord refuses "12.5" and
    // "12x" but lets "12 notes" through as 12.
    if (! readDigits (text, i, static_cast<std::uint64_t> (std::numeric_limits<int>::max()), magnitude) ||
        ! endsWord (text, i))
        return false;
    value = negative ? -static_cast<long long> (magnitude) : static_cast<long long> (magnitude);
    return true;
}

/** A decimal number (with or without a dot or an exponent) that fills the line's first word. */
bool readReal (std::string_view text, double& value) noexcept
{
    text = trim (text);
    // from_chars accepts a leading minus but no plus, so the plus is stepped over.
    size_t start = text.size() > 0 && text[0] == '+' ? 1 : 0;
    const auto [end, ec] = std::from_chars (text.data() + start, text.data() + text.size(), value);
    // from_chars also reads words such as "inf" and "nan", hence the test for a finite value.
    return ec == std::errc() && endsWord (text, static_cast<size_t> (end - text.data())) &&
           std::isfinite (value);
}

// Runs after checkText, which accepts the mark as a valid three-byte sequence. Left in place, it
// would hide a "!" at the start of the first line, and that comment would be taken as data.
std::string_view withoutByteOrderMark (std::string_view bytes) noexcept
{
    if (bytes.substr (0, byteOrderMark.size()) == byteOrderMark)
        bytes.remove_prefix (byteOrderMark.size());
    return bytes;
}
} // namespace

Result<Scale> parseScale (std::string_view bytes)
{
    constexpr std::string_view label = "Scale";
    Result<Scale> result;
    if (auto error = checkText (bytes, label))
    {
        result.error = *error;
        return result;
    }

    LineReader reader (withoutByteOrderMark (bytes));
    const auto fail = [&] (int line, const std::string& what)
    {
        result.error = failure (label, line, what);
        return result;
    };

    // The description may be empty, so only comments come before it.
    const auto description = reader.next (false);
    if (! description)
        return fail (reader.endLine(), "the description line is missing");

    const auto countLine = reader.next (true);
    if (! countLine)
        return fail (reader.endLine(), "the note count is missing");
    long long count = 0;
    if (! readInteger (countLine->text, count))
        return fail (countLine->number,
                     "the note count " + quoted (countLine->text) + " is not a whole number");
    if (count < 0)
        return fail (countLine->number, "the note count " + std::to_string (count) + " is negative");
    // Must come before the reserve below, so that a huge announced count is refused instead of
    // allocated.
    if (count > maximumScaleNotes)
        return fail (countLine->number,
                     std::to_string (count) + " notes, more than " + std::to_string (maximumScaleNotes));

    Scale scale;
    scale.description = std::string (trim (description->text));
    scale.pitchCents.reserve (static_cast<size_t> (count));
    // Reads exactly the announced number of pitches; lines after them are not looked at beyond the
    // text check.
    for (long long k = 0; k < count; ++k)
    {
        const auto line = reader.next (true);
        if (! line)
            return fail (reader.endLine(),
                         std::to_string (count) + " notes announced, " + std::to_string (k) + " found");
        double cents = 0.0;
        std::string why;
        if (! readPitch (line->text, cents, why))
            return fail (line->number, why);
        // Applies to ratios as well as cents: 4294967296/1 is 32 octaves, exactly 38400 cents, and
        // passes, while larger ratios are refused. The negated form would refuse a NaN too.
        if (! (std::abs (cents) <= largestPitchCents))
            return fail (line->number,
                         "the pitch " + quoted (line->text) + " is outside -38400..38400 cents");
        scale.pitchCents.push_back (cents);
    }

    result.value = std::move (scale);
    return result;
}

Result<KeyboardMapping> parseMapping (std::string_view bytes)
{
    constexpr std::string_view label = "Mapping";
    Result<KeyboardMapping> result;
    if (auto error = checkText (bytes, label))
    {
        result.error = *error;
        return result;
    }

    LineReader reader (withoutByteOrderMark (bytes));
    const auto fail = [&] (int line, const std::string& what)
    {
        result.error = failure (label, line, what);
        return result;
    };

    KeyboardMapping mapping;
    std::optional<Line> line;
    // Reads one whole-number field and leaves its line in the shared variable line, which the
    // checks after a call rely on for their line number. On false the error is already stored in
    // result, so the caller only has to return it.
    const auto readField = [&] (const char* name, long long lowest, long long highest, int& field) -> bool
    {
        line = reader.next (true);
        if (! line)
        {
            fail (reader.endLine(), std::string ("the ") + name + " is missing");
            return false;
        }
        long long value = 0;
        if (! readInteger (line->text, value))
        {
            fail (line->number,
                  std::string ("the ") + name + " " + quoted (line->text) + " is not a whole number");
            return false;
        }
        if (value < lowest || value > highest)
        {
            // With the int maximum as upper bound only the lower one can be broken, because
            // readInteger refuses anything larger; the message then says "negative" instead of
            // giving a range.
            const auto range = highest == std::numeric_limits<int>::max()
                                   ? std::string ("negative")
                                   : "outside " + std::to_string (lowest) + ".." + std::to_string (highest);
            fail (line->number, std::string ("the ") + name + " " + std::to_string (value) + " is " + range);
            return false;
        }
        field = static_cast<int> (value);
        return true;
    };

    constexpr long long anyCount = std::numeric_limits<int>::max();
    if (! readField ("map size", 0, anyCount, mapping.mapSize) ||
        ! readField ("first note", 0, 127, mapping.firstNote) ||
        ! readField ("last note", 0, 127, mapping.lastNote))
        return result;
    // Has to stay before the next readField, while line still holds the last note's line.
    if (mapping.lastNote < mapping.firstNote)
        return fail (line->number, "the last note " + std::to_string (mapping.lastNote) +
                                       " is below the first note " + std::to_string (mapping.firstNote));
    if (! readField ("middle note", 0, 127, mapping.middleNote) ||
        ! readField ("reference note", 0, 127, mapping.referenceNote))
        return result;
    // Kept for makeTuningTable, which reports a reference note that turns out to be unmapped at
    // this line.
    mapping.referenceNoteLine = line->number;

    line = reader.next (true);
    if (! line)
        return fail (reader.endLine(), "the reference frequency is missing");
    if (! readReal (line->text, mapping.referenceFrequencyHz))
        return fail (line->number, "the reference frequency " + quoted (line->text) + " is not a number");
    if (! (mapping.referenceFrequencyHz >= lowestReferenceHz &&
           mapping.referenceFrequencyHz <= highestReferenceHz))
        return fail (line->number,
                     "the reference frequency " + quoted (line->text) + " Hz is outside 1 Hz..20 kHz");

    if (! readField ("octave degree", 0, anyCount, mapping.octaveDegree))
        return result;
    mapping.octaveDegreeLine = line->number;

    // Entries left out at the end are unmapped keys; lines past mapSize entries are ignored. Blank
    // lines may end the file, but one followed by another entry would shift every later key.
    std::optional<Line> blank;
    // The map size may be as large as an int allows, so nothing is reserved for it; the lists grow
    // only with entries really present. With map size 12 and seven entries, the loop stops at the
    // end of the text with seven degrees.
    for (int k = 0; k < mapping.mapSize; ++k)
    {
        line = reader.next (false);
        if (line && trim (line->text).empty())
        {
            // Only the first blank of a run is remembered, as that is the line the error points
            // at.
            if (! blank)
                blank = line;
            // Cancels the loop's increment, so a blank line does not use up an entry.
            --k;
            continue;
        }
        // Tested before the remembered blank, which is what lets blank lines end the file.
        if (! line)
            break;
        if (blank)
            return fail (blank->number,
                         "a blank line inside the mapping entries (use x for an unmapped key)");
        const auto text = trim (line->text);
        int degree = KeyboardMapping::unmapped;
        // The word must end after the x: "x4" falls through to readInteger and is refused. The
        // trimmed text is not empty here, since blank lines were handled above.
        if ((text.front() == 'x' || text.front() == 'X') && endsWord (text, 1))
            degree = KeyboardMapping::unmapped;
        else
        {
            long long value = 0;
            if (! readInteger (text, value))
                return fail (line->number,
                             "the mapping entry " + quoted (text) + " is neither a degree nor x");
            // Without this check an entry of -1 would be stored as the very value that marks an
            // unmapped key.
            if (value < 0)
                return fail (line->number, "the degree " + std::to_string (value) + " is negative");
            degree = static_cast<int> (value);
        }
        // Both lists grow together, because makeTuningTable looks up a degree's line by the same
        // index.
        mapping.degrees.push_back (degree);
        mapping.degreeLines.push_back (line->number);
    }

    result.value = std::move (mapping);
    return result;
}

Scale standardScale()
{
    Scale scale;
    scale.description = "12 equal";
    // Starts at 1 because degree 0 is implicit; the twelfth entry, 1200 cents, is the period.
    for (int k = 1; k <= 12; ++k)
        scale.pitchCents.push_back (100.0 * k);
    return scale;
}

// The standard mapping is the member defaults of KeyboardMapping, so changing a default changes
// this mapping.
KeyboardMapping standardMapping() { return {}; }

Result<std::string> readFile (const juce::File& file, FileKind kind)
{
    Result<std::string> result;
    const std::string label = std::string (kind == FileKind::scale ? "Scale" : "Mapping") + " file \"" +
                              file.getFileName().toStdString() + "\": ";
    const auto fail = [&] (const char* what)
    {
        result.error = {0, label + what};
        return result;
    };

    const auto read = BoundedFile::read (file, maximumFileBytes);
    // Each problem returns its own error, so the code after the switch runs only when the whole
    // file was read.
    switch (read.problem)
    {
    case BoundedFile::Problem::none:
        break;
    case BoundedFile::Problem::missing:
        return fail ("not found");
    case BoundedFile::Problem::notRegular:
        return fail ("not a regular file");
    case BoundedFile::Problem::tooLarge:
    case BoundedFile::Problem::grew:
        return fail ("larger than 1 MB");
    case BoundedFile::Problem::unreadable:
        return fail ("cannot be read");
    }

    // The size is passed explicitly so that a zero byte does not cut the text short; it is
    // checkText that refuses such a byte later, with its line number.
    std::string bytes (static_cast<const char*> (read.bytes.getData()), read.bytes.getSize());
    result.value = std::move (bytes);
    return result;
}
} // namespace ScalaFiles
