#pragma once

#include "files/BoundedFile.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

/** Reads the voice dumps of the mid-1980s four-operator FM instruments (DX21, DX27, DX100, TX81Z
    and their kin) from the bytes of a .syx file: 32-voice banks (VMEM, packed, format 4), single
    voices (VCED, format 3) and the TX81Z's additional voice data (ACED, format 7E with the header
    "LM  8976AE"), several messages to a file.

    Every message is F0, 43 (the family's manufacturer ID), 0n (bulk data, channel n), the format,
    the data byte count in two 7-bit bytes, the data, a checksum and F7. The checksum is the two's
    complement of the low 7 bits of the sum of the data bytes; an ASCII header belongs to the data.
    The operators are stored in the order 4, 2, 3, 1 in every format.

    Decoded voices keep the family's own fields and units; turning them into settings of this
    instrument is SysexMapping's job. Message thread or any worker thread, never the audio thread. */
namespace SysexBank
{
/** Files above this size are refused before anything is read. */
constexpr size_t maximumFileBytes = BoundedFile::largestFileBytes;

constexpr int vcedBytes = 93;
constexpr int acedBytes = 23;
constexpr int vmemVoiceBytes = 128;
constexpr int vmemVoices = 32;

/** One operator, in the family's fields. The comments give each field's range. */
struct OperatorData
{
    int attackRate = 31;         // AR 0..31
    int decay1Rate = 0;          // D1R 0..31
    int decay2Rate = 0;          // D2R 0..31 (0 holds the first decay's level while the key is down)
    int releaseRate = 7;         // RR 1..15
    int decay1Level = 15;        // D1L 0..15 (15: no first decay, each step below is 3 dB lower)
    int levelScaling = 0;        // LS 0..99
    int rateScaling = 0;         // RS 0..3
    int egBiasSensitivity = 0;   // EBS 0..7
    int ampModEnable = 0;        // AME 0..1
    int velocitySensitivity = 0; // KVS 0..7
    int outputLevel = 0;         // OUT 0..99
    int coarse = 4;              // CRS 0..63, an index into the family's ratio list (4 is 1.00)
    int detune = 3;              // DBT 0..6, 3 is in tune

    // The TX81Z's additional data (ACED, or bytes 73-80 of a packed voice); zero elsewhere.
    int fixedFrequency = 0; // FIX 0..1
    int fixedRange = 0;     // FIXRG 0..7
    int fine = 0;           // FINE 0..15
    int waveform = 0;       // OSW 0..7 (W1..W8)
    int egShift = 0;        // SHFT 0..3 (off, 48, 24, 12 dB)
};

/** One voice, in the family's fields. */
struct VoiceData
{
    std::array<OperatorData, 4> operators; // [0] is operator 1

    int algorithm = 0;           // ALG 0..7 (shown as 1..8)
    int feedback = 0;            // FBL 0..7
    int lfoSpeed = 35;           // LFS 0..99
    int lfoDelay = 0;            // LFD 0..99
    int pitchModDepth = 0;       // PMD 0..99
    int ampModDepth = 0;         // AMD 0..99
    int lfoSync = 0;             // SY 0..1 (the LFO restarts at every key)
    int lfoWave = 2;             // LFW 0..3: saw up, square, triangle, sample and hold
    int pitchModSensitivity = 0; // PMS 0..7
    int ampModSensitivity = 0;   // AMS 0..3
    int transpose = 24;          // TRPS 0..48, 24 is none
    int polyMono = 0;            // MO 0 poly, 1 mono
    int pitchBendRange = 2;      // PBR 0..12 semitones
    int portamentoMode = 0;      // PM 0 full time, 1 fingered
    int portamentoTime = 0;      // PORT 0..99
    int footVolume = 0;          // FC VOL 0..99
    int sustainSwitch = 1;       // SU 0..1 (the sustain foot switch acts on this voice)
    int portamentoSwitch = 0;    // PO 0..1 (a foot switch turns portamento on and off)
    int chorus = 0;              // CH 0..1 (DX21)
    int wheelPitch = 0;          // MW PITCH 0..99
    int wheelAmplitude = 0;      // MW AMPLI 0..99
    int breathPitch = 0;         // BC PITCH 0..99
    int breathAmplitude = 0;     // BC AMPLI 0..99
    int breathPitchBias = 50;    // BC P BIAS 0..99, 50 is none
    int breathEgBias = 0;        // BC E BIAS 0..99
    std::array<int, 6> pitchEnvelope{99, 99, 99, 50, 50, 50}; // PR1..PR3, PL1..PL3 (DX21)
    std::array<uint8_t, 10> name{};                           // the name's character codes

    bool hasAdditionalData = false; // an ACED came with a single voice, or the voice is from a bank
    int reverbRate = 0;             // REV 0..7
    int footPitch = 0;              // FC PITCH 0..99
    int footAmplitude = 0;          // FC AMPLI 0..99

    // Where the voice came from.
    int messageIndex = 0;  // 1-based, counting every F0 in the file
    size_t byteOffset = 0; // of that message's F0
    int bankSlot = -1;     // 0..31 in a bank, -1 for a single voice
};

/** The voices of a file in the order they appear, and one line for every message, or run of
    stray bytes, that was refused (what and where). */
struct ReadResult
{
    std::vector<VoiceData> voices;
    juce::StringArray problems;

    /** Set when the file as a whole was refused (missing, too large, empty, not SysEx at all):
        what it is, as a phrase ("the file is empty"); the same line is in problems. */
    juce::String fileProblem;
};

/** Decodes every message in the bytes. A refused message adds a line to problems and nothing to
    voices; the messages around it are read as usual. Bytes that hold no SysEx message at all
    (or a standard MIDI file) are refused as a whole, saying what they look like. */
ReadResult readBytes (const uint8_t* data, size_t numBytes);

/** Reads a regular file of at most maximumFileBytes and decodes it; a missing, special, unreadable
    or too large file gives one problem line and no voices. */
ReadResult readFile (const juce::File& file);
} // namespace SysexBank
