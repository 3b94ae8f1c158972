/*
 * Turns the bytes of a SysEx file into decoded voices and a list of readable problems. readFile
 * loads the bytes within a size limit and hands them to readBytes, which refuses data that cannot
 * be SysEx, cuts the rest into messages, validates them, pairs additional data with single voices
 * and decodes what is left. The decoders index fixed offsets without bounds checks, so they may
 * only run on messages that checkMessage accepted. A GoodMessage points into the caller's buffer,
 * which must outlive it. A refused message adds a problem but does not stop the ones after it.
 */
#include "presets/SysexBank.h"
#include "files/BoundedFile.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace SysexBank
{
namespace
{
constexpr uint8_t messageStart = 0xF0;
constexpr uint8_t messageEnd = 0xF7;
constexpr uint8_t familyManufacturerId = 0x43;
constexpr uint8_t formatVced = 0x03;
constexpr uint8_t formatVmem = 0x04;
constexpr uint8_t formatWithHeader = 0x7E;
constexpr const char* acedHeader = "LM  8976AE";
// Length of the header without its terminating zero, as compared by memcmp and skipped before
// decoding.
constexpr int asciiHeaderBytes = 10;

// F0, ID, sub-status, format, two count bytes before the data; checksum and F7 after it.
constexpr size_t bytesAroundData = 8;

// The operators' order in every format: the first block is operator 4, then 2, 3 and 1.
constexpr std::array<int, 4> operatorOfBlock{3, 1, 2, 0};

// The kind decides both the exact data length checkMessage demands and the decoder readBytes uses;
// additionalData yields no voice of its own.
enum class Kind
{
    singleVoice,
    additionalData,
    bank
};

/** One F0 ... F7 message whose framing, header, count and checksum are right. */
struct GoodMessage
{
    Kind kind;
    // Position in the file counted from 1, with refused messages counted too, so that a gap
    // between two accepted messages shows in their indices.
    int index;
    size_t offset;
    // Not owned: it points into the buffer given to splitMessages.
    const uint8_t* data; // the data bytes, an ASCII header included
    size_t numData;
};

juce::String hex (int value)
{
    return "0x" + juce::String::toHexString (value).toUpperCase().paddedLeft ('0', 2);
}

juce::String where (int index, size_t offset)
{
    return "Message " + juce::String (index) + " at byte " + juce::String ((juce::int64) offset) + ": ";
}

/** Checks one terminated message (F0 first, F7 last); the accepted message, or why not. */
std::optional<GoodMessage> checkMessage (const uint8_t* bytes, size_t size, int index, size_t offset,
                                         juce::StringArray& problems)
{
    // Reports the reason with the message's position and returns the empty result, so each failed
    // check ends in one return and adds exactly one problem.
    const auto refuse = [&] (const juce::String& why)
    {
        problems.add (where (index, offset) + why + "; skipped.");
        return std::optional<GoodMessage>();
    };

    // The size includes F0 and F7. Four bytes are the least that let bytes[1] to bytes[3] be read
    // in the checks below.
    if (size < 4)
        return refuse ("too short for a voice dump (" + juce::String ((int) size) + " bytes)");

    // An ID byte of 0 announces a three-byte ID, so the report then quotes the two bytes after it
    // as well.
    if (bytes[1] != familyManufacturerId)
        return refuse (bytes[1] == 0 ? juce::String ("three-byte manufacturer ID 00 ") + hex (bytes[2]) +
                                           " " + hex (bytes[3]) + " is not the family's (0x43)"
                                     : "manufacturer ID " + hex (bytes[1]) + " is not the family's (0x43)");

    // Only the high half of the sub-status is tested; the low half, the channel, may be anything.
    // For example 0x03 passes, 0x12 is reported as a parameter change and 0x25 as a dump request.
    if ((bytes[2] & 0xF0) != 0)
    {
        const auto kind = bytes[2] >> 4;
        return refuse (kind == 1   ? juce::String ("a parameter change, not a voice dump")
                       : kind == 2 ? juce::String ("a dump request, not a voice dump")
                                   : "sub-status " + hex (bytes[2]) + " is not a bulk dump");
    }

    const auto format = bytes[3];
    if (format != formatVced && format != formatVmem && format != formatWithHeader)
        return refuse ("format " + hex (format) + " is not a voice format");

    // Must come before the subtraction below: the sizes are unsigned, so a shorter message would
    // wrap to a huge data length.
    if (size < bytesAroundData)
        return refuse ("too short for a voice dump (" + juce::String ((int) size) + " bytes)");

    const auto* data = bytes + 6;
    const auto numData = size - bytesAroundData;

    // The defaults stand for the VCED format, the one accepted format that neither branch below
    // handles.
    Kind kind = Kind::singleVoice;
    size_t expected = vcedBytes;
    if (format == formatVmem)
    {
        kind = Kind::bank;
        expected = (size_t) vmemVoiceBytes * vmemVoices;
    }
    else if (format == formatWithHeader)
    {
        // Keeps the header comparison within the data bytes.
        if (numData < (size_t) asciiHeaderBytes)
            return refuse ("too short for its ASCII header");
        if (std::memcmp (data, acedHeader, (size_t) asciiHeaderBytes) != 0)
        {
            // The foreign header is quoted in the report, with every unprintable byte shown as a
            // question mark.
            juce::String header;
            for (int i = 0; i < asciiHeaderBytes; ++i)
                header << (data[i] >= 0x20 && data[i] < 0x7F ? (char) data[i] : '?');
            return refuse ("\"" + header + "\" data is not a voice");
        }
        kind = Kind::additionalData;
        expected = (size_t) asciiHeaderBytes + acedBytes;
    }

    // The length must match exactly in both directions, since the decoders rely on it for their
    // fixed offsets.
    if (numData < expected)
        return refuse ("holds " + juce::String ((int) numData) + " of its " + juce::String ((int) expected) +
                       " data bytes (truncated)");
    if (numData > expected)
        return refuse ("holds " + juce::String ((int) numData) + " data bytes where the format has " +
                       juce::String ((int) expected));

    // The count is two 7-bit bytes, high first. A bank is also accepted with 10 00, the count as
    // one manual prints it (4096 as hexadecimal 1000).
    const auto count = (size_t) ((bytes[4] << 7) | bytes[5]);
    // 4096 bytes are normally counted as 20 00 (0x20 << 7 = 4096). Read the same way, 10 00 gives
    // 2048 and would be refused without this exception. The real length has already been checked,
    // so nothing is decoded by the count.
    const bool bankCountAsPrinted = kind == Kind::bank && bytes[4] == 0x10 && bytes[5] == 0x00;
    if (count != expected && ! bankCountAsPrinted)
        return refuse ("byte count " + hex (bytes[4]) + " " + hex (bytes[5]) + " says " +
                       juce::String ((int) count) + " data bytes, the format has " +
                       juce::String ((int) expected));

    // The sum covers the data bytes, an ASCII header included, but not the count bytes.
    int sum = 0;
    for (size_t i = 0; i < numData; ++i)
        sum += data[i];
    const auto checksum = (int) bytes[size - 2];
    // The checksum brings the low seven bits of the sum to zero. A sum of 0x85 leaves 5, so 128 -
    // 5 = 0x7B is wanted. The outer mask handles a remainder of 0, where 128 must become 0.
    const auto wanted = (128 - (sum & 0x7F)) & 0x7F;
    if (checksum != wanted)
        return refuse ("checksum " + hex (checksum) + " should be " + hex (wanted));

    return GoodMessage{kind, index, offset, data, numData};
}

// Decodes the unpacked layout, one parameter per byte: four operator blocks of 13 bytes, then the
// voice's own parameters from byte 52. Block 1, for example, starts at byte 13 and fills
// operators[1]. Values are stored as sent, without limiting them to a parameter's range, and the
// additional fields are left as they were.
void decodeSingleVoice (const uint8_t* d, VoiceData& v)
{
    for (int block = 0; block < 4; ++block)
    {
        const auto* b = d + block * 13;
        auto& op = v.operators[(size_t) operatorOfBlock[(size_t) block]];
        op.attackRate = b[0];
        op.decay1Rate = b[1];
        op.decay2Rate = b[2];
        op.releaseRate = b[3];
        op.decay1Level = b[4];
        op.levelScaling = b[5];
        op.rateScaling = b[6];
        op.egBiasSensitivity = b[7];
        op.ampModEnable = b[8];
        op.velocitySensitivity = b[9];
        op.outputLevel = b[10];
        op.coarse = b[11];
        op.detune = b[12];
    }
    v.algorithm = d[52];
    v.feedback = d[53];
    v.lfoSpeed = d[54];
    v.lfoDelay = d[55];
    v.pitchModDepth = d[56];
    v.ampModDepth = d[57];
    v.lfoSync = d[58];
    v.lfoWave = d[59];
    v.pitchModSensitivity = d[60];
    v.ampModSensitivity = d[61];
    v.transpose = d[62];
    v.polyMono = d[63];
    v.pitchBendRange = d[64];
    v.portamentoMode = d[65];
    v.portamentoTime = d[66];
    v.footVolume = d[67];
    v.sustainSwitch = d[68];
    v.portamentoSwitch = d[69];
    v.chorus = d[70];
    v.wheelPitch = d[71];
    v.wheelAmplitude = d[72];
    v.breathPitch = d[73];
    v.breathAmplitude = d[74];
    v.breathPitchBias = d[75];
    v.breathEgBias = d[76];
    // The name is copied byte for byte, with no terminator added and no test for printable
    // characters.
    std::memcpy (v.name.data(), d + 77, v.name.size());
    for (size_t i = 0; i < v.pitchEnvelope.size(); ++i)
        v.pitchEnvelope[i] = d[87 + i];
}

/** The 23 bytes after the "LM  8976AE" header. */
void decodeAdditionalData (const uint8_t* d, VoiceData& v)
{
    // Four blocks of five bytes take up bytes 0 to 19, which puts the three voice-wide values at
    // 20 to 22.
    for (int block = 0; block < 4; ++block)
    {
        const auto* b = d + block * 5;
        auto& op = v.operators[(size_t) operatorOfBlock[(size_t) block]];
        op.fixedFrequency = b[0];
        op.fixedRange = b[1];
        op.fine = b[2];
        op.waveform = b[3];
        op.egShift = b[4];
    }
    v.reverbRate = d[20];
    v.footPitch = d[21];
    v.footAmplitude = d[22];
    v.hasAdditionalData = true;
}

/** One packed 128-byte bank entry. Bytes 67-72 hold the DX21's pitch envelope, 73-83 the
    TX81Z's additional data; the rest is unused. */
void decodePackedVoice (const uint8_t* d, VoiceData& v)
{
    for (int block = 0; block < 4; ++block)
    {
        const auto* b = d + block * 10;
        auto& op = v.operators[(size_t) operatorOfBlock[(size_t) block]];
        op.attackRate = b[0] & 0x1F;
        op.decay1Rate = b[1] & 0x1F;
        op.decay2Rate = b[2] & 0x1F;
        op.releaseRate = b[3] & 0x0F;
        op.decay1Level = b[4] & 0x0F;
        op.levelScaling = b[5];
        // Three fields share this byte. 0x55, for example, gives amplitude modulation on (bit 6),
        // bias sensitivity 2 (bits 3 to 5) and velocity sensitivity 5 (bits 0 to 2).
        op.ampModEnable = (b[6] >> 6) & 1;
        op.egBiasSensitivity = (b[6] >> 3) & 7;
        op.velocitySensitivity = b[6] & 7;
        op.outputLevel = b[7];
        op.coarse = b[8] & 0x3F;
        op.rateScaling = (b[9] >> 3) & 3;
        op.detune = b[9] & 7;

        // The additional data is kept apart from the ten-byte operator blocks, as two bytes per
        // operator in the same block order: bytes 73 and 74 for the first block, up to 79 and 80
        // for the last.
        const auto* x = d + 73 + block * 2;
        op.egShift = (x[0] >> 4) & 3;
        op.fixedFrequency = (x[0] >> 3) & 1;
        op.fixedRange = x[0] & 7;
        op.waveform = (x[1] >> 4) & 7;
        op.fine = x[1] & 0x0F;
    }
    v.lfoSync = (d[40] >> 6) & 1;
    v.feedback = (d[40] >> 3) & 7;
    v.algorithm = d[40] & 7;
    v.lfoSpeed = d[41];
    v.lfoDelay = d[42];
    v.pitchModDepth = d[43];
    v.ampModDepth = d[44];
    // 0x5B in this byte, for example, unpacks to pitch sensitivity 5, amplitude sensitivity 2 and
    // wave 3.
    v.pitchModSensitivity = (d[45] >> 4) & 7;
    v.ampModSensitivity = (d[45] >> 2) & 3;
    v.lfoWave = d[45] & 3;
    v.transpose = d[46];
    v.pitchBendRange = d[47] & 0x0F;
    v.chorus = (d[48] >> 4) & 1;
    v.polyMono = (d[48] >> 3) & 1;
    v.sustainSwitch = (d[48] >> 2) & 1;
    v.portamentoSwitch = (d[48] >> 1) & 1;
    v.portamentoMode = d[48] & 1;
    v.portamentoTime = d[49];
    v.footVolume = d[50];
    v.wheelPitch = d[51];
    v.wheelAmplitude = d[52];
    v.breathPitch = d[53];
    v.breathAmplitude = d[54];
    v.breathPitchBias = d[55];
    v.breathEgBias = d[56];
    std::memcpy (v.name.data(), d + 57, v.name.size());
    for (size_t i = 0; i < v.pitchEnvelope.size(); ++i)
        v.pitchEnvelope[i] = d[67 + i];
    v.reverbRate = d[81] & 7;
    v.footPitch = d[82];
    v.footAmplitude = d[83];
    // Set without looking at the bytes: a packed entry always has these positions, so zeros there
    // count as values.
    v.hasAdditionalData = true;
}

/** Splits the bytes into F0 ... F7 messages and checks each one. Stray bytes between messages
    are reported once per run; a message cut off by the next F0 or the end of the bytes, or
    holding a status byte, is reported and skipped. */
std::vector<GoodMessage> splitMessages (const uint8_t* data, size_t numBytes, juce::StringArray& problems)
{
    std::vector<GoodMessage> messages;
    size_t strayStart = 0;
    size_t strayCount = 0;
    // Closes the current run of stray bytes, if there is one. Three stray bytes from offset 10 are
    // reported as bytes 10 to 12.
    const auto flushStray = [&]
    {
        if (strayCount == 0)
            return;
        problems.add ("Bytes " + juce::String ((juce::int64) strayStart) + " to " +
                      juce::String ((juce::int64) (strayStart + strayCount - 1)) + ": " +
                      juce::String ((juce::int64) strayCount) + " bytes outside any SysEx message; skipped.");
        strayCount = 0;
    };

    int index = 0;
    size_t i = 0;
    while (i < numBytes)
    {
        if (data[i] != messageStart)
        {
            // Only the first byte of a run sets its start; the later ones just add to the count.
            if (strayCount++ == 0)
                strayStart = i;
            ++i;
            continue;
        }

        // Reported before the message is looked at, which keeps the problems in file order.
        flushStray();
        // Counted before any check, so a refused or broken message also uses up a number; the
        // pairing in readBytes depends on this.
        ++index;
        const auto start = i;
        auto end = i + 1;
        // Stops at the first byte with its top bit set, whatever it is, so an accepted message
        // holds only 7-bit data.
        while (end < numBytes && data[end] < 0x80)
            ++end;

        if (end < numBytes && data[end] == messageEnd)
        {
            // The length passed includes both F0 and F7, as checkMessage expects.
            if (auto message = checkMessage (data + start, end - start + 1, index, start, problems))
                messages.push_back (*message);
            i = end + 1;
        }
        else if (end >= numBytes || data[end] == messageStart)
        {
            problems.add (where (index, start) + "cut off after " +
                          juce::String ((juce::int64) (end - start)) +
                          " bytes with no F7 (truncated); skipped.");
            // Not end + 1: when an F0 cut the message off, that byte has to start the next one.
            i = end;
        }
        else
        {
            problems.add (where (index, start) + "status byte " + hex (data[end]) + " at byte " +
                          juce::String ((juce::int64) end) + " inside the message; skipped.");
            // The rest of the broken message, up to its F7 or the next F0, goes with it.
            i = end + 1;
            while (i < numBytes && data[i] != messageStart && data[i] != messageEnd)
                ++i;
            // Consumes the broken message's own F7, which would otherwise be reported as a stray
            // byte.
            if (i < numBytes && data[i] == messageEnd)
                ++i;
        }
    }
    // Stray bytes at the end of the data have no later F0 to trigger their report.
    flushStray();
    return messages;
}

/** What the bytes are when they cannot be SysEx data, as a phrase about "the file": a standard
    MIDI file (whose own SysEx events are not in this form), or bytes with no message start at
    all; empty otherwise. */
juce::String notSysex (const uint8_t* data, size_t numBytes)
{
    const auto size = juce::String ((juce::int64) numBytes) + " bytes";
    // Tested before the search for F0, since a MIDI file may contain that byte and would otherwise
    // be split as SysEx.
    if (numBytes >= 4 && std::memcmp (data, "MThd", 4) == 0)
        return "the file is a standard MIDI file, not SysEx (" + size + ")";
    if (std::find (data, data + numBytes, messageStart) != data + numBytes)
        return {};

    // Bytes from 0x80 up count as text, so accented or UTF-8 text is still described as text. This
    // only affects the wording of the refusal.
    const bool text =
        std::all_of (data, data + numBytes,
                     [] (uint8_t b)
                     { return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r' || b >= 0x80; });
    return juce::String (text ? "the file is text, not SysEx (" : "the file is not SysEx (") + size +
           " without a SysEx message)";
}

// Stores the same phrase twice: unchanged as fileProblem, and as a full sentence among the
// problems, so "the file is empty" also becomes "The file is empty."
void refuseFile (ReadResult& result, const juce::String& what)
{
    result.fileProblem = what;
    result.problems.add (what.substring (0, 1).toUpperCase() + what.substring (1) + ".");
}

// Starts a voice with its place of origin only; the caller must still run a decoder on it. A
// bankSlot of -1 marks a voice from a single-voice message, while bank slots count from 0.
VoiceData voiceAt (const GoodMessage& message, int bankSlot)
{
    VoiceData voice;
    voice.messageIndex = message.index;
    voice.byteOffset = message.offset;
    voice.bankSlot = bankSlot;
    return voice;
}
} // namespace

// Null or empty input is refused, not an error for the caller to avoid. The function sets
// fileProblem only when the data as a whole is refused; if just single messages fail, the reasons
// are in problems and voices holds whatever could be decoded.
ReadResult readBytes (const uint8_t* data, size_t numBytes)
{
    ReadResult result;
    if (data == nullptr || numBytes == 0)
    {
        refuseFile (result, "the file is empty");
        return result;
    }

    if (const auto kind = notSysex (data, numBytes); kind.isNotEmpty())
    {
        refuseFile (result, kind);
        return result;
    }

    const auto messages = splitMessages (data, numBytes, result.problems);
    if (messages.empty() && result.problems.isEmpty())
        result.problems.add ("The file holds no SysEx message.");

    // The TX81Z sends a voice's additional data first and the voice right after it; an ACED is
    // joined to the single voice that follows it, or else to one just before it that has none.
    const auto isSingle = [&] (size_t k, int index)
    { return k < messages.size() && messages[k].kind == Kind::singleVoice && messages[k].index == index; };

    // Runs parallel to messages: entry k is the additional data for message k, or nullptr. The
    // pointers stay valid because messages does not change after this.
    std::vector<const GoodMessage*> additionalFor (messages.size(), nullptr);
    for (size_t k = 0; k < messages.size(); ++k)
    {
        const auto& m = messages[k];
        if (m.kind != Kind::additionalData)
            continue;
        // Being neighbours in the vector is not enough: if message 2 was refused, messages 1 and 3
        // sit side by side but must not be joined, so the indices have to be consecutive too. In
        // the order voice, ACED, voice, the ACED goes to the second voice. In the order ACED,
        // voice, ACED, the last one finds the voice taken and is reported.
        if (isSingle (k + 1, m.index + 1) && additionalFor[k + 1] == nullptr)
            additionalFor[k + 1] = &m;
        else if (k > 0 && isSingle (k - 1, m.index - 1) && additionalFor[k - 1] == nullptr)
            additionalFor[k - 1] = &m;
        else
        {
            result.problems.add (where (m.index, m.offset) +
                                 "additional voice data (ACED) with no single voice next to it; skipped.");
        }
    }

    // Decoding waits for a second pass because a voice's additional data may come after it.
    for (size_t k = 0; k < messages.size(); ++k)
    {
        const auto& m = messages[k];
        if (m.kind == Kind::singleVoice)
        {
            auto voice = voiceAt (m, -1);
            decodeSingleVoice (m.data, voice);
            // The header is still part of the message's data, so it is skipped here. Without
            // additional data the voice keeps the initial values of those fields.
            if (additionalFor[k] != nullptr)
                decodeAdditionalData (additionalFor[k]->data + asciiHeaderBytes, voice);
            result.voices.push_back (voice);
        }
        else if (m.kind == Kind::bank)
        {
            // Every slot yields a voice, in bank order; slot 2, for example, is read from byte 256
            // of the data. checkMessage has made sure that all slots are present.
            for (int slot = 0; slot < vmemVoices; ++slot)
            {
                auto voice = voiceAt (m, slot);
                decodePackedVoice (m.data + (size_t) slot * vmemVoiceBytes, voice);
                result.voices.push_back (voice);
            }
        }
    }
    return result;
}

// Failures to read the file are returned in the result: problems gets a line with the full path,
// and fileProblem a phrase without it.
ReadResult readFile (const juce::File& file)
{
    ReadResult result;
    const auto name = file.getFullPathName();

    const auto read = BoundedFile::read (file, maximumFileBytes);
    // Every case except none returns, so the bytes are used only after a complete read.
    switch (read.problem)
    {
    case BoundedFile::Problem::none:
        break;
    case BoundedFile::Problem::missing:
    case BoundedFile::Problem::notRegular:
        result.problems.add (name + ": not a regular file; nothing read.");
        result.fileProblem = "the file is missing or not a regular file";
        return result;
    case BoundedFile::Problem::tooLarge:
        result.problems.add (name + ": " + juce::String (read.size) + " bytes, over the limit of " +
                             juce::String ((juce::int64) maximumFileBytes) + "; nothing read.");
        result.fileProblem = "the file is larger than a SysEx file of voices can be";
        return result;
    // Unlike the case above, this report quotes only the limit, not a size.
    case BoundedFile::Problem::grew:
        result.problems.add (name + ": over the limit of " + juce::String ((juce::int64) maximumFileBytes) +
                             " bytes; nothing read.");
        result.fileProblem = "the file is larger than a SysEx file of voices can be";
        return result;
    case BoundedFile::Problem::unreadable:
        result.problems.add (name + ": cannot be read; nothing read.");
        result.fileProblem = "the file cannot be read";
        return result;
    }

    return readBytes (static_cast<const uint8_t*> (read.bytes.getData()), read.bytes.getSize());
}
} // namespace SysexBank
