#pragma once

#include "files/BoundedFile.h"
#include "files/Result.h"
#include "files/ScalaFiles.h"
#include "presets/SessionElements.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>

#include <memory>

/** The one state format in its two containers: the host's binary blob and the preset file.
    Every function here may be called on any thread; none touches the live parameter tree. */
namespace StateFormat
{
/** The session's elements of a host state (SessionElements). */
inline constexpr const char* midiLearnElement = SessionElements::midiLearn;
inline constexpr const char* tuningElement = SessionElements::tuning;
inline constexpr const char* mpeElement = SessionElements::mpe;

/** Takes the session's elements out of a state tree, so that a preset file holding them (written
    by hand or by another program) cannot carry them into the live tree and from there into every
    preset saved afterwards. */
void removeSessionElements (juce::ValueTree& state);

/** The largest XML text accepted from a preset file, in bytes (a full state is about 7 kB); the
    live parameter tree is kept within it too (maximumWrittenBytes). */
constexpr size_t maximumTextBytes = BoundedFile::largestFileBytes;

/** Room in a host state for the session's elements beside the live tree: the tuning, whose two
    file texts it holds in base64 (TuningState), and the MIDI learn map (at most 128 short
    entries), with their markup. */
constexpr size_t maximumSessionBytes = 2 * ((ScalaFiles::maximumFileBytes + 2) / 3 * 4) + 64 * 1024;

/** The largest XML text accepted from a host blob: the live tree as written (within
    maximumTextBytes) and the session's elements. Every state the processor writes is within it,
    so every one loads again whole. */
constexpr size_t maximumStateBytes = maximumTextBytes + maximumSessionBytes;

/** The most character references ("&amp;", "&#10;") a text may hold. The framework's XML reader
    copies an attribute's text so far for every reference in it, so many references in one long
    attribute take time that grows with the square of its length. A tree within maximumTextBytes
    holds at most this many (each takes four bytes or more), and the session's elements none. */
constexpr size_t maximumReferences = maximumTextBytes / 4;

/** The longest preset name a state keeps, in UTF-8 bytes: twice as long as a path can be. */
constexpr size_t maximumPresetNameBytes = 8192;

/** The largest state, measured as preset-file text without its preset name, that the state reader
    lets through. It stays below maximumTextBytes by room for the longest name written as XML
    (six bytes a character at most, "&quot;"), which the writers put in the name's place, so
    everything accepted can be written and read again. */
constexpr size_t maximumWrittenBytes = maximumTextBytes - 64 * 1024;
static_assert (6 * maximumPresetNameBytes + 64 <= maximumTextBytes - maximumWrittenBytes);

/** Root properties with a meaning of their own: the host blob's current preset name, the factory
    bank version of a factory file (or of a preset saved from one), and the mark of a file that
    a user saved. */
constexpr const char* rootPresetName = "presetName";
constexpr const char* rootFactoryVersion = "factoryVersion";
constexpr const char* rootUserSaved = "userSaved";

/** The deepest element nesting accepted (a state is two levels deep). */
constexpr int maximumNestingDepth = 32;

/** True when the bytes are UTF-8 text that the XML parser can be given safely: valid UTF-8 with no
    zero byte, at most maximumTextBytes long, one root element nested at most maximumNestingDepth
    deep, matching end tags, quoted attributes, only the predefined and numeric character
    references and at most maximumReferences of them, no document type declaration and no
    processing instruction inside an element. maximumBytes is maximumStateBytes for a host blob. */
bool isSafeXmlText (const char* text, size_t numBytes, size_t maximumBytes = maximumTextBytes);

/** Reads a blob in the copyXmlToBinary layout: accepted when size > 8, the magic matches and the
    length field (signed 32 bits) is above 0; at most min (length, size - 8) bytes, up to the first
    zero byte, are parsed. nullptr when the blob is refused or the text is not safe XML of at most
    maximumStateBytes. */
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);

/** Parses the bytes of a preset file (an optional UTF-8 byte-order mark is skipped); nullptr when
    the text is not safe XML or does not parse. */
std::unique_ptr<juce::XmlElement> parsePresetText (const void* data, size_t numBytes);

/** Reads a whole regular file of at most maximumBytes (and a byte-order mark) into data;
    false when it is missing, larger than that, unreadable or not a regular file (a named pipe
    or a device is refused without waiting on it). The size is checked before reading. */
bool readPresetFile (const juce::File& file, juce::MemoryBlock& data, size_t maximumBytes = maximumTextBytes);

/** Turns a parsed document into a complete state tree of the given type, ready for
    replaceState. Invalid when the root tag differs from stateType (compared without case).
    Every parameter without a child of its "id" gets a "PARAM" child with its default; a value
    outside the parameter's range is limited to it, a value that is not a plain decimal number
    takes the default. A "presetName" longer than maximumPresetNameBytes is dropped. Unknown
    children and root attributes are kept, unless the state (without its name) would
    then be larger than maximumWrittenBytes when written: then only the parameters and the
    short known root properties are. */
juce::ValueTree makeStateTree (const juce::XmlElement& xml, const juce::Identifier& stateType,
                               const juce::Array<juce::AudioProcessorParameter*>& parameters);

/** The parameter's default in its own units (a choice as index, a switch as 0 or 1). */
float defaultValueOf (const juce::RangedAudioParameter& parameter);

/** The shortest decimal text that reads back as exactly this float. */
juce::String floatToText (float value);

/** A state tree as a preset file: the XML declaration, indented elements, attribute lines
    wrapped at 60 characters, CRLF line ends. */
juce::String toPresetFileText (const juce::ValueTree& state);

/** Writes the text as UTF-8 over the target atomically (AtomicFile::write): afterwards the target
    holds either its old bytes or all of the new ones. The result says what failed. */
Result<> writeFileAtomically (const juce::File& target, const juce::String& text);
} // namespace StateFormat
