#pragma once

// A writer of the four-operator FM family's SysEx messages, from the published layouts and apart
// from the reader, for tests that need banks and voices as bytes.

#include "presets/SysexBank.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

namespace SysexTestWriter
{
using SysexBank::OperatorData;
using SysexBank::VoiceData;

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------------------
// The writer: the published layouts, written out here on their own.

// Every format stores the operators as 4, 2, 3, 1.
inline constexpr std::array<int, 4> storedOperator{4, 2, 3, 1};

struct OperatorField
{
    const char* name;
    int OperatorData::*member;
    int low, high;
    int vced;              // offset in a 13-byte VCED operator block, -1 when not there
    int aced;              // offset in a 5-byte ACED operator block, -1 when not there
    int packedByte, shift; // place in the packed voice: byte in the 10-byte block (or 73 + 2 x block
    int bits;              // + n for the additional bytes, given as 100 + n), shift and width
};

// clang-format off
inline const std::vector<OperatorField> operatorFields {
    { "AR",   &OperatorData::attackRate,          0, 31,  0, -1,  0, 0, 5 },
    { "D1R",  &OperatorData::decay1Rate,          0, 31,  1, -1,  1, 0, 5 },
    { "D2R",  &OperatorData::decay2Rate,          0, 31,  2, -1,  2, 0, 5 },
    { "RR",   &OperatorData::releaseRate,         1, 15,  3, -1,  3, 0, 4 },
    { "D1L",  &OperatorData::decay1Level,         0, 15,  4, -1,  4, 0, 4 },
    { "LS",   &OperatorData::levelScaling,        0, 99,  5, -1,  5, 0, 7 },
    { "RS",   &OperatorData::rateScaling,         0,  3,  6, -1,  9, 3, 2 },
    { "EBS",  &OperatorData::egBiasSensitivity,   0,  7,  7, -1,  6, 3, 3 },
    { "AME",  &OperatorData::ampModEnable,        0,  1,  8, -1,  6, 6, 1 },
    { "KVS",  &OperatorData::velocitySensitivity, 0,  7,  9, -1,  6, 0, 3 },
    { "OUT",  &OperatorData::outputLevel,         0, 99, 10, -1,  7, 0, 7 },
    { "CRS",  &OperatorData::coarse,              0, 63, 11, -1,  8, 0, 6 },
    { "DBT",  &OperatorData::detune,              0,  6, 12, -1,  9, 0, 3 },
    { "FIX",  &OperatorData::fixedFrequency,      0,  1, -1,  0, 100, 3, 1 },
    { "FIXRG",&OperatorData::fixedRange,          0,  7, -1,  1, 100, 0, 3 },
    { "FINE", &OperatorData::fine,                0, 15, -1,  2, 101, 0, 4 },
    { "OSW",  &OperatorData::waveform,            0,  7, -1,  3, 101, 4, 3 },
    { "SHFT", &OperatorData::egShift,             0,  3, -1,  4, 100, 4, 2 },
};
// clang-format on

struct VoiceField
{
    const char* name;
    int VoiceData::*member;
    int low, high;
    int vced; // offset in the VCED (or 93 + n for the ACED's n), -1 when not there
    int packedByte, shift, bits;
};

// clang-format off
inline const std::vector<VoiceField> voiceFields {
    { "ALG",       &VoiceData::algorithm,           0,  7, 52, 40, 0, 3 },
    { "FBL",       &VoiceData::feedback,            0,  7, 53, 40, 3, 3 },
    { "LFS",       &VoiceData::lfoSpeed,            0, 99, 54, 41, 0, 7 },
    { "LFD",       &VoiceData::lfoDelay,            0, 99, 55, 42, 0, 7 },
    { "PMD",       &VoiceData::pitchModDepth,       0, 99, 56, 43, 0, 7 },
    { "AMD",       &VoiceData::ampModDepth,         0, 99, 57, 44, 0, 7 },
    { "SY",        &VoiceData::lfoSync,             0,  1, 58, 40, 6, 1 },
    { "LFW",       &VoiceData::lfoWave,             0,  3, 59, 45, 0, 2 },
    { "PMS",       &VoiceData::pitchModSensitivity, 0,  7, 60, 45, 4, 3 },
    { "AMS",       &VoiceData::ampModSensitivity,   0,  3, 61, 45, 2, 2 },
    { "TRPS",      &VoiceData::transpose,           0, 48, 62, 46, 0, 6 },
    { "MO",        &VoiceData::polyMono,            0,  1, 63, 48, 3, 1 },
    { "PBR",       &VoiceData::pitchBendRange,      0, 12, 64, 47, 0, 4 },
    { "PM",        &VoiceData::portamentoMode,      0,  1, 65, 48, 0, 1 },
    { "PORT",      &VoiceData::portamentoTime,      0, 99, 66, 49, 0, 7 },
    { "FC VOL",    &VoiceData::footVolume,          0, 99, 67, 50, 0, 7 },
    { "SU",        &VoiceData::sustainSwitch,       0,  1, 68, 48, 2, 1 },
    { "PO",        &VoiceData::portamentoSwitch,    0,  1, 69, 48, 1, 1 },
    { "CH",        &VoiceData::chorus,              0,  1, 70, 48, 4, 1 },
    { "MW PITCH",  &VoiceData::wheelPitch,          0, 99, 71, 51, 0, 7 },
    { "MW AMPLI",  &VoiceData::wheelAmplitude,      0, 99, 72, 52, 0, 7 },
    { "BC PITCH",  &VoiceData::breathPitch,         0, 99, 73, 53, 0, 7 },
    { "BC AMPLI",  &VoiceData::breathAmplitude,     0, 99, 74, 54, 0, 7 },
    { "BC P BIAS", &VoiceData::breathPitchBias,     0, 99, 75, 55, 0, 7 },
    { "BC E BIAS", &VoiceData::breathEgBias,        0, 99, 76, 56, 0, 7 },
    { "REV",       &VoiceData::reverbRate,          0,  7, 93 + 20, 81, 0, 3 },
    { "FC PITCH",  &VoiceData::footPitch,           0, 99, 93 + 21, 82, 0, 7 },
    { "FC AMPLI",  &VoiceData::footAmplitude,       0, 99, 93 + 22, 83, 0, 7 },
};
// clang-format on

inline constexpr int nameVced = 77, namePacked = 57, pitchEnvelopeVced = 87, pitchEnvelopePacked = 67;

inline OperatorData& familyOperator (VoiceData& v, int number) { return v.operators[(size_t) number - 1]; }
inline const OperatorData& familyOperator (const VoiceData& v, int number)
{
    return v.operators[(size_t) number - 1];
}

inline void setName (VoiceData& v, const std::string& text)
{
    for (size_t i = 0; i < v.name.size(); ++i)
        v.name[i] = (uint8_t) (i < text.size() ? text[i] : ' ');
}

/** The 93 VCED bytes. */
inline Bytes vcedData (const VoiceData& v)
{
    Bytes d (93, 0);
    for (int block = 0; block < 4; ++block)
        for (const auto& f : operatorFields)
            if (f.vced >= 0)
                d[(size_t) (block * 13 + f.vced)] =
                    (uint8_t) (familyOperator (v, storedOperator[(size_t) block]).*f.member);
    for (const auto& f : voiceFields)
        if (f.vced < 93)
            d[(size_t) f.vced] = (uint8_t) (v.*f.member);
    for (size_t i = 0; i < 10; ++i)
        d[nameVced + i] = v.name[i];
    for (size_t i = 0; i < 6; ++i)
        d[pitchEnvelopeVced + i] = (uint8_t) v.pitchEnvelope[i];
    return d;
}

/** The ACED's header and 23 bytes. */
inline Bytes acedData (const VoiceData& v)
{
    const std::string header = "LM  8976AE";
    Bytes d (header.begin(), header.end());
    d.resize (10 + 23, 0);
    for (int block = 0; block < 4; ++block)
        for (const auto& f : operatorFields)
            if (f.aced >= 0)
                d[(size_t) (10 + block * 5 + f.aced)] =
                    (uint8_t) (familyOperator (v, storedOperator[(size_t) block]).*f.member);
    for (const auto& f : voiceFields)
        if (f.vced >= 93)
            d[(size_t) (10 + f.vced - 93)] = (uint8_t) (v.*f.member);
    return d;
}

inline void pack (Bytes& d, size_t byte, int shift, int bits, int value)
{
    ASSERT_GE (value, 0);
    ASSERT_LT (value, 1 << bits);
    d[byte] = (uint8_t) (d[byte] | (value << shift));
}

/** One packed 128-byte bank voice. */
inline Bytes packedVoice (const VoiceData& v)
{
    Bytes d (128, 0);
    for (int block = 0; block < 4; ++block)
        for (const auto& f : operatorFields)
        {
            const auto byte =
                f.packedByte >= 100 ? 73 + block * 2 + (f.packedByte - 100) : block * 10 + f.packedByte;
            pack (d, (size_t) byte, f.shift, f.bits,
                  familyOperator (v, storedOperator[(size_t) block]).*f.member);
        }
    for (const auto& f : voiceFields)
        pack (d, (size_t) f.packedByte, f.shift, f.bits, v.*f.member);
    for (size_t i = 0; i < 10; ++i)
        d[namePacked + i] = v.name[i];
    for (size_t i = 0; i < 6; ++i)
        d[pitchEnvelopePacked + i] = (uint8_t) v.pitchEnvelope[i];
    return d;
}

/** F0, 43, 0n, the format, the count in two 7-bit bytes, the data, the checksum, F7. */
inline Bytes message (uint8_t format, const Bytes& data, int channel = 0)
{
    Bytes m;
    m.reserve (data.size() + 8);
    for (const auto b :
         {0xF0, 0x43, channel, (int) format, (int) (data.size() >> 7), (int) (data.size() & 0x7F)})
        m.push_back ((uint8_t) b);
    int sum = 0;
    for (const auto b : data)
    {
        sum += b;
        m.push_back (b);
    }
    m.push_back ((uint8_t) ((128 - (sum & 0x7F)) & 0x7F));
    m.push_back (0xF7);
    return m;
}

inline Bytes vcedMessage (const VoiceData& v) { return message (0x03, vcedData (v)); }
inline Bytes acedMessage (const VoiceData& v) { return message (0x7E, acedData (v)); }

inline Bytes bankMessage (const std::vector<VoiceData>& voices)
{
    Bytes data;
    for (const auto& v : voices)
    {
        const auto p = packedVoice (v);
        data.insert (data.end(), p.begin(), p.end());
    }
    return message (0x04, data);
}

inline Bytes join (std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

/** A voice with a different, in-range value in every field; the operators differ from each other
    in every field that has room for it. */
inline VoiceData knownVoice (int seed)
{
    VoiceData v;
    int k = 0;
    for (int number = 1; number <= 4; ++number)
        for (const auto& f : operatorFields)
            familyOperator (v, number).*f.member =
                f.low + (seed * 31 + (k++ % 18) * 7 + number * 13) % (f.high - f.low + 1);
    for (const auto& f : voiceFields)
        v.*f.member = f.low + (seed * 17 + (k++) * 5) % (f.high - f.low + 1);
    for (size_t i = 0; i < 6; ++i)
        v.pitchEnvelope[i] = (seed * 11 + (int) i * 19) % 100;
    setName (v, "VOICE " + std::to_string (seed) + "~");
    return v;
}

/** A bank of 32 voices that all make a sound, as users' banks do: every algorithm, feedback,
    rates, levels, waves, fixed frequencies, EG shift and the LFO in many combinations. The names
    are trimmed, clash (in case too), are blank or hold characters a file name cannot. */
inline std::vector<VoiceData> playableBank()
{
    static const std::array<const char*, 8> names{"E.PIANO 1 ", "  BASS    ", "  BASS    ", "bass      ",
                                                  "          ", "A/B       ", "../../x   ", "Brass:1   "};
    std::vector<VoiceData> voices;
    for (int i = 0; i < 32; ++i)
    {
        VoiceData v;
        v.algorithm = i % 8;
        v.feedback = (i * 3) % 8;
        v.lfoSpeed = 20 + i * 2;
        v.lfoDelay = (i * 7) % 60;
        v.pitchModDepth = (i % 4) * 10;
        v.pitchModSensitivity = i % 8;
        v.ampModDepth = (i % 3) * 30;
        v.ampModSensitivity = i % 4;
        v.lfoWave = i % 4;
        v.transpose = 24 + (i % 5) - 2;
        v.polyMono = i % 6 == 5 ? 1 : 0;
        v.portamentoTime = (i % 4) * 20;
        v.hasAdditionalData = true;
        for (int n = 0; n < 4; ++n)
        {
            auto& op = v.operators[(size_t) n];
            op.attackRate = 31 - ((i + n) % 4) * 4;
            op.decay1Rate = 4 + (i + 3 * n) % 20;
            op.decay1Level = 8 + (i + n) % 8;
            op.decay2Rate = (i + n) % 3 == 0 ? 0 : (i + n) % 12;
            op.releaseRate = 4 + (i + n) % 10;
            op.levelScaling = (i * 13 + n * 7) % 60;
            op.rateScaling = (i + n) % 4;
            op.velocitySensitivity = (i + n) % 8;
            op.ampModEnable = (i + n) % 2;
            op.outputLevel = 80 + (i + 5 * n) % 20;
            op.coarse = (i * 5 + n * 3) % 24;
            op.detune = (i + n) % 7;
            op.waveform = (i + n) % 8;
            op.fine = (i * 3 + n) % 16;
            op.egShift = i % 7 == 3 ? 1 + n % 3 : 0;
            op.fixedFrequency = i % 9 == 4 && n == 3 ? 1 : 0;
            op.fixedRange = i % 8;
        }
        setName (v, i < (int) names.size() ? names[(size_t) i] : "VOICE " + std::to_string (i));
        voices.push_back (v);
    }
    return voices;
}

/** A file of the given bytes in the folder. */
inline juce::File writeFile (const juce::File& folder, const juce::String& name, const Bytes& bytes)
{
    const auto file = folder.getChildFile (name);
    EXPECT_TRUE (TestSupport::TempFolder::writeBytes (file, bytes.data(), bytes.size())) << name;
    return file;
}
} // namespace SysexTestWriter
