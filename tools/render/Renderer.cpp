/*
 * Turns a MIDI file or a built-in phrase into a WAV file by running it through an audio processor
 * block by block, with the command line parsing and the setup steps around that. Arguments become
 * Options, and loadMidiFile() or demoPhrase() gives a Sequence with events in seconds, in time
 * order, and a tempo map of at least one segment; render() and the play head rely on both. SysEx
 * events are rewritten in memory before the framework parses a file. Preset, tuning and MPE
 * settings are applied by separate functions that render() does not call, so they must run before
 * it to be heard.
 */
#include "tools/render/Renderer.h"

#include "files/AtomicFile.h"
#include "plugin/OrvaneFMProcessor.h"
#include "plugin/PluginIdentity.h"
#include "presets/SysexImport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace OfflineRender
{
namespace
{
// These bounds are inclusive. Their numbers are written out again in the error messages of
// parseArguments() and, except for the tail, in usage(), so a changed limit has to be changed
// there too.
constexpr double minimumSampleRate = 8000.0;
constexpr double maximumSampleRate = 384000.0;
constexpr int maximumBlockSize = 8192;
constexpr double maximumTailSeconds = 600.0;
// Faster tempos only come from broken files; they squeeze every note into an instant.
constexpr double fastestTempoBpm = 1000.0;

// Takes a whole argument as a number or gives nothing. The characters are checked first because
// getDoubleValue() reports no failure: it would read "48k" as 48 and "abc" as 0.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return {};
    const auto value = trimmed.getDoubleValue();
    // An exponent that is too large, such as "1e999", passes the character check but reads as
    // infinity.
    if (! std::isfinite (value))
        return {};
    return value;
}

// ---------------------------------------------------------------------------------------------
// SysEx events in a standard MIDI file. The file format has two: F0 <length> <bytes>, a message
// that may be sent in packets (a packet that does not end in F7 is continued by F7 <length>
// <bytes> events), and F7 <length> <bytes> on its own, an escape that sends any bytes. The
// framework's reader looks for the F7 at the end instead of taking the length, so a continued
// packet or an escape takes the events after it along. Before it reads a file, every track that
// holds such events is written again with complete messages only: packets joined into one
// message at the time of the first, escapes that hold a whole SysEx message as that message,
// and other escapes left out (the instrument acts on no SysEx and no system message).

using Bytes = std::vector<uint8_t>;

struct TrackEvent
{
    // Counted from the start of the track, not from the event before, so events can be dropped or
    // joined without moving the others; the delta times are worked out again on writing.
    juce::uint64 tick = 0;
    // While a SysEx message is still being collected this holds the bare message, F0 and its data
    // with no length. sysexEvent() puts the length in once the message is complete.
    Bytes bytes; // as written in a track, without the delta time: status, then the rest
    bool keep = true;
};

// Reads seven bits per byte, highest group first, where a set top bit means that another byte
// follows: 81 48 gives (1 << 7) | 0x48 = 200. Fails when the data ends early or a fourth byte
// still asks for more, so a value has at most 28 bits. On failure pos may already have moved, and
// the callers give the track up.
bool readVariableLength (const uint8_t* data, size_t size, size_t& pos, juce::uint32& value)
{
    value = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (pos >= size)
            return false;
        const auto byte = data[pos++];
        value = (value << 7) | (byte & 0x7f);
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

// The inverse of readVariableLength(). The groups come out lowest first, so they are stored and
// then written backwards: 200 gives the groups 48 and 01 and is written as 81 48.
void writeVariableLength (Bytes& out, juce::uint32 value)
{
    // Five groups of seven bits are enough for any 32-bit value.
    uint8_t groups[5];
    int count = 0;
    // The body has to run once even for 0, which is written as a single 00 byte.
    do
    {
        groups[count++] = (uint8_t) (value & 0x7f);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.push_back ((uint8_t) (groups[--count] | 0x80));
    out.push_back (groups[0]);
}

/** A SysEx message F0 ... F7 whose bytes in between are all data bytes, as the reader takes it. */
bool isCleanSysex (const Bytes& message)
{
    // The size test comes first because front() and back() need a byte to look at. It also sets
    // the shortest message accepted, F0 F7 with nothing in between.
    if (message.size() < 2 || message.front() != 0xf0 || message.back() != 0xf7)
        return false;
    return std::all_of (message.begin() + 1, message.end() - 1, [] (uint8_t b) { return b < 0x80; });
}

// The length counts what follows F0, with the closing F7 included: the message F0 01 02 F7 becomes
// the event F0 03 01 02 F7. The message must not be empty.
Bytes sysexEvent (const Bytes& message) // F0 ... F7 as an F0 event
{
    Bytes event{0xf0};
    writeVariableLength (event, (juce::uint32) (message.size() - 1));
    event.insert (event.end(), message.begin() + 1, message.end());
    return event;
}

// Program change (Cn) and channel pressure (Dn) have one data byte, the other channel messages
// two. The caller has already ruled out F0 and above, for which this answer would mean nothing.
int dataBytesOf (uint8_t status) { return (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0 ? 1 : 2; }

/** The track's events in the file's order with complete SysEx messages only; empty when the
    track does not read as the format says (the reader then gets it as it was). */
std::optional<std::vector<TrackEvent>> joinSysexEvents (const uint8_t* data, size_t size)
{
    std::vector<TrackEvent> events;
    // Each delta has up to 28 bits, so the sum over a long track can outgrow 32 bits.
    juce::uint64 tick = 0;
    // 0 stands for no channel status seen yet. A data byte met in that state cannot be given a
    // meaning, and the track is refused.
    uint8_t runningStatus = 0;
    // An index and not a pointer, because push_back() may move the events while a message is still
    // open.
    std::optional<size_t> openPacket; // the event that collects a continued message
    size_t pos = 0;

    while (pos < size)
    {
        juce::uint32 delta = 0, length = 0;
        // A delta time with no event after it also makes the track unreadable, and the check keeps
        // the read of the status byte below inside the data.
        if (! readVariableLength (data, size, pos, delta) || pos >= size)
            return {};
        tick += delta;
        const auto status = data[pos];

        if (status == 0xf0 || status == 0xf7)
        {
            ++pos;
            // Compared with what is left and not as pos + length > size, so that a huge length
            // cannot overflow the sum. pos is at most size here, so the subtraction does not wrap.
            if (! readVariableLength (data, size, pos, length) || length > size - pos)
                return {};
            const Bytes payload (data + pos, data + pos + length);
            pos += length;

            // An F7 event continues a message only while one is open; otherwise it is an escape.
            // For example F0 02 01 02 followed by F7 02 03 F7 collects F0 01 02 03 F7, which is
            // later written as F0 04 01 02 03 F7.
            if (status == 0xf7 && openPacket.has_value())
            {
                // The bytes go to the entry of the first packet, which keeps its place and its
                // tick. Ticks therefore do not decrease along the list, and
                // withCompleteSysexEvents() needs that when it subtracts them.
                auto& message = events[*openPacket].bytes;
                message.insert (message.end(), payload.begin(), payload.end());
            }
            else if (status == 0xf0)
            {
                if (openPacket.has_value())
                    events[*openPacket].keep = false; // never finished
                Bytes message{0xf0};
                message.insert (message.end(), payload.begin(), payload.end());
                events.push_back ({tick, std::move (message), true});
                openPacket = events.size() - 1;
            }
            else
            {
                // An escape: kept only when it holds a whole SysEx message.
                events.push_back ({tick, payload, isCleanSysex (payload)});
                // A whole message in an escape gets the ordinary F0 form with a length, so the
                // framework's reader meets one kind of SysEx event.
                if (events.back().keep)
                    events.back().bytes = sysexEvent (payload);
                // Skips the test for a finished message below: no packet is open on this path, and
                // openPacket must not be read when empty.
                continue;
            }

            // Both a first packet and a continuation arrive here, so a message sent in one piece
            // is closed in the same pass that opened it.
            auto& open = events[*openPacket];
            if (open.bytes.back() == 0xf7 && open.bytes.size() > 1)
            {
                // A message that ends in F7 but has a status byte in its middle is dropped. The
                // packet is closed in either case, so that a later F7 event counts as an escape
                // and is not added to this message.
                open.keep = isCleanSysex (open.bytes);
                if (open.keep)
                    open.bytes = sysexEvent (open.bytes);
                openPacket.reset();
            }
            continue;
        }

        if (status == 0xff)
        {
            // Two bytes are needed, FF and the type byte, before the length can be read.
            if (pos + 2 > size)
                return {};
            const auto start = pos;
            pos += 2;
            if (! readVariableLength (data, size, pos, length) || length > size - pos)
                return {};
            pos += length;
            // Copied from FF to the last data byte with its length field, so meta events such as
            // tempo and end of track come through byte for byte.
            events.push_back ({tick, Bytes (data + start, data + pos), true});
            continue;
        }

        Bytes message;
        if (status >= 0x80)
        {
            if (status >= 0xf0)
                return {}; // no other system message belongs in a file
            // Kept across SysEx and meta events, which do not reset it, so a channel event after
            // one of them may still leave its status out.
            runningStatus = status;
            ++pos;
        }
        else if (runningStatus == 0)
        {
            return {};
        }
        // The status is written out even where the file left it out. The event then does not
        // depend on what is kept, joined or dropped in front of it.
        message.push_back (runningStatus);
        const auto count = (size_t) dataBytesOf (runningStatus);
        if (count > size - pos)
            return {};
        message.insert (message.end(), data + pos, data + pos + count);
        pos += count;
        events.push_back ({tick, std::move (message), true});
    }

    // The track ended inside a message. It is dropped, and the rest of the track is still used.
    if (openPacket.has_value())
        events[*openPacket].keep = false;
    return events;
}

// A quick scan to leave most work undone. It cannot miss a SysEx event, whose status is one of
// these two bytes, but it may answer true for the same byte in a delta time or in text;
// joinSysexEvents() then simply finds no SysEx event to change.
bool holdsSysexEvents (const uint8_t* data, size_t size)
{
    return std::find (data, data + size, (uint8_t) 0xf0) != data + size ||
           std::find (data, data + size, (uint8_t) 0xf7) != data + size;
}

/** The file with every track that holds SysEx events written again as joinSysexEvents says;
    tracks without them, other chunks and anything that does not read as a chunk stay as they
    are. */
juce::MemoryBlock withCompleteSysexEvents (const juce::MemoryBlock& file)
{
    const auto* data = static_cast<const uint8_t*> (file.getData());
    const auto size = file.getSize();

    // The header chunk comes first, or after the few words of a RIFF wrapper.
    size_t pos = 0;
    // Looks at every fourth byte up to offset 40. A plain file matches at 0, a RIFF wrapper with
    // its three-word header and one chunk header at 20.
    while (pos + 8 <= size && pos <= 36 && std::memcmp (data + pos, "MThd", 4) != 0)
        pos += 4;
    // Also the way out for an empty block, where there is nothing to compare.
    if (pos + 8 > size || std::memcmp (data + pos, "MThd", 4) != 0)
        return file;

    Bytes out (data, data + pos);
    while (pos + 8 <= size)
    {
        const auto length = (size_t) juce::ByteOrder::bigEndianInt (data + pos + 4);
        // A chunk that claims more bytes than are left ends the walk, and the copy after the loop
        // takes it over unchanged. The loop condition guarantees the 8 header bytes, so the
        // subtraction cannot wrap.
        if (length > size - pos - 8)
            break;
        const auto* body = data + pos + 8;
        const bool isTrack = std::memcmp (data + pos, "MTrk", 4) == 0;

        std::optional<std::vector<TrackEvent>> events;
        if (isTrack && holdsSysexEvents (body, length))
            events = joinSysexEvents (body, length);

        // No events means a chunk that is not a track, such as the header itself, a track without
        // SysEx bytes, or one that could not be read. All of these are copied whole.
        if (! events.has_value())
        {
            out.insert (out.end(), data + pos, body + length);
        }
        else
        {
            Bytes track;
            juce::uint64 lastTick = 0;
            for (const auto& event : *events)
            {
                if (! event.keep)
                    continue; // its time passes on to the next event kept
                // With events kept at ticks 0 and 150 and one dropped at 100, the second delta is
                // 150, since lastTick moves on only for events kept. The cap is the largest value
                // that fits in four bytes, the most a reader accepts; joined gaps can exceed it
                // although each delta in the file did not.
                writeVariableLength (
                    track, (juce::uint32) std::min<juce::uint64> (event.tick - lastTick, 0x0fffffff));
                lastTick = event.tick;
                track.insert (track.end(), event.bytes.begin(), event.bytes.end());
            }
            out.insert (out.end(), {'M', 'T', 'r', 'k'});
            // The length is worked out again because rewriting changes it, and is stored highest
            // byte first: 300 is written as 00 00 01 2C.
            for (int shift = 24; shift >= 0; shift -= 8)
                out.push_back ((uint8_t) (track.size() >> shift));
            out.insert (out.end(), track.begin(), track.end());
        }
        // Advances by the chunk's length in the input, not by the length of the track just
        // written.
        pos += 8 + length;
    }
    // Whatever is left after the last complete chunk: a cut-off chunk, or fewer than the 8 bytes a
    // chunk header takes.
    out.insert (out.end(), data + pos, data + size);
    return juce::MemoryBlock (out.data(), out.size());
}

/** Reports the sequence's tempo and position to the processor, as a playing host would. */
class SequencePlayHead : public juce::AudioPlayHead
{
public:
    // Keeps a reference to the sequence, which must outlive the play head. A fixed tempo changes
    // what is reported to the processor and not when notes sound, as the event times are already
    // in seconds.
    SequencePlayHead (const Sequence& s, std::optional<double> fixedTempo)
        : sequence (s)
        , tempo (fixedTempo)
    {
    }

    // render() calls this before each block, so getPosition() answers for the first sample of the
    // block.
    void setTime (double seconds) { timeSeconds = seconds; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSeconds (timeSeconds);
        if (tempo.has_value())
        {
            info.setBpm (*tempo);
            // Beats from the start at one constant tempo: 3 s at 140 BPM is beat 7.
            info.setPpqPosition (timeSeconds * *tempo / 60.0);
        }
        else
        {
            info.setBpm (sequence.bpmAt (timeSeconds));
            info.setPpqPosition (sequence.beatAt (timeSeconds));
        }
        return info;
    }

private:
    const Sequence& sequence;
    std::optional<double> tempo;
    double timeSeconds = 0.0;
};
} // namespace

// The text is kept by hand beside the option names, limits and messages in parseArguments(), and
// nothing ties the two together; an option added or changed there needs its lines here.
juce::String usage()
{
    return "usage: orvane-render [options] [input.mid]\n"
           "Renders a standard MIDI file (or the built-in demo phrase) through Orvane FM to a WAV file.\n"
           "  -o, --output FILE     WAV file to write (default: orvane-demo.wav)\n"
           "  -r, --rate HZ         sample rate, 8000..384000 (default 48000)\n"
           "  -b, --block N         block size in samples, 1..8192 (default 512)\n"
           "  -t, --tail SECONDS    time rendered after the last event (default 2)\n"
           "      --max-length SECONDS\n"
           "                        longest render accepted, tail included (default 3600); a\n"
           "                        longer MIDI file is refused unless this is raised\n"
           "      --tempo BPM       play-head tempo instead of the file's tempo map\n"
           "      --float           write 32-bit float instead of 24-bit integer samples\n"
           "  -p, --preset PRESET   render with a preset: a name as --list-presets shows it (factory\n"
           "                        names also without \"Factory/\") or a .ovfmpreset file\n"
           "      --list-presets    list the presets found in the preset folder and exit\n"
           "      --import FILE.syx import the voices of a 4-operator FM SysEx file (banks and single\n"
           "                        voices) as presets and exit: one preset per voice, named after\n"
           "                        the voice, into \"Imported/<file name>\" in the preset folder;\n"
           "                        prints one line per voice with what was dropped or approximated\n"
           "                        and one per message skipped, and fails unless every voice was\n"
           "                        imported\n"
           "      --into FOLDER     with --import: the folder for the presets instead, inside the\n"
           "                        preset folder when relative (it may not lead out of it), or an\n"
           "                        absolute path; existing presets there are never replaced\n"
           "      --scl FILE        play in the tuning of a scale file (.scl)\n"
           "      --kbm FILE        lay the scale on the keys as a keyboard mapping file (.kbm) says;\n"
           "                        keys it leaves unmapped are silent (default: the scale's first\n"
           "                        degree on note 60 and note 69 at 440 Hz)\n"
           "      --mpe             play with per-note expression (MPE) on from the start: the lower\n"
           "                        zone with 15 member channels, for a file without the zone's\n"
           "                        configuration message\n"
           "      --mpe-bend N      bend range of the member channels in semitones, 1..96 (default\n"
           "                        48; a configuration message in the file sets it back to 48)\n"
           "  -h, --help            show this text\n"
           "MIDI files without a usable time base (a division of 0, a tempo of 0 or faster than\n"
           "1000 BPM) are refused. The output may not be one of the input files. The WAV file is\n"
           "written beside the output first and replaces it only when complete; an interrupted or\n"
           "failed render leaves any earlier output as it was. Progress is drawn on a terminal;\n"
           "otherwise a render over 5 s prints one line when it starts.\n";
}

// Stops at the first argument that fails. Ranges and missing values are checked here, but whether
// files exist is left to the functions that open them. When an option is repeated, the later value
// wins; a second input file is an error.
Result<Options> parseArguments (const juce::StringArray& args)
{
    Options options;
    options.outputFile = juce::File::getCurrentWorkingDirectory().getChildFile ("orvane-demo.wav");
    bool haveInput = false;

    for (int i = 0; i < args.size(); ++i)
    {
        // Refers to the option itself, so comparing it or naming it in a message still works after
        // value() has moved i on.
        const auto& arg = args[i];

        // Moves i on to the value through the captured reference, so the loop does not take it for
        // an argument of its own. The value may start with a dash: "--tail -1" gets as far as the
        // range check and its message.
        const auto value = [&]() -> Result<juce::String>
        {
            if (i + 1 >= args.size())
                return Result<juce::String>::fail ("option " + arg + " needs a value");
            return Result<juce::String>::ok (args[++i]);
        };

        const auto number = [&] (const juce::String& what) -> Result<double>
        {
            const auto text = value();
            if (! text)
                return {std::nullopt, text.error};
            const auto n = parseNumber (*text.value);
            if (! n)
                return Result<double>::fail (what + " is not a number: " + *text.value);
            return Result<double>::ok (*n);
        };

        if (arg == "-h" || arg == "--help")
        {
            // Parsing goes on after this, so a bad argument elsewhere on the line is still
            // reported as an error.
            options.showHelp = true;
        }
        else if (arg == "-o" || arg == "--output")
        {
            const auto text = value();
            if (! text)
                return {std::nullopt, text.error};
            options.outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (*text.value);
        }
        else if (arg == "-r" || arg == "--rate")
        {
            const auto n = number ("sample rate");
            if (! n)
                return {std::nullopt, n.error};
            if (*n.value < minimumSampleRate || *n.value > maximumSampleRate)
                return Result<Options>::fail ("sample rate must be between 8000 and 384000 Hz");
            options.sampleRate = *n.value;
        }
        else if (arg == "-b" || arg == "--block")
        {
            const auto n = number ("block size");
            if (! n)
                return {std::nullopt, n.error};
            // The range is tested before the cast below, so the value fits an int, and the floor()
            // test refuses 512.5, which the cast would cut to 512.
            if (*n.value < 1 || *n.value > maximumBlockSize || *n.value != std::floor (*n.value))
                return Result<Options>::fail ("block size must be a whole number between 1 and 8192");
            options.blockSize = (int) *n.value;
        }
        else if (arg == "-t" || arg == "--tail")
        {
            const auto n = number ("tail");
            if (! n)
                return {std::nullopt, n.error};
            // 0 is allowed and ends the render at the last event.
            if (*n.value < 0 || *n.value > maximumTailSeconds)
                return Result<Options>::fail ("tail must be between 0 and 600 seconds");
            options.tailSeconds = *n.value;
        }
        else if (arg == "--max-length")
        {
            const auto n = number ("maximum length");
            if (! n)
                return {std::nullopt, n.error};
            if (*n.value <= 0)
                return Result<Options>::fail ("maximum length must be above 0 seconds");
            options.maximumSeconds = *n.value;
        }
        else if (arg == "--tempo")
        {
            const auto n = number ("tempo");
            if (! n)
                return {std::nullopt, n.error};
            if (*n.value <= 0)
                return Result<Options>::fail ("tempo must be above 0 BPM");
            options.tempo = *n.value;
        }
        else if (arg == "--float")
        {
            options.bitsPerSample = 32;
        }
        else if (arg == "-p" || arg == "--preset")
        {
            const auto text = value();
            if (! text)
                return {std::nullopt, text.error};
            if (text.value->isEmpty())
                return Result<Options>::fail ("preset name is empty");
            options.preset = *text.value;
        }
        else if (arg == "--scl" || arg == "--kbm")
        {
            const auto text = value();
            if (! text)
                return {std::nullopt, text.error};
            // An empty name would resolve to the working folder itself.
            if (text.value->isEmpty())
                return Result<Options>::fail ((arg == "--scl" ? "scale" : "mapping") +
                                              juce::String (" file name is empty"));
            (arg == "--scl" ? options.scaleFile : options.mappingFile) =
                juce::File::getCurrentWorkingDirectory().getChildFile (*text.value);
        }
        else if (arg == "--mpe")
        {
            options.mpe = true;
        }
        else if (arg == "--mpe-bend")
        {
            const auto n = number ("bend range");
            if (! n)
                return {std::nullopt, n.error};
            if (*n.value < 1 || *n.value > 96)
                return Result<Options>::fail ("bend range must be between 1 and 96 semitones");
            options.mpeBendSemitones = (float) *n.value;
        }
        else if (arg == "--list-presets")
        {
            options.listPresets = true;
        }
        else if (arg == "--import")
        {
            const auto text = value();
            if (! text)
                return {std::nullopt, text.error};
            if (text.value->isEmpty())
                return Result<Options>::fail ("SysEx file name is empty");
            options.importBank = juce::File::getCurrentWorkingDirectory().getChildFile (*text.value);
        }
        else if (arg == "--into")
        {
            const auto text = value();
            if (! text)
                return {std::nullopt, text.error};
            // Refused here because the check after the loop reads an empty importInto as the
            // option not being given.
            if (text.value->trim().isEmpty())
                return Result<Options>::fail ("folder name is empty");
            options.importInto = *text.value;
        }
        else if (arg.startsWith ("-") && arg != "-")
        {
            // Has to stay behind the known options, as it catches whatever else starts with a
            // dash. A lone "-" falls through and is taken as the name of an input file.
            return Result<Options>::fail ("unknown option: " + arg);
        }
        else
        {
            if (haveInput)
                return Result<Options>::fail ("more than one input file given");
            options.midiFile = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
            haveInput = true;
        }
    }

    // Checked after the loop so that the two options may come in either order.
    if (options.importInto.isNotEmpty() && options.importBank == juce::File())

        return Result<Options>::fail ("--into needs --import");

    return Result<Options>::ok (std::move (options));
}

// Sets lines and problems anew and returns true only for a complete import. After a partial one
// both are filled, since the voices that did arrive are still worth listing.
bool importBank (const Options& options, const juce::File& presetRoot, juce::StringArray& lines,
                 juce::StringArray& problems)
{
    const auto result = SysexImport::importBank (options.importBank, presetRoot, options.importInto,
                                                 PluginIdentity::stateType, PluginIdentity::presetExtension);
    lines = result.voiceLines();
    problems = result.skipped;
    problems.addArray (result.failures);

    if (result.voices.empty())
    {
        // The reason is added when the import gives one for the file as a whole; otherwise the
        // message stands alone.
        problems.add ("nothing imported from " + options.importBank.getFullPathName() +
                      (result.fileProblem.isNotEmpty() ? ": " + result.fileProblem : juce::String()));
        return false;
    }

    // The last character of the summary is cut off so that the sentence can run on; the message
    // for an incomplete import does the same.
    lines.add (result.summary().dropLastCharacters (1) + ", into " + result.folder.getFullPathName());
    if (! result.complete())
    {
        problems.add ("not every voice was imported from " + options.importBank.getFullPathName() + ": " +
                      result.summary().dropLastCharacters (1));
        return false;
    }
    return true;
}

// Text that ends in the preset extension, in upper or lower case, is taken as a path from the
// working folder; anything else is a preset name. presetFilesFor() makes the same choice and has
// to change along with this.
Result<> applyPreset (PresetManager& presets, const juce::String& preset)
{
    if (preset.endsWithIgnoreCase (".ovfmpreset"))
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (preset);
        if (! file.existsAsFile())
            return Result<>::fail ("preset file not found: " + file.getFullPathName());
        if (! presets.loadPresetFile (file, file.getFileNameWithoutExtension()))
            return Result<>::fail ("not a preset file of Orvane FM: " + file.getFullPathName());
        return Result<>::ok();
    }

    // The name as given is tried first, so a preset outside the factory folder wins over a factory
    // preset of the same name.
    if (presets.loadPreset (preset) || presets.loadPreset ("Factory/" + preset))
        return Result<>::ok();

    return Result<>::fail ("no preset named \"" + preset + "\" (see --list-presets)");
}

// With neither option given the processor keeps the tuning it has. One file alone is enough, and
// the other is then passed on as an empty File.
Result<> applyTuning (OrvaneFMProcessor& processor, const Options& options)
{
    if (options.scaleFile == juce::File() && options.mappingFile == juce::File())
        return Result<>::ok();

    const auto result = processor.getTuningManager().loadFiles (options.scaleFile, options.mappingFile);
    if (result.wasOk() || result.error.line == 0)
        return result;

    // A file that cannot be read is named in the message; one that does not parse is named here,
    // before the kind and line the parser gives ("Scale line 5: ...").
    const auto message = result.getErrorMessage();
    // The file at fault is told apart by the first word of the parser's message alone, so a change
    // to that wording would put the wrong file name in the error.
    const auto& file = message.startsWith ("Mapping") ? options.mappingFile : options.scaleFile;
    return Result<>::fail (file.getFullPathName() + ": " + message, result.error.line);
}

// Loads the settings, changes what the options name and stores them again, so the fields not
// mentioned keep their values. The bend range is set even without --mpe.
void applyMpe (OrvaneFMProcessor& processor, const Options& options)
{
    auto settings = processor.getMpeSettings().load();
    if (options.mpe)
    {
        settings.lowerMembers = MpeSettings::manualLowerMembers;
        settings.upperMembers = 0;
    }
    if (options.mpeBendSemitones)
        settings.memberBendRange = *options.mpeBendSemitones;
    processor.getMpeSettings().store (settings);
}

Result<> checkOutputIsNotAnInput (const juce::File& output, const juce::Array<juce::File>& inputs)
{
    // The same device and inode is the same file, whatever path led to it.
    struct stat target
    {
    };
    // An output that does not exist yet cannot be one of the inputs. stat() follows symbolic
    // links, so a link to an input is caught as well as the input's own path.
    if (::stat (output.getFullPathName().toRawUTF8(), &target) != 0)
        return Result<>::ok();

    for (const auto& input : inputs)
    {
        struct stat source
        {
        };
        // Both numbers are compared because inode numbers repeat from one device to another. An
        // input that cannot be found is passed over here.
        if (::stat (input.getFullPathName().toRawUTF8(), &source) == 0 && source.st_dev == target.st_dev &&
            source.st_ino == target.st_ino)
            return Result<>::fail ("the output would replace the input " + input.getFullPathName());
    }
    return Result<>::ok();
}

// Lists the places applyPreset() would look, whether or not a file is there. A name gives two
// candidates, and checkOutputIsNotAnInput() passes over those that do not exist.
juce::Array<juce::File> presetFilesFor (const PresetManager& presets, const juce::String& preset)
{
    if (preset.endsWithIgnoreCase (".ovfmpreset"))
        return {juce::File::getCurrentWorkingDirectory().getChildFile (preset)};

    const auto folder = presets.getPresetFolder();
    return {folder.getChildFile (preset + ".ovfmpreset"),
            folder.getChildFile ("Factory/" + preset + ".ovfmpreset")};
}

// Adds the event at the end of the buffer's data, where addEvent would first search for its place
// from the start of the buffer. Positions must therefore not decrease from one call to the next
// within a block; render() gets that from the sorted sequence.
void appendInOrder (juce::MidiBuffer& buffer, const juce::MidiMessage& message, int samplePosition)
{
    const auto* bytes = message.getRawData();
    const auto size = message.getRawDataSize();
    // Meta events such as tempo belong to the file and are not sent to an instrument.
    if (size <= 0 || message.isMetaEvent())
        return;

    // The message's length as addEvent measures it: a SysEx up to its end byte, anything else
    // as long as its status byte says.
    int length = 0;
    if (bytes[0] == 0xf0 || bytes[0] == 0xf7)
    {
        // Starts after the status byte and counts up to and including F7: F0 01 02 F7 gives 4.
        // Without an F7 the whole message is taken.
        length = 1;
        while (length < size)
            if (bytes[length++] == 0xf7)
                break;
    }
    else if (bytes[0] >= 0x80)
    {
        // The smaller value keeps the copy inside a message that holds fewer bytes than its status
        // calls for. A first byte below 80 leaves the length at 0, and the message is dropped.
        length = juce::jmin (size, juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]));
    }
    // The count is stored in 16 bits, so a message over 65535 bytes is left out whole; a cut-off
    // count would make the buffer misread what follows it.
    if (length <= 0 || length > std::numeric_limits<juce::uint16>::max())
        return;

    // The buffer's own layout for one event: sample position, byte count, the bytes.
    const auto position = (juce::int32) samplePosition;
    const auto count = (juce::uint16) length;
    auto& data = buffer.data;
    // A three-byte note message takes 9 bytes in the buffer: 4 for the position, 2 for the count
    // and 3 of its own.
    data.addArray (reinterpret_cast<const juce::uint8*> (&position), (int) sizeof (position));
    data.addArray (reinterpret_cast<const juce::uint8*> (&count), (int) sizeof (count));
    data.addArray (bytes, length);
}

// The time of the last event, which holds because the sequence is sorted. Meta events count too,
// as loadMidiFile() adds whole tracks.
double Sequence::lengthSeconds() const { return events.getNumEvents() > 0 ? events.getEndTime() : 0.0; }

// The last segment that has started wins, so the segments must be in order of time and there must
// be at least one. At the exact moment of a change the new tempo applies.
double Sequence::bpmAt (double seconds) const
{
    auto bpm = tempoMap.front().bpm;
    for (const auto& segment : tempoMap)
        if (segment.startSeconds <= seconds)
            bpm = segment.bpm;
    return bpm;
}

// Counts on from the start of the current segment. With 120 BPM from 0 s and 60 BPM from 2 s (beat
// 4), 3 s is beat 4 + 1 * 60 / 60 = 5.
double Sequence::beatAt (double seconds) const
{
    const TempoSegment* current = &tempoMap.front();
    for (const auto& segment : tempoMap)
        if (segment.startSeconds <= seconds)
            current = &segment;
    return current->startBeat + (seconds - current->startSeconds) * current->bpm / 60.0;
}

Result<Sequence> loadMidiFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return Result<Sequence>::fail ("MIDI file not found: " + file.getFullPathName());

    juce::FileInputStream stream (file);
    juce::MidiFile midiFile;
    int fileType = 0;

    // The framework reads at most this much of a file; the same limit here.
    constexpr size_t largestMidiFile = 200 * 1024 * 1024;
    juce::MemoryBlock bytes;
    const bool read = stream.openedOk() && stream.readIntoMemoryBlock (bytes, (ssize_t) largestMidiFile);
    const auto repairedBytes = withCompleteSysexEvents (bytes);
    // The stream reads from repairedBytes without copying it, so the block must stay alive until
    // the file has been parsed.
    juce::MemoryInputStream repaired (repairedBytes, false);

    // A failed read is tested first, so the parser does not see a partial file. The true asks it
    // to supply note-offs for notes that lack one.
    if (! read || ! midiFile.readFrom (repaired, true, &fileType))
        return Result<Sequence>::fail ("not a readable standard MIDI file: " + file.getFullPathName());

    const auto timeFormat = midiFile.getTimeFormat();
    if (timeFormat == 0)
        return Result<Sequence>::fail ("MIDI file has a division of 0 ticks per quarter note: " +
                                       file.getFullPathName());
    if (timeFormat < 0)
    {
        // A negative division holds the negated frame rate in its high byte and the ticks per
        // frame in its low byte: E728 is 25 frames per second with 40 ticks each.
        const auto framesPerSecond = -(timeFormat >> 8);
        const bool knownRate =
            framesPerSecond == 24 || framesPerSecond == 25 || framesPerSecond == 29 || framesPerSecond == 30;
        if (! knownRate || (timeFormat & 0xff) == 0)
            return Result<Sequence>::fail ("MIDI file has an unknown SMPTE division: " +
                                           file.getFullPathName());
    }

    // Tempo map from the tick positions, before the timestamps are turned into seconds.
    juce::MidiMessageSequence tempoEvents;
    midiFile.findAllTempoEvents (tempoEvents);

    Sequence sequence;
    // 120 BPM is the standard tempo until a file sets another. This entry also keeps the map from
    // being empty, which bpmAt() and beatAt() depend on, and is the whole map for a file with an
    // SMPTE division.
    sequence.tempoMap.push_back ({0.0, 0.0, 120.0});

    if (timeFormat > 0)
    {
        double lastTick = 0.0, lastSeconds = 0.0, bpm = 120.0;
        for (const auto* holder : tempoEvents)
        {
            const auto& message = holder->message;
            const auto tick = message.getTimeStamp();
            // The stretch since the last change runs at the old tempo, so bpm may be replaced only
            // after this. With 480 ticks per quarter at 120 BPM, a change at tick 960 falls at 960
            // / 480 * 60 / 120 = 1 s, on beat 2.
            const auto seconds = lastSeconds + (tick - lastTick) / timeFormat * 60.0 / bpm;
            const auto secondsPerQuarter = message.getTempoSecondsPerQuarterNote();
            // The limit is 60 / 1000 = 0.06 s, or 60000 microseconds per quarter. A tempo of 0 is
            // caught here as well, before the division below.
            if (secondsPerQuarter < 60.0 / fastestTempoBpm)
                return Result<Sequence>::fail ("MIDI file has an unusable tempo of " +
                                               juce::String (juce::roundToInt (secondsPerQuarter * 1.0e6)) +
                                               " microseconds per quarter note at tick " +
                                               juce::String ((juce::int64) tick) + ": " +
                                               file.getFullPathName());
            bpm = 60.0 / secondsPerQuarter;
            // A tempo at the very start replaces the default entry; later ones are added behind
            // it.
            if (tick <= 0.0)
                sequence.tempoMap.front().bpm = bpm;
            else
                sequence.tempoMap.push_back ({seconds, tick / timeFormat, bpm});
            lastTick = tick;
            lastSeconds = seconds;
        }
    }

    // From here on the event times are in seconds, the unit that render() and the tempo map work
    // in.
    midiFile.convertTimestampTicksToSeconds();

    for (int track = 0; track < midiFile.getNumTracks(); ++track)
        if (const auto* events = midiFile.getTrack (track))
            sequence.events.addSequence (*events, 0.0);

    // The tracks are merged into one list, and render() walks it once from front to back, so it
    // must be in order of time.
    sequence.events.sort();
    sequence.events.updateMatchedPairs();
    return Result<Sequence>::ok (std::move (sequence));
}

// Gives the same kind of sequence as loadMidiFile(), with times in seconds. Its last event is the
// end of the final melody note at beat 15.9, or 7.95 s.
Sequence demoPhrase()
{
    Sequence sequence;
    sequence.tempoMap.push_back ({0.0, 0.0, 120.0});

    const double beat = 0.5; // seconds at 120 BPM
    auto& events = sequence.events;

    const auto note = [&events, beat] (int key, double startBeat, double lengthBeats, float velocity)
    {
        events.addEvent (juce::MidiMessage::noteOn (1, key, velocity), startBeat * beat);
        events.addEvent (juce::MidiMessage::noteOff (1, key), (startBeat + lengthBeats) * beat);
    };

    // Four bars of chords (Am, F, C, G) under a short melody.
    const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {55, 59, 62}};
    // A chord lasts 3.75 of the bar's 4 beats, which leaves 0.125 s before the next. The second
    // one sounds from beat 4 to 7.75, or 2 s to 3.875 s.
    for (int bar = 0; bar < 4; ++bar)
        for (const auto key : chords[bar])
            note (key, bar * 4.0, 3.75, 0.6f);

    const int melody[] = {76, 74, 72, 74, 76, 76, 76, 74, 74, 74, 76, 79, 76, 74, 72, 71};
    // One note per beat, with the first of each bar played louder.
    for (int i = 0; i < 16; ++i)
        note (melody[i], i * 1.0, 0.9, i % 4 == 0 ? 0.9f : 0.7f);

    // The chords were all added before the melody, so the times have to be put in order here.
    events.sort();
    events.updateMatchedPairs();
    return sequence;
}

// The length and the output path are checked before the processor or the output is touched.
// progress may be empty; otherwise it gets the fraction done after each block and stops the render
// by returning false.
Result<> render (juce::AudioProcessor& processor, const Sequence& sequence, const Options& options,
                 const std::function<bool (double)>& progress)
{
    const auto seconds = sequence.lengthSeconds() + options.tailSeconds;
    if (seconds > options.maximumSeconds)
        return Result<>::fail ("the render would last " + juce::String (seconds, 1) +
                               " s, longer than the limit of " + juce::String (options.maximumSeconds, 1) +
                               " s (raise it with --max-length)");

    const auto parent = options.outputFile.getParentDirectory();
    if (! parent.isDirectory())
        return Result<>::fail ("output folder does not exist: " + parent.getFullPathName());
    if (options.outputFile.isDirectory())
        return Result<>::fail ("output path is a folder: " + options.outputFile.getFullPathName());

    AtomicFile::Writer file (options.outputFile);
    if (file.failed())
        return Result<>::fail ("cannot write to " + options.outputFile.getFullPathName() + ": " +
                               file.getCause());

    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = file.createStream();
        juce::WavAudioFormat wav;
        writer.reset (
            wav.createWriterFor (stream.get(), options.sampleRate, 2, options.bitsPerSample, {}, 0));
        // A failed call leaves the stream with its local pointer, which deletes it. After success
        // that pointer has to let go, or the stream would be deleted twice.
        if (writer == nullptr)
            return Result<>::fail ("cannot create a WAV writer for " + options.outputFile.getFullPathName());
        stream.release(); // the writer owns the stream now
    }

    SequencePlayHead playHead (sequence, options.tempo);
    // The play head lives on this function's stack, so it must be detached before the function
    // returns. That is why the loop below leaves with break and not with return.
    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (0, 2, options.sampleRate, options.blockSize);
    processor.prepareToPlay (options.sampleRate, options.blockSize);

    // Rounded up so that a fraction of a sample at the end is not lost.
    const auto totalSamples = (juce::int64) std::ceil (seconds * options.sampleRate);
    juce::AudioBuffer<float> buffer (2, options.blockSize);
    juce::MidiBuffer midi;
    int nextEvent = 0;
    bool ok = true, interrupted = false;

    for (juce::int64 start = 0; start < totalSamples; start += options.blockSize)
    {
        // The last block may be shorter: 1 s at 48000 Hz in blocks of 512 is 93 full blocks and
        // one of 384.
        const auto numSamples = (int) std::min<juce::int64> (options.blockSize, totalSamples - start);
        const auto blockEnd = start + numSamples;

        midi.clear();
        // nextEvent carries on from block to block, so each event is handed over at most once.
        while (nextEvent < sequence.events.getNumEvents())
        {
            const auto& message = sequence.events.getEventPointer (nextEvent)->message;
            const auto position = (juce::int64) std::llround (message.getTimeStamp() * options.sampleRate);
            // An event that falls exactly on the block's end belongs to the first sample of the
            // next block.
            if (position >= blockEnd)
                break;
            // The position counts from the start of the block. An event dated before it goes to
            // sample 0, as a negative position has no place in the block.
            appendInOrder (midi, message, (int) std::max<juce::int64> (0, position - start));
            ++nextEvent;
        }

        // Set before processBlock(), during which the processor may ask for the position.
        playHead.setTime ((double) start / options.sampleRate);
        // Changes the length without allocating again and without clearing, so the processor may
        // find old samples in the buffer.
        buffer.setSize (2, numSamples, false, false, true);
        processor.processBlock (buffer, midi);

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, numSamples))
        {
            ok = false;
            break;
        }

        if (progress && ! progress ((double) blockEnd / (double) totalSamples))
        {
            interrupted = true;
            ok = false;
            break;
        }
    }

    processor.releaseResources();
    processor.setPlayHead (nullptr);
    writer.reset(); // writes the final header

    // Tested before ok, which is false here too, so that a stopped render is not reported as a
    // failed write.
    if (interrupted)
        return Result<>::fail ("interrupted");
    if (! ok)
        return Result<>::fail ("write failed: " + options.outputFile.getFullPathName() + ": " +
                               file.getCause());

    // Reached only when all blocks were written, and after the writer is gone, because the final
    // header must be in the file before it is moved into place. isWritten() tells apart the two
    // ways this can fail, writing the data and moving the file.
    if (! file.finish().wasOk())
        return Result<>::fail (
            ! file.isWritten()
                ? "write failed: " + options.outputFile.getFullPathName() + ": " + file.getCause()
                : "cannot move the rendered file into place: " + options.outputFile.getFullPathName());
    return Result<>::ok();
}
} // namespace OfflineRender
