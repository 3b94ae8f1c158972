#pragma once

#include <cstdint>

/** A MIDI channel message as the engine and MIDI learn act on it, decoded once from its bytes.
    Data bytes are kept as they came (a malformed one may be above 127); the receivers decide
    what a malformed value means. */
struct MidiEvent
{
    enum class Kind : std::uint8_t
    {
        none, // not a message the engine acts on, or too short to be one
        noteOn,
        noteOff, // a note-off, or a note-on with velocity 0
        controller,
        pitchBend,
        channelPressure, // value: the pressure
        notePressure,    // polyphonic aftertouch; number: the key, value: the pressure
    };

    Kind kind = Kind::none;
    std::uint8_t channel = 0; // 0..15
    /** The key of a note or a note's pressure, the number of a controller. */
    std::uint8_t number = 0;
    /** The velocity of a note-on, the value of a controller, a pressure. */
    std::uint8_t value = 0;
    /** A pitch bend's position, -8192..8191 for well-formed data bytes. */
    int bend = 0;

    /** The channel messages of up to three bytes; everything else (SysEx, system messages,
        truncated messages, a note whose key byte is above 127) is Kind::none. */
    static constexpr MidiEvent decode (const std::uint8_t* data, int numBytes) noexcept
    {
        MidiEvent event;
        if (data == nullptr || numBytes < 1 || numBytes > 3)
            return event;

        const int status = data[0] & 0xf0;
        event.channel = (std::uint8_t) (data[0] & 0x0f);
        if (status == 0xd0 && numBytes >= 2)
        {
            event.kind = Kind::channelPressure;
            event.value = data[1];
            return event;
        }
        if (numBytes < 3)
            return event;

        event.number = data[1];
        event.value = data[2];
        switch (status)
        {
        case 0x90:
        case 0x80:
            if (event.number <= 127)
                event.kind = (status == 0x90 && event.value > 0) ? Kind::noteOn : Kind::noteOff;
            break;
        case 0xa0:
            if (event.number <= 127)
                event.kind = Kind::notePressure;
            break;
        case 0xb0:
            event.kind = Kind::controller;
            break;
        case 0xe0:
            event.kind = Kind::pitchBend;
            event.bend = data[2] * 128 + data[1] - 8192;
            event.number = 0;
            event.value = 0;
            break;
        default:
            break;
        }
        return event;
    }
};
