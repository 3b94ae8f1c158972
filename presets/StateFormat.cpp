#include "presets/StateFormat.h"

#include "files/AtomicFile.h"
#include "files/BoundedFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace StateFormat
{
namespace
{
// The first four bytes of a copyXmlToBinary blob: "VC2!".
constexpr juce::uint32 blobMagic = 0x21324356;

bool isValidUtf8WithoutZero (const unsigned char* s, size_t numBytes)
{
    for (size_t i = 0; i < numBytes;)
    {
        const auto lead = s[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        juce::uint32 codePoint = 0, smallest = 0;

        if ((lead & 0xe0) == 0xc0)
            extra = 1, codePoint = lead & 0x1fu, smallest = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            extra = 2, codePoint = lead & 0x0fu, smallest = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            extra = 3, codePoint = lead & 0x07u, smallest = 0x10000;
        else
            return false;

        if (numBytes - i <= extra)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            const auto next = s[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}

/** Walks the text with the grammar of a plain XML document and refuses everything outside it.
    JUCE's parser recurses once per nesting level, expands entities from a document type
    declaration and can loop on some malformed content, so only text this walk accepts, with
    bounded nesting, no declaration and no custom entity, is handed to it. Iterative, so it
    cannot run out of stack itself. */
class XmlGate
{
public:
    XmlGate (const char* text, size_t numBytes)
        : p (text)
        , end (text + numBytes)
    {
    }

    bool accept() { return skipMisc() && element() && skipMisc() && p == end; }

private:
    struct Name
    {
        const char* start = nullptr;
        size_t length = 0;
    };

    const char* p;
    const char* const end;
    std::array<Name, maximumNestingDepth> openElements;
    int depth = 0;
    size_t references = 0;

    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool isLetter (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit (char c) { return c >= '0' && c <= '9'; }
    static bool isNameStart (char c) { return isLetter (c) || c == '_' || c == ':'; }
    static bool isNameChar (char c) { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

    static int hexValue (char c)
    {
        if (isDigit (c))
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool startsWith (const char* s) const
    {
        const auto length = std::strlen (s);
        return (size_t) (end - p) >= length && std::memcmp (p, s, length) == 0;
    }

    bool skipPast (const char* s)
    {
        const auto length = std::strlen (s);
        for (auto* q = p; (size_t) (end - q) >= length; ++q)
        {
            if (std::memcmp (q, s, length) == 0)
            {
                p = q + length;
                return true;
            }
        }
        return false;
    }

    void skipSpace()
    {
        while (p < end && isSpace (*p))
            ++p;
    }

    // Whitespace, comments and processing instructions (the XML declaration is one) outside the
    // root element.
    bool skipMisc()
    {
        for (;;)
        {
            skipSpace();
            if (startsWith ("<!--"))
            {
                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                p += 2;
                if (! skipPast ("?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    bool readName (Name& name)
    {
        if (p == end || ! isNameStart (*p))
            return false;
        name.start = p;
        while (p < end && isNameChar (*p))
            ++p;
        name.length = (size_t) (p - name.start);
        return true;
    }

    // At '&': a predefined reference, or a numeric one naming a valid character other than 0.
    bool reference()
    {
        if (++references > maximumReferences)
            return false;
        ++p;
        for (const auto* predefined : {"amp;", "lt;", "gt;", "quot;", "apos;"})
        {
            if (startsWith (predefined))
            {
                p += std::strlen (predefined);
                return true;
            }
        }

        if (p == end || *p != '#')
            return false;
        ++p;

        const bool hex = p < end && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;

        juce::uint32 codePoint = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p)
        {
            const auto digit = hex ? hexValue (*p) : (isDigit (*p) ? *p - '0' : -1);
            if (digit < 0 || ++digits > 7)
                return false;
            codePoint = codePoint * (hex ? 16u : 10u) + (juce::uint32) digit;
        }

        if (p == end || digits == 0)
            return false;
        ++p;
        return codePoint > 0 && codePoint <= 0x10ffff && ! (codePoint >= 0xd800 && codePoint <= 0xdfff);
    }

    bool attributeValue()
    {
        if (p == end || (*p != '"' && *p != '\''))
            return false;

        const auto quote = *p++;
        while (p < end && *p != quote)
        {
            if (*p == '<')
                return false;
            if (*p == '&')
            {
                if (! reference())
                    return false;
            }
            else
            {
                ++p;
            }
        }

        if (p == end)
            return false;
        ++p;
        return true;
    }

    // At '<' of a start tag; an element that is not self-closed becomes the innermost open one.
    bool startTag()
    {
        if (depth >= maximumNestingDepth)
            return false;

        ++p;
        Name name;
        if (! readName (name))
            return false;

        for (;;)
        {
            const bool spaced = p < end && isSpace (*p);
            skipSpace();

            if (startsWith ("/>"))
            {
                p += 2;
                return true;
            }
            if (startsWith (">"))
            {
                ++p;
                openElements[(size_t) depth++] = name;
                return true;
            }

            Name attribute;
            if (! spaced || ! readName (attribute))
                return false;
            skipSpace();
            if (p == end || *p != '=')
                return false;
            ++p;
            skipSpace();
            if (! attributeValue())
                return false;
        }
    }

    bool endTag()
    {
        p += 2;
        Name name;
        if (! readName (name))
            return false;

        const auto& open = openElements[(size_t) depth - 1];
        if (name.length != open.length || std::memcmp (name.start, open.start, name.length) != 0)
            return false;

        skipSpace();
        if (p == end || *p != '>')
            return false;
        ++p;
        --depth;
        return true;
    }

    bool element()
    {
        if (p == end || *p != '<' || ! startTag())
            return false;

        while (depth > 0)
        {
            if (p == end)
                return false;

            if (*p == '<')
            {
                // JUCE's parser loops for ever on a processing instruction followed by text
                // inside an element, and state files never hold one there.
                if (startsWith ("<?"))
                    return false;

                if (startsWith ("<!--"))
                {
                    p += 4;
                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    p += 9;
                    if (! skipPast ("]]>"))
                        return false;
                }
                else if (startsWith ("</"))
                {
                    if (! endTag())
                        return false;
                }
                else if (! startTag())
                {
                    return false;
                }
            }
            else if (*p == '&')
            {
                if (! reference())
                    return false;
            }
            else
            {
                ++p;
            }
        }

        return true;
    }
};

/** The number a stored "value" holds: plain decimal text (sign, digits, an optional fraction and
    exponent, white space around it, as the writer produces it) or a numeric value. Anything
    else, such as "", "abc", "0x10", "1,5", "true", "inf" or "nan", holds no number. */
std::optional<double> storedNumber (const juce::var& stored)
{
    if (! stored.isString())
    {
        if (stored.isInt() || stored.isInt64() || stored.isDouble())
            return (double) stored;
        return {};
    }

    const auto text = stored.toString().trim();
    const auto* p = text.toRawUTF8();
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    const auto digits = [&p, &isDigit]
    {
        int count = 0;
        for (; isDigit (*p); ++p)
            ++count;
        return count;
    };

    const auto* start = p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    const auto* mantissa = p;
    auto mantissaDigits = digits();
    if (*p == '.')
    {
        ++p;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0)
        return {};
    const auto* mantissaEnd = p;
    bool negativeExponent = false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        negativeExponent = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;
        if (digits() == 0)
            return {};
    }
    if (*p != 0)
        return {};

    // from_chars reads exactly this grammar (without a leading "+"), in any locale, and reports a
    // value outside the double range instead of computing with it.
    double value = 0.0;
    const auto* first = *start == '+' ? start + 1 : start;
    const auto [end, error] = std::from_chars (first, p, value);
    if (error == std::errc() && end == p)
        return value;
    if (error != std::errc::result_out_of_range)
        return {};

    // Out of range: too large (infinite, so it is limited to the range's end) or too small (zero).
    // The decimal order of the first significant digit tells which: it is far above 0 or far below.
    long long order = 0;
    if (mantissaEnd != p)
    {
        const auto* digit = mantissaEnd + 1;
        if (*digit == '+' || *digit == '-')
            ++digit;
        for (; isDigit (*digit) && order < 1000000; ++digit)
            order = order * 10 + (*digit - '0');
        if (negativeExponent)
            order = -order;
    }
    const auto* c = mantissa;
    while (*c == '0')
        ++c;
    for (; isDigit (*c); ++c)
        ++order;
    if (*c == '.')
        for (++c; *c == '0'; ++c)
            --order;
    const double magnitude = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

} // namespace

bool isSafeXmlText (const char* text, size_t numBytes, size_t maximumBytes)
{
    if (text == nullptr || numBytes == 0 || numBytes > maximumBytes)
        return false;

    if (! isValidUtf8WithoutZero (reinterpret_cast<const unsigned char*> (text), numBytes))
        return false;

    return XmlGate (text, numBytes).accept();
}

std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != blobMagic)
        return {};

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    // The framework's reader turns these bytes into a string that ends at the first zero byte.
    const auto* text = bytes + 8;
    const auto available = (size_t) juce::jmin (length, sizeInBytes - 8);
    const auto textBytes = (size_t) (std::find (text, text + available, '\0') - text);

    if (! isSafeXmlText (text, textBytes, maximumStateBytes))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}

std::unique_ptr<juce::XmlElement> parsePresetText (const void* data, size_t numBytes)
{
    if (data == nullptr)
        return {};

    const auto* text = static_cast<const char*> (data);
    if (numBytes >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        numBytes -= 3;
    }

    if (! isSafeXmlText (text, numBytes))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));
}

bool readPresetFile (const juce::File& file, juce::MemoryBlock& data, size_t maximumBytes)
{
    auto read = BoundedFile::read (file, maximumBytes + 3);
    if (! read)
        return false;
    data = std::move (read.bytes);
    return true;
}

float defaultValueOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

juce::ValueTree makeStateTree (const juce::XmlElement& xml, const juce::Identifier& stateType,
                               const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    if (! xml.getTagName().equalsIgnoreCase (stateType.toString()))
        return {};

    const auto loaded = juce::ValueTree::fromXml (xml);
    if (! loaded.isValid())
        return {};

    // The live tree keeps its own type whatever the case of the stored tag.
    juce::ValueTree state (stateType);
    state.copyPropertiesAndChildrenFrom (loaded, nullptr);

    std::map<juce::String, const juce::RangedAudioParameter*> unmatched;
    for (auto* parameter : parameters)
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            unmatched.emplace (ranged->paramID, ranged);

    std::map<juce::String, const juce::RangedAudioParameter*> byId (unmatched);

    // The parameter tree binds a parameter to the children carrying its "id", so every such child
    // gets a value the parameter can take.
    for (auto child : state)
    {
        const auto id = child.getProperty ("id").toString();
        const auto found = byId.find (id);
        if (found == byId.end())
            continue;

        const auto& parameter = *found->second;
        const auto& range = parameter.getNormalisableRange();
        const auto stored = child.getProperty ("value");
        auto value = defaultValueOf (parameter);

        if (const auto number = storedNumber (stored); number.has_value() && ! std::isnan (*number))
        {
            const auto limited = juce::jlimit ((double) range.start, (double) range.end, *number);
            const auto legal = range.snapToLegalValue ((float) limited);
            if (std::isfinite (legal))
                value = legal;
        }

        child.setProperty ("value", value, nullptr);
        unmatched.erase (id);
    }

    for (const auto& [id, parameter] : unmatched)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", defaultValueOf (*parameter), nullptr);
        state.appendChild (child, nullptr);
    }

    // The preset name has room of its own beside the rest, since the writers put the current name
    // in its place; a name longer than any the plug-in gives is dropped.
    size_t nameBytes = 0;
    if (const auto presetName = state.getProperty (rootPresetName); ! presetName.isVoid())
    {
        if ((size_t) presetName.toString().getNumBytesAsUTF8() > maximumPresetNameBytes)
        {
            state.removeProperty (rootPresetName, nullptr);
        }
        else
        {
            juce::ValueTree named (stateType);
            named.setProperty (rootPresetName, presetName, nullptr);
            nameBytes = (size_t) (toPresetFileText (named).getNumBytesAsUTF8() -
                                  toPresetFileText (juce::ValueTree (stateType)).getNumBytesAsUTF8());
        }
    }

    // Writing escapes some characters (a raw tab becomes "&#9;"), so a state near the reading
    // limit can grow past it when saved. What is accepted must be savable and readable again:
    // when it would not be, the unknown parts go and only the parameters and the short known
    // root properties stay.
    if ((size_t) toPresetFileText (state).getNumBytesAsUTF8() - nameBytes > maximumWrittenBytes)
    {
        juce::ValueTree kept (stateType);

        for (const auto* property : {rootPresetName, rootFactoryVersion, rootUserSaved})
            if (const auto stored = state.getProperty (property);
                ! stored.isVoid() && (size_t) stored.toString().getNumBytesAsUTF8() <= maximumPresetNameBytes)
                kept.setProperty (property, stored, nullptr);

        for (const auto& child : state)
            if (const auto id = child.getProperty ("id").toString(); byId.count (id) > 0)
            {
                juce::ValueTree param ("PARAM");
                param.setProperty ("id", id, nullptr);
                param.setProperty ("value", child.getProperty ("value"), nullptr);
                kept.appendChild (param, nullptr);
            }

        return kept;
    }

    return state;
}

juce::String floatToText (float value)
{
    std::array<char, 32> buffer{};
    const auto result = std::to_chars (buffer.data(), buffer.data() + buffer.size(), value);
    return juce::String (buffer.data(), (size_t) (result.ptr - buffer.data()));
}

juce::String toPresetFileText (const juce::ValueTree& state)
{
    if (const auto xml = state.createXml())
        return xml->toString();
    return {};
}

Result<> writeFileAtomically (const juce::File& target, const juce::String& text)
{
    return AtomicFile::write (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void removeSessionElements (juce::ValueTree& state)
{
    for (const auto* type : {midiLearnElement, tuningElement, mpeElement})
        for (auto child = state.getChildWithName (type); child.isValid();
             child = state.getChildWithName (type))
            state.removeChild (child, nullptr);
}

} // namespace StateFormat
