// Patch import from the four-operator FM family's SysEx dumps: the reader against messages that
// a writer (SysexTestWriter.h) builds from the published layouts, the refusal of every kind of
// bad input, the mapping field by field, and the curves it uses.

#include "engine/AlgorithmTable.h"
#include "engine/WaveTables.h"
#include "presets/SysexBank.h"
#include "presets/SysexMapping.h"
#include "tests/presets/SysexTestWriter.h"
#include "tests/support/TestHelpers.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>

using SysexBank::OperatorData;
using SysexBank::VoiceData;
using testing::HasSubstr;

namespace
{
using namespace SysexTestWriter;

// An empty vector passes size 0 and a pointer that may be null. The read ({}) check further down
// relies on this wrapper to show that even such input gives a problem line.
SysexBank::ReadResult read (const Bytes& bytes) { return SysexBank::readBytes (bytes.data(), bytes.size()); }

// Used as the text after a failed check, so that a test which finds the wrong number of voices or
// problems also shows the reader's own reasons, one to a line.
std::string problemsOf (const SysexBank::ReadResult& r)
{
    return r.problems.joinIntoString ("\n").toStdString();
}

// Walks the same field tables the writer uses, so a field added to a table is written and compared
// with no change here. A VCED has no room for the ACED fields; with withAdditional false those
// must read as 0 whatever the written voice held, and hasAdditionalData must be false. The name
// and the pitch envelope are in the VCED itself, so they are compared in both cases.
void expectSameFields (const VoiceData& written, const VoiceData& read, bool withAdditional,
                       const std::string& where)
{
    for (int number = 1; number <= 4; ++number)
        for (const auto& f : operatorFields)
        {
            // The operator table marks a field that is only in the ACED with a VCED offset of -1,
            // as for FIX or OSW.
            const bool additional = f.vced < 0;
            const auto expected =
                (additional && ! withAdditional) ? 0 : familyOperator (written, number).*f.member;
            EXPECT_EQ (familyOperator (read, number).*f.member, expected)
                << where << " OP" << number << " " << f.name;
        }
    for (const auto& f : voiceFields)
    {
        // The voice table marks them another way: 93 + n stands for byte n of the ACED, so REV at
        // 93 + 20 is additional while BC E BIAS at 76 is not. The operator test for a negative
        // offset would never match here.
        const bool additional = f.vced >= 93;
        const auto expected = (additional && ! withAdditional) ? 0 : written.*f.member;
        EXPECT_EQ (read.*f.member, expected) << where << " " << f.name;
    }
    EXPECT_EQ (read.name, written.name) << where;
    EXPECT_EQ (read.pitchEnvelope, written.pitchEnvelope) << where;
    EXPECT_EQ (read.hasAdditionalData, withAdditional) << where;
}

// ---------------------------------------------------------------------------------------------
// Reading.

TEST (SysexReader, BankGivesEveryFieldOfEveryVoice)
{
    // Each slot gets its own seed, so a voice read from the wrong 128-byte block would show up as
    // wrong field values and a wrong name.
    std::vector<VoiceData> voices;
    for (int i = 0; i < 32; ++i)
        voices.push_back (knownVoice (i));

    const auto result = read (bankMessage (voices));
    EXPECT_TRUE (result.problems.isEmpty()) << problemsOf (result);
    // An assertion rather than an expectation, because the loop below indexes the result and must
    // not run past a shorter one.
    ASSERT_EQ (result.voices.size(), 32u);
    for (int i = 0; i < 32; ++i)
    {
        expectSameFields (voices[(size_t) i], result.voices[(size_t) i], true, "voice " + std::to_string (i));
        // Slots count from 0 and messages from 1. All 32 voices come from the single message of
        // the file, so the message index stays at 1 while the slot moves.
        EXPECT_EQ (result.voices[(size_t) i].bankSlot, i);
        EXPECT_EQ (result.voices[(size_t) i].messageIndex, 1);
    }
}

TEST (SysexReader, SingleVoiceTakesTheAdditionalDataNextToIt)
{
    // Two different voices, so that additional data paired with the wrong single voice shows up in
    // the field comparison.
    const auto a = knownVoice (3), b = knownVoice (4);

    const auto alone = read (vcedMessage (a));
    ASSERT_EQ (alone.voices.size(), 1u) << problemsOf (alone);
    expectSameFields (a, alone.voices[0], false, "VCED alone");
    // A slot of -1 tells a single voice from one in a bank, where 0 is a real slot.
    EXPECT_EQ (alone.voices[0].bankSlot, -1);

    // The documented order is ACED, then VCED; the reverse is also taken.
    const auto documented =
        read (join ({acedMessage (a), vcedMessage (a), acedMessage (b), vcedMessage (b)}));
    EXPECT_TRUE (documented.problems.isEmpty()) << problemsOf (documented);
    ASSERT_EQ (documented.voices.size(), 2u);
    expectSameFields (a, documented.voices[0], true, "ACED then VCED, first");
    expectSameFields (b, documented.voices[1], true, "ACED then VCED, second");
    // The index counts every message, the ACED ones too, and names the VCED of the pair: b's voice
    // data is the fourth message.
    EXPECT_EQ (documented.voices[1].messageIndex, 4);
    // The offset likewise points at the F0 of the VCED, not at the ACED before it. An ACED message
    // is 33 + 8 = 41 bytes and a VCED message 93 + 8 = 101, so this is 41 + 101 + 41 = 183.
    EXPECT_EQ (documented.voices[1].byteOffset,
               acedMessage (a).size() + vcedMessage (a).size() + acedMessage (b).size());

    const auto reversed = read (join ({vcedMessage (a), acedMessage (a)}));
    EXPECT_TRUE (reversed.problems.isEmpty()) << problemsOf (reversed);
    ASSERT_EQ (reversed.voices.size(), 1u);
    expectSameFields (a, reversed.voices[0], true, "VCED then ACED");

    // Additional data with no single voice beside it imports nothing.
    const auto orphan =
        read (join ({acedMessage (a), bankMessage (std::vector<VoiceData> (32, b)), acedMessage (b)}));
    // The bank lies between the two ACED messages, so neither has a VCED as its neighbour. The
    // bank's own voices are packed with their additional fields and still import in full.
    EXPECT_EQ (orphan.voices.size(), 32u);
    ASSERT_EQ (orphan.problems.size(), 2) << problemsOf (orphan);
    EXPECT_THAT (orphan.problems[0].toStdString(), HasSubstr ("Message 1 at byte 0: additional voice data"));
    EXPECT_THAT (orphan.problems[1].toStdString(), HasSubstr ("Message 3"));
}

TEST (SysexReader, ChecksumOfZeroIsTaken)
{
    // Data that sums to a multiple of 128 has the checksum 0.
    auto v = knownVoice (9);
    // The data is built first and altered before message() wraps it, so that the checksum is
    // worked out over the altered bytes.
    auto data = vcedData (v);
    int sum = 0;
    for (size_t i = 0; i < data.size(); ++i)
        sum += i == 86 ? 0 : data[i];
    // Fills the sum up to the next multiple of 128: if the other bytes leave a remainder of 2,
    // this one becomes 126. The outer remainder turns 128 into 0 when nothing is needed, which
    // keeps the value a 7-bit data byte.
    data[86] = (uint8_t) ((128 - sum % 128) % 128); // the name's last character
    ASSERT_LT (data[86], 128);
    const auto bytes = message (0x03, data);
    // The checksum is the byte just before the F7. This makes sure that the case under test was
    // really built before the reader is asked about it.
    ASSERT_EQ (bytes[bytes.size() - 2], 0);
    const auto result = read (bytes);
    EXPECT_TRUE (result.problems.isEmpty()) << problemsOf (result);
    EXPECT_EQ (result.voices.size(), 1u);
}

TEST (SysexReader, BankCountAsOneManualPrintsItIsTaken)
{
    auto bank = bankMessage (std::vector<VoiceData> (32, knownVoice (1)));
    // The writer puts 0x20 0x00 here, which is 32 x 128 = 4096 in 7-bit halves. The bytes 0x10
    // 0x00 make 4096 only when read as plain 8-bit bytes; as 7-bit halves they would be 2048. The
    // checksum covers the data alone, so it still holds after this change.
    bank[4] = 0x10;
    bank[5] = 0x00;
    const auto result = read (bank);
    EXPECT_TRUE (result.problems.isEmpty()) << problemsOf (result);
    EXPECT_EQ (result.voices.size(), 32u);
}

// One broken message and a part of the line it must produce. Only a part is matched, so the rest
// of the wording can change without touching the table.
struct BadCase
{
    const char* what;
    // A function, so that each message is built when its turn comes. The lambdas capture the
    // test's locals by reference and so must not outlive the test body.
    std::function<Bytes()> bytes;
    const char* expected;
};

// Each case breaks one thing and keeps the rest valid where it can. The wrong lengths go through
// message(), for example, which gives them a matching count and checksum, so that only the length
// can be the reason for the refusal.
TEST (SysexReader, EachBadMessageGetsOneLineAndTheOthersStillImport)
{
    const auto good = knownVoice (7);
    // Takes the message by value, so the shared good message stays whole for the next case.
    // Despite the name it sets any byte: the cases use index 1 for the manufacturer, 3 for the
    // format and 5 for the low half of the count. None of these is under the checksum.
    const auto withCountByte = [] (Bytes m, int index, uint8_t value)
    {
        m[(size_t) index] = value;
        return m;
    };
    // This message is 101 bytes long, which is where the expected texts get their numbers: without
    // its F7 it is cut off after 100 bytes. Its count bytes are 0x00 0x5D for 93, so 0x5C claims
    // 92.
    const auto vced = vcedMessage (good);

    // clang-format off
    const std::vector<BadCase> cases {
        { "no F7 before the next message", [&] { return Bytes (vced.begin(), vced.end() - 1); }, "Message 1 at byte 0: cut off after 100 bytes with no F7" },
        { "fewer data bytes than the format", [&] { auto d = vcedData (good); d.resize (90); return message (0x03, d); }, "holds 90 of its 93 data bytes (truncated)" },
        { "more data bytes than the format", [&] { auto d = vcedData (good); d.resize (95, 1); return message (0x03, d); }, "holds 95 data bytes where the format has 93" },
        { "wrong checksum", [&] { auto m = vced; m[m.size() - 2] ^= 0x01; return m; }, "checksum 0x" },
        { "a data byte changed", [&] { auto m = vced; m[20] ^= 0x04; return m; }, "checksum" },
        { "another manufacturer", [&] { return withCountByte (vced, 1, 0x41); }, "manufacturer ID 0x41 is not the family's" },
        { "three-byte manufacturer ID", [&] { return withCountByte (vced, 1, 0x00); }, "three-byte manufacturer ID 00" },
        { "another format", [&] { return withCountByte (vced, 3, 0x09); }, "format 0x09 is not a voice format" },
        { "performance data", [&] { auto d = acedData (good); d[8] = 'P'; return message (0x7E, d); }, "\"LM  8976PE\" data is not a voice" },
        { "parameter change", [&] { return Bytes { 0xF0, 0x43, 0x10, 0x12, 0x34, 0x05, 0xF7 }; }, "a parameter change, not a voice dump" },
        { "dump request", [&] { return Bytes { 0xF0, 0x43, 0x20, 0x04, 0xF7 }; }, "a dump request, not a voice dump" },
        { "byte count wrong", [&] { return withCountByte (vced, 5, 0x5C); }, "byte count 0x00 0x5C says 92 data bytes" },
        { "too short", [&] { return Bytes { 0xF0, 0x43, 0xF7 }; }, "too short" },
        { "status byte inside", [&] { auto m = vced; m[30] = 0x90; return m; }, "status byte 0x90 at byte 30 inside the message" },
        { "garbage before", [&] { return Bytes { 'h', 'e', 'l', 'l', 'o', 0x00, 0x7F, 0xF7, 0x80 }; }, "Bytes 0 to 8: 9 bytes outside any SysEx message" },
        { "bank with a bad checksum", [&] { auto m = bankMessage (std::vector<VoiceData> (32, good)); m[100] ^= 0x01; return m; }, "checksum" },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        // The good message comes after the bad one, so the reader has to find its way back to the
        // next F0. In the case with no F7 it is that F0 which ends the broken message.
        const auto result = read (join ({c.bytes(), vced}));
        // Exactly one line for each bad message: a second reason for the same bytes, or a
        // complaint about the good message, fails here. The garbage case needs this too, as its
        // nine stray bytes, an F7 and a 0x80 among them, must be reported as one run.
        ASSERT_EQ (result.problems.size(), 1) << c.what << "\n" << problemsOf (result);
        EXPECT_THAT (result.problems[0].toStdString(), HasSubstr (c.expected)) << c.what;
        EXPECT_THAT (result.problems[0].toStdString(), HasSubstr ("skipped")) << c.what;
        ASSERT_EQ (result.voices.size(), 1u) << c.what;
        // One voice could also be the broken one taken by mistake with the good one lost, but the
        // cases that damage the voice data are already held to their one skipped line above.
        EXPECT_EQ (result.voices[0].name, good.name) << c.what;
    }

    // Cut off by the end of the file, and nothing at all.
    const auto cut = read (Bytes (vced.begin(), vced.begin() + 40));
    EXPECT_TRUE (cut.voices.empty());
    ASSERT_EQ (cut.problems.size(), 1);
    EXPECT_THAT (cut.problems[0].toStdString(), HasSubstr ("cut off after 40 bytes"));
    // An empty input is itself a problem and gets a line, so a user never sees an import that ends
    // with neither voices nor a reason.
    EXPECT_EQ (read ({}).problems.size(), 1);
}

TEST (SysexReader, ManyMessagesInOneFile)
{
    std::vector<VoiceData> bank;
    for (int i = 0; i < 32; ++i)
        bank.push_back (knownVoice (40 + i));
    const auto a = knownVoice (80), b = knownVoice (81);
    // Index 10 is data byte 4, after the six header bytes, so the message keeps its framing and
    // its length and fails on the checksum alone.
    auto broken = vcedMessage (b);
    broken[10] ^= 1;

    const auto result = read (join (
        {vcedMessage (a), bankMessage (bank), broken, acedMessage (b), vcedMessage (b), bankMessage (bank)}));
    ASSERT_EQ (result.problems.size(), 1) << problemsOf (result);
    EXPECT_THAT (result.problems[0].toStdString(), HasSubstr ("Message 3 at byte"));
    // One single voice, 32 from the bank, none from the broken message, one from the pair and 32
    // from the second bank: 1 + 32 + 0 + 1 + 32 = 66. The result keeps the order of the file, and
    // the indexes below depend on that.
    ASSERT_EQ (result.voices.size(), 66u);
    // The neighbour of this VCED is a bank, so it gets no additional data even though an ACED
    // stands later in the file.
    expectSameFields (a, result.voices[0], false, "first single voice");
    expectSameFields (bank[31], result.voices[32], true, "end of the first bank");
    // The ACED here has the broken VCED on one side and the good one on the other. It has to go to
    // the good one, so a refused message must not use it up.
    expectSameFields (b, result.voices[33], true, "paired voice after the broken one");
    expectSameFields (bank[0], result.voices[34], true, "start of the second bank");
    // A refused message still counts, as do both halves of the pair: the second bank is the sixth
    // message of the file.
    EXPECT_EQ (result.voices[34].messageIndex, 6);
}

TEST (SysexReader, RandomBytesNeverCrashAndNeverImport)
{
    // The standard fixes the sequence this generator gives for a seed, so a failing round can be
    // run again with the same bytes.
    std::mt19937 random (20261230);
    for (int round = 0; round < 300; ++round)
    {
        // The length runs from 0 to 4999, so an empty input can come up as well. The round
        // brackets matter: braces would make a vector that holds this one number.
        Bytes bytes ((size_t) (random() % 5000));
        // A quarter of the bytes are drawn from 0xF0 to 0xFF, so that message starts and ends turn
        // up often and the input goes deeper into the reader than even noise would.
        for (auto& b : bytes)
            b = (uint8_t) (random() % 4 == 0 ? 0xF0 + random() % 16 : random() % 256);
        const auto result = read (bytes);
        // To import, noise would need the right header, count, length and checksum all at once.
        // With the seed fixed the outcome does not change between runs.
        EXPECT_TRUE (result.voices.empty()) << round;
        EXPECT_FALSE (result.problems.isEmpty()) << round;
    }
}

TEST (SysexFile, ReadsRegularFilesUpToTheLimitOnly)
{
    const auto folder = TestHelpers::testHome().getChildFile ("sysex-files");
    ASSERT_TRUE (folder.createDirectory());

    // A bank message is 32 x 128 + 8 = 4104 bytes, the size that the padding below is worked out
    // from.
    const auto bank = bankMessage (std::vector<VoiceData> (32, knownVoice (5)));
    const auto good = folder.getChildFile ("bank.syx");
    ASSERT_TRUE (good.replaceWithData (bank.data(), bank.size()));
    const auto ok = SysexBank::readFile (good);
    EXPECT_TRUE (ok.problems.isEmpty()) << problemsOf (ok);
    EXPECT_EQ (ok.voices.size(), 32u);

    // Exactly at the limit it is read; one byte more and nothing is.
    Bytes padded (SysexBank::maximumFileBytes - bank.size(), 0x00);
    // The padding goes in front and the bank last, so that the file is exactly 1048576 bytes long.
    // A reader that stopped early would lose the end of the bank and give no voices.
    padded.insert (padded.end(), bank.begin(), bank.end());
    const auto atLimit = folder.getChildFile ("at-limit.syx");
    ASSERT_TRUE (atLimit.replaceWithData (padded.data(), padded.size()));
    const auto limitResult = SysexBank::readFile (atLimit);
    EXPECT_EQ (limitResult.voices.size(), 32u);
    EXPECT_EQ (limitResult.problems.size(), 1) << problemsOf (limitResult); // the padding

    // One more zero at the front takes the file one byte over. The bank inside it is still whole,
    // so finding no voices shows that the file is refused as a whole and not cut down to the
    // limit.
    padded.insert (padded.begin(), 0x00);
    const auto over = folder.getChildFile ("over.syx");
    ASSERT_TRUE (over.replaceWithData (padded.data(), padded.size()));
    const auto overResult = SysexBank::readFile (over);
    EXPECT_TRUE (overResult.voices.empty());
    ASSERT_EQ (overResult.problems.size(), 1);
    EXPECT_THAT (overResult.problems[0].toStdString(), HasSubstr ("over the limit of 1048576"));

    // A folder, a path with nothing there and a device. Reading /dev/zero never reaches an end, so
    // it has to be turned away for what it is and not by a length found while reading. On a system
    // without it the path does not exist and belongs with the second case.
    for (const auto& file : {folder, folder.getChildFile ("missing.syx"), juce::File ("/dev/zero")})
    {
        const auto result = SysexBank::readFile (file);
        EXPECT_TRUE (result.voices.empty()) << file.getFullPathName();
        ASSERT_EQ (result.problems.size(), 1) << file.getFullPathName();
        EXPECT_THAT (result.problems[0].toStdString(), HasSubstr ("not a regular file"));
    }
}

// ---------------------------------------------------------------------------------------------
// Mapping.

using SysexMapping::ImportedPatch;

/** A voice with everything neutral: what it maps to needs no report. */
VoiceData plainVoice()
{
    // Fields that are not set here keep the defaults of VoiceData. The report tests change one
    // thing on top of this voice, so they rely on those defaults mapping without a word, which
    // PlainVoiceNeedsNoReport checks.
    VoiceData v;
    for (auto& op : v.operators)
        op.outputLevel = 90;
    setName (v, "PLAIN");
    return v;
}

// The family's charts: who modulates whom, and the carriers.
struct FamilyAlgorithm
{
    // The numbers are the family's operators 1 to 4, not array indexes. The feedback of operator 4
    // onto itself is not listed as an edge.
    std::vector<std::pair<int, int>> edges; // {from, to}
    std::vector<int> carriers;
};

// clang-format off
const std::array<FamilyAlgorithm, 8> familyAlgorithms { {
    { { { 4, 3 }, { 3, 2 }, { 2, 1 } }, { 1 } },
    { { { 4, 2 }, { 3, 2 }, { 2, 1 } }, { 1 } },
    { { { 4, 1 }, { 3, 2 }, { 2, 1 } }, { 1 } },
    { { { 4, 3 }, { 3, 1 }, { 2, 1 } }, { 1 } },
    { { { 4, 3 }, { 2, 1 } }, { 1, 3 } },
    { { { 4, 3 }, { 4, 2 }, { 4, 1 } }, { 1, 2, 3 } },
    { { { 4, 3 } }, { 1, 2, 3 } },
    { {}, { 1, 2, 3, 4 } },
} };
// clang-format on

TEST (SysexMapping, AlgorithmRoutesReproduceTheFamilysCharts)
{
    // Shows that each family algorithm and its routed row are the same graph once the operators
    // are renumbered. The numbering must be one to one, the counts must agree and each listed
    // connection must be present; together these leave no room for an extra connection in the row.
    for (int a = 0; a < 8; ++a)
    {
        const auto& route = SysexMapping::algorithmRoutes()[(size_t) a];
        const auto& row = AlgorithmTable[(size_t) route.row];
        // Turns a family operator number into this instrument's. The route holds indexes from 0
        // while the charts and modulates() count from 1, hence the -1 on the way in and the +1 on
        // the way out.
        const auto here = [&] (int familyOperator)
        { return route.operatorFor[(size_t) familyOperator - 1] + 1; };

        // Counts how often each target is used. Four ones mean that no two family operators land
        // on the same operator, without which the comparison of counts below would prove nothing.
        std::array<int, 4> seen{};
        for (int op = 1; op <= 4; ++op)
            ++seen[(size_t) here (op) - 1];
        EXPECT_EQ (seen, (std::array<int, 4>{1, 1, 1, 1})) << "algorithm " << a + 1;

        // Every pair is tried, an operator with itself included, so a row that listed its feedback
        // as a modulation would give one edge too many.
        int edges = 0;
        for (int from = 1; from <= 4; ++from)
            for (int to = 1; to <= 4; ++to)
                edges += row.modulates (from, to) ? 1 : 0;
        EXPECT_EQ (edges, (int) familyAlgorithms[(size_t) a].edges.size()) << "algorithm " << a + 1;
        for (const auto& [from, to] : familyAlgorithms[(size_t) a].edges)
            EXPECT_TRUE (row.modulates (here (from), here (to)))
                << "algorithm " << a + 1 << ": " << from << ">" << to;

        EXPECT_EQ (row.numCarriers(), (int) familyAlgorithms[(size_t) a].carriers.size())
            << "algorithm " << a + 1;
        for (const auto carrier : familyAlgorithms[(size_t) a].carriers)
            EXPECT_TRUE (row.isCarrier[(size_t) here (carrier) - 1])
                << "algorithm " << a + 1 << " carrier " << carrier;

        // Only operator 4 feeds back, in both.
        const bool sameFeedbackOperator = here (4) == 4;
        // The feedback is exact just when the family's operator 4 is also operator 4 here.
        // Otherwise the route has to say that it is moved or lost, which
        // RenumberedAlgorithmsTakeEachOperatorAlong follows through to the report.
        EXPECT_EQ (route.feedback == SysexMapping::AlgorithmRoute::Feedback::exact, sameFeedbackOperator)
            << "algorithm " << a + 1;
    }
}

using P = ParamId;
using F = ::OperatorField;

// The index counts from 0, so op (0, ...) belongs to OP1. F is the global enumeration of parameter
// fields, not the writer's struct of the same name, which is also visible in this namespace.
constexpr ParamId op (int index, F field) { return ParameterSet::operatorParam (index, field); }

/** What a parameter holds once the value is stored: limited to its range and snapped to its step. */
double stored (ParamId id, double value)
{
    // Sending the expected value through the same set and get as the mapped one puts the same
    // rounding to float and step on both sides, so the tolerances can stay far below a parameter's
    // step.
    ParameterValues values;
    values.set (id, (float) value);
    return values.get (id);
}

/** The ratio an operator plays, its detune included. */
double playedRatio (const ParameterValues& values, int index)
{
    // A stored ratio of 0 stands for one half, fine adds a fraction of the ratio and detune counts
    // in steps of 1.5 cents. Ratio 0 with fine 0.25 plays 0.5 x 1.25 = 0.625, and a detune of 6
    // adds 9 cents.
    const auto ratio = values.get (index, F::ratio);
    return (ratio == 0.0f ? 0.5 : ratio) * (1.0 + values.get (index, F::fine)) *
           std::exp2 (values.get (index, F::detune) * 1.5 / 1200.0);
}

struct Expectation
{
    const char* what;
    ParamId id;
    double expected; // before it is stored
    // Applied to the difference after both sides are stored; 0 asks for the very same number, as
    // for choices and switches.
    double tolerance;
};

TEST (SysexMapping, MapsAVoiceFieldByField)
{
    auto v = plainVoice();
    v.algorithm = 3; // "4": (4>3 + 2)>1, this instrument's row 2, operators in place
    v.feedback = 5;
    v.lfoSpeed = 35;
    v.lfoDelay = 99;
    v.pitchModDepth = 50;
    v.pitchModSensitivity = 4;
    v.ampModDepth = 99;
    v.ampModSensitivity = 3;
    v.lfoWave = 0;
    v.wheelPitch = 99;
    // The middle of the transpose range is 24, so 36 is an octave up and maps to 12.
    v.transpose = 36;
    v.polyMono = 1;
    v.pitchBendRange = 7;
    v.portamentoMode = 1;
    v.portamentoTime = 99;

    auto& op1 = familyOperator (v, 1);
    // The values stand in the order of the VCED block: AR, D1R, D2R, RR, D1L, LS, RS, EBS, AME,
    // KVS, OUT, CRS, DBT. All are plain ints, so reordering the members of OperatorData would
    // change their meaning without a compile error. The last 3 is the centre of DBT and must give
    // a detune of 0.
    op1 = {31, 10, 0, 8, 12, 0, 0, 0, 1, 7, 99, 4, 3};
    auto& op2 = familyOperator (v, 2);
    // RS 3 adds the full key code of 16 at middle C, so AR 15 runs at rate 2 x 15 + 16 = 46. D1L
    // 15 means that the envelope never leaves full level, whatever D1R says.
    op2 = {15, 31, 0, 15, 15, 99, 3, 0, 0, 0, 80, 5, 3};
    auto& op3 = familyOperator (v, 3);
    // The slow extreme. With RS 1 the key adds 16 >> 2 = 4, so D1R 1 gives rate 6 and 0.625 x
    // 110.20971 x 2^(-2/4) = 48.7 s. RR 1 gives rate 4 x 1 + 2 + 4 = 10 and 24.4 s. These are the
    // two values the report has to mention.
    op3 = {1, 1, 0, 1, 0, 50, 1, 0, 0, 3, 0, 0, 3};
    auto& op4 = familyOperator (v, 4);
    op4 = {31, 0, 0, 7, 15, 0, 2, 0, 0, 0, 70, 8, 6};

    // This algorithm leaves the operators in place, so op (0, ...) to op (3, ...) below are OP1 to
    // OP4. With a renumbered algorithm the expectations would have to go through the route.
    const auto p = SysexMapping::mapVoice (v);

    // Expected values worked out by hand from the published points: a 96 dB decay takes
    // 110.20971 s at chip rate 4 and halves every 4 rates; rates are 2 x rate (4 x RR + 2) plus
    // 16 >> (3 - RS) at middle C; here 60 dB of decay or release take the set time.
    // clang-format off
    const std::vector<Expectation> expectations {
        { "algorithm row", P::algorithm, 2, 0 },
        { "feedback: pi at full output is half a cycle, 1.1 cycles here", P::feedback, 0.5 / 1.1, 1e-6 },
        { "LFO wave saw up is \"Saw Up\"", P::lfoWave, 2, 0 },
        { "LFO speed 35: 50 Hz x (90/255)^2", P::lfoRate, 50.0 * (90.0 / 255) * (90.0 / 255), 1e-4 },
        { "LFO delay 99", P::lfoDelay, 5.0, 1e-6 },
        { "PMD 50 at PMS 4: 50 cents x 64/127", P::lfoPitch, 0.5 * 64 / 127, 1e-6 },
        { "AMD 99 at AMS 3: 95.6 dB deep", P::lfoAmp, 1.0 - std::pow (10.0, -95.625 / 20), 1e-6 },
        { "MW PITCH 99 at PMS 4: 50 cents", P::wheelVibrato, 0.5, 1e-6 },
        { "transpose", P::transpose, 12, 0 },
        { "voice mode", P::voiceMode, 1, 0 },
        { "legato (fingered portamento)", P::legato, 1, 0 },
        { "glide", P::glide, 2000, 1e-3 },
        { "bend range", P::bendRange, 7, 0 },
        { "effects off: chorus", P::chorus, 0, 0 },
        { "effects off: delay", P::delayMix, 0, 0 },
        { "effects off: reverb", P::reverbMix, 0, 0 },
        { "filter open", P::filterCutoff, 20000, 0 },
        { "arpeggiator off", P::arpOn, 0, 0 },

        { "OP1 level", op (0, F::level), 99, 0 },
        { "OP1 ratio 1.00", op (0, F::ratio), 1, 0 },
        { "OP1 fine", op (0, F::fine), 0, 0 },
        { "OP1 detune", op (0, F::detune), 0, 0 },
        { "OP1 attack AR 31 is instant", op (0, F::attack), 0.001, 1e-9 },
        { "OP1 decay D1R 10: rate 22", op (0, F::decay), 0.625 * 110.20971 * std::exp2 (-18 / 4.0), 1e-4 },
        { "OP1 sustain D1L 12: -9 dB", op (0, F::sustain), std::pow (10.0, -9 / 20.0), 1e-5 },
        { "OP1 release RR 8: rate 36", op (0, F::release), 0.625 * 110.20971 * std::exp2 (-32 / 4.0), 1e-4 },
        { "OP1 velocity KVS 7", op (0, F::velocity), 1, 1e-6 },
        { "OP1 AM", op (0, F::am), 1, 0 },
        { "OP1 rate scaling RS 0", op (0, F::rateScale), 0.125 / 1.5, 1e-6 },
        { "OP1 level scaling LS 0", op (0, F::levelScale), 0, 0 },

        { "OP2 level", op (1, F::level), 80, 0 },
        { "OP2 attack AR 15, RS 3: rate 46", op (1, F::attack),
          2826.24 / 39280.64 * 110.20971 * std::exp2 (-42 / 4.0), 1e-6 },
        { "OP2 decay: D1L 15 never decays", op (1, F::sustain), 1, 0 },
        { "OP2 release RR 15 is the shortest", op (1, F::release), 0.005, 1e-9 },
        { "OP2 rate scaling RS 3", op (1, F::rateScale), 1.0 / 1.5, 1e-6 },
        { "OP2 level scaling LS 99", op (1, F::levelScale), 1, 1e-6 },
        { "OP2 AM off", op (1, F::am), 0, 0 },

        { "OP3 level 0 is silent", op (2, F::level), 0, 0 },
        { "OP3 ratio 0.50", op (2, F::ratio), 0, 0 },
        { "OP3 attack AR 1, RS 1: rate 6", op (2, F::attack), 2826.24 / 39280.64 * 110.20971 * std::exp2 (-0.5), 1e-5 },
        { "OP3 sustain D1L 0 ends the note", op (2, F::sustain), 0, 0 },
        { "OP3 decay D1R 1, RS 1: rate 6, 20 s at most", op (2, F::decay), 20, 1e-6 },
        { "OP3 velocity KVS 3", op (2, F::velocity), 3.0 / 7, 1e-6 },

        { "OP4 level", op (3, F::level), 70, 0 },
        { "OP4 ratio 2.00", op (3, F::ratio), 2, 0 },
        { "OP4 detune DBT 6: +9 cents", op (3, F::detune), 6, 0 },
        { "OP4 sustain: D1L 15 holds full level", op (3, F::sustain), 1, 0 },
        { "OP4 release RR 7, RS 2: rate 38", op (3, F::release), 0.625 * 110.20971 * std::exp2 (-34 / 4.0), 1e-4 },
    };
    // clang-format on
    for (const auto& e : expectations)
        EXPECT_NEAR (p.values.get (e.id), stored (e.id, e.expected), e.tolerance) << e.what;
    // Ratio, fine and detune share the work of reaching this ratio, so the result is checked as a
    // whole and not setting by setting. The tolerance of 0.75 cents is half a detune step.
    EXPECT_NEAR (1200.0 * std::log2 (playedRatio (p.values, 1) / std::sqrt (2.0)), 0, 0.75)
        << "OP2 ratio sqrt 2, in cents";

    EXPECT_EQ (p.name, "PLAIN");

    // Saw up, square, triangle, sample and hold (the operator waves have a test of their own).
    const std::array<LfoWave, 4> lfoWaves{LfoWave::sawUp, LfoWave::square, LfoWave::triangle,
                                          LfoWave::random};
    for (int w = 0; w < 4; ++w)
    {
        auto x = plainVoice();
        x.lfoWave = w;
        EXPECT_EQ (SysexMapping::mapVoice (x).values.choice<LfoWave> (P::lfoWave), lfoWaves[(size_t) w])
            << "LFW " << w;
    }
    // OP3's 24 s release and 49 s decay were limited; nothing else needed a word.
    EXPECT_EQ (p.report.size(), 2) << p.report.joinIntoString ("\n");
    EXPECT_THAT (p.report.joinIntoString ("\n").toStdString(), HasSubstr ("OP3 decay"));
    EXPECT_THAT (p.report.joinIntoString ("\n").toStdString(), HasSubstr ("OP3 release"));
}

TEST (SysexMapping, RenumberedAlgorithmsTakeEachOperatorAlong)
{
    // The algorithms count from 0, so these are the family's 3 and 7. In the first the feedback
    // amount survives on another operator; in the second it is lost and has to be zero.
    for (const auto& [algorithm, feedbackKept, expectedReport] :
         {std::tuple{2, true, "feedback moved from OP4 to OP3"}, std::tuple{6, false, "feedback 4 dropped"}})
    {
        auto v = plainVoice();
        v.algorithm = algorithm;
        v.feedback = 4;
        // Levels of 10, 20, 30 and 40 mark the operators, so that any swap shows. Each is then
        // looked up where the route says that operator went.
        for (int number = 1; number <= 4; ++number)
            familyOperator (v, number).outputLevel = 10 * number;
        const auto p = SysexMapping::mapVoice (v);
        const auto& route = SysexMapping::algorithmRoutes()[(size_t) algorithm];
        for (int number = 1; number <= 4; ++number)
            EXPECT_EQ (p.values.get (route.operatorFor[(size_t) number - 1], F::level), (float) (10 * number))
                << "algorithm " << algorithm + 1 << " OP" << number;
        EXPECT_EQ (p.values.get (P::feedback) > 0.0f, feedbackKept) << "algorithm " << algorithm + 1;
        EXPECT_THAT (p.report.joinIntoString ("\n").toStdString(), HasSubstr (expectedReport));
    }
}

TEST (SysexMapping, PlainVoiceNeedsNoReport)
{
    const auto p = SysexMapping::mapVoice (plainVoice());
    EXPECT_TRUE (p.report.isEmpty()) << p.report.joinIntoString ("\n");
}

struct ReportCase
{
    const char* what;
    // Changes a fresh plain voice in place, so no case sees what another one did.
    std::function<void (VoiceData&)> change;
    const char* expected;
};

TEST (SysexMapping, ReportsWhatItApproximatesOrDrops)
{
    // clang-format off
    const std::vector<ReportCase> cases {
        { "second decay folded", [] (VoiceData& v) { v.operators[0].decay1Level = 10; v.operators[0].decay1Rate = 12; v.operators[0].decay2Rate = 20; }, "OP1: decay 2 rate 20 folded into the decay" },
        { "slow second decay", [] (VoiceData& v) { v.operators[1].decay1Level = 10; v.operators[1].decay1Rate = 12; v.operators[1].decay2Rate = 2; }, "OP2: decay 2 rate 2" },
        { "fixed frequency", [] (VoiceData& v) { v.hasAdditionalData = true; v.operators[2].fixedFrequency = 1; v.operators[2].coarse = 24; }, "OP3: fixed 96 Hz approximated" },
        { "TX81Z wave", [] (VoiceData& v) { v.hasAdditionalData = true; v.operators[3].waveform = 4; }, "OP4: wave W5 approximated by Saw" },
        { "EG shift", [] (VoiceData& v) { v.hasAdditionalData = true; v.operators[0].egShift = 2; }, "OP1: EG shift 24 dB" },
        { "no attack", [] (VoiceData& v) { v.operators[1].attackRate = 0; }, "OP2: attack rate 0 never rises" },
        { "feedback beyond range", [] (VoiceData& v) { v.feedback = 7; }, "Feedback 7 is beyond" },
        { "breath controller", [] (VoiceData& v) { v.breathPitch = 20; v.breathPitchBias = 40; }, "Breath controller (pitch 20, pitch bias -10) dropped" },
        { "foot controller", [] (VoiceData& v) { v.footVolume = 50; }, "Foot controller (volume 50) dropped" },
        { "chorus", [] (VoiceData& v) { v.chorus = 1; }, "Chorus dropped" },
        { "reverb rate", [] (VoiceData& v) { v.reverbRate = 3; }, "Reverb rate 3 dropped" },
        { "pitch envelope", [] (VoiceData& v) { v.pitchEnvelope[3] = 60; }, "Pitch envelope dropped" },
        { "LFO key sync", [] (VoiceData& v) { v.lfoSync = 1; }, "LFO key sync dropped" },
        { "wheel amplitude", [] (VoiceData& v) { v.wheelAmplitude = 30; }, "Mod wheel amplitude 30 dropped" },
        { "EG bias", [] (VoiceData& v) { v.operators[3].egBiasSensitivity = 2; }, "OP4: EG bias sensitivity 2 dropped" },
        { "field outside its range", [] (VoiceData& v) { v.operators[0].attackRate = 40; }, "OP1 attack rate 40 is outside 0-31, taken as 31" },
        { "release too long", [] (VoiceData& v) { v.operators[2].releaseRate = 1; }, "OP3 release 34.44 s is outside" },
        { "vibrato too deep", [] (VoiceData& v) { v.pitchModSensitivity = 7; v.pitchModDepth = 99; }, "Vibrato depth 700 cents limited" },
        { "LFO too fast", [] (VoiceData& v) { v.pitchModSensitivity = 3; v.pitchModDepth = 50; v.lfoSpeed = 99; }, "LFO speed 50.0 Hz is outside" },
        { "portamento switch", [] (VoiceData& v) { v.portamentoSwitch = 1; v.portamentoTime = 40; }, "Portamento foot switch dropped" },
        { "sustain switch off", [] (VoiceData& v) { v.sustainSwitch = 0; }, "sustain pedal still acts" },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        auto v = plainVoice();
        c.change (v);
        // Only the expected part is searched for, so a change may cause other lines too. The
        // seconds can be worked out: RR 1 with no rate scaling has rate 4 x 1 + 2 + (16 >> 3) = 8,
        // and 0.625 x 110.20971 x 2^(-4/4) = 34.44 s.
        const auto report = SysexMapping::mapVoice (v).report.joinIntoString ("\n").toStdString();
        EXPECT_THAT (report, HasSubstr (c.expected)) << c.what;
    }
}

TEST (SysexMapping, FixedFrequencyIsExactAtMiddleC)
{
    for (const auto& [coarse, fine, range] :
         {std::tuple{24, 0, 2}, std::tuple{4, 7, 3}, std::tuple{60, 15, 3}})
    {
        auto v = plainVoice();
        // The fixed frequency travels only in the additional data, so the voice has to be marked
        // as having it.
        v.hasAdditionalData = true;
        auto& op = familyOperator (v, 1);
        op.fixedFrequency = 1;
        op.coarse = coarse;
        op.fine = fine;
        op.fixedRange = range;
        const auto patch = SysexMapping::mapVoice (v);
        // 261.6255653 Hz is middle C, the one key where a ratio can stand in for a fixed
        // frequency, since a ratio follows the keyboard. Index 0 is OP1 as long as the plain
        // voice's algorithm leaves that operator in place.
        const auto hz = 261.6255653 * playedRatio (patch.values, 0);
        // Compared in cents, so that low and high frequencies are held to the same musical error.
        // The 0.8 is just over half of the 1.5-cent detune step.
        EXPECT_NEAR (1200 * std::log2 (hz / SysexMapping::Curves::fixedFrequencyHz (coarse, fine, range)),
                     0.0, 0.8)
            << coarse << " " << fine << " " << range;
    }
}

/** One cycle of the family's wave W1..W8 (w 0..7) at phase t, as its manuals draw them: the
    sine, its signed square, both in the first half cycle only; then the same four built on a
    sine of twice the frequency in the first half cycle (W7 and W8 its absolute values). */
double familyWave (int w, double t)
{
    // From W5 on the sine runs twice as fast, so its whole cycle fits into the first half. At t =
    // 0.375 the phase is 0.75 and s is -1.
    const auto s = std::sin (2.0 * juce::MathConstants<double>::pi * (w < 4 ? t : 2.0 * t));
    const auto firstHalf = t < 0.5;
    switch (w)
    {
    case 0:
        return s;
    case 1:
        // Multiplying by the absolute value squares the sine but keeps its sign, so the second
        // half of the cycle stays negative; a plain square would double the frequency.
        return s * std::abs (s);
    case 2:
        return firstHalf ? s : 0.0;
    case 3:
        return firstHalf ? s * std::abs (s) : 0.0;
    case 4:
        // The same expression as for W3 but not the same wave, because s already has twice the
        // frequency: here both a positive and a negative lobe fall in the first half.
        return firstHalf ? s : 0.0;
    case 5:
        return firstHalf ? s * std::abs (s) : 0.0;
    case 6:
        return firstHalf ? std::abs (s) : 0.0;
    default:
        // This also takes w 7. The absolute value of the signed square is just the square.
        return firstHalf ? s * s : 0.0;
    }
}

/** One cycle of this instrument's wave 0..6 as the operator reads it from the wave tables (the
    band-limited ones at their richest level). */
double instrumentWave (int wave, double t)
{
    const auto& tables = WaveTables::get();
    const auto s = (double) tables.sine (t);
    switch (wave)
    {
    case 0:
        return s;
    case 1:
        return t < 0.5 ? s : 0.0;
    case 2:
        return std::abs (s);
    case 3:
        // The rising quarters of both half cycles. The two halves are alike, so the wave really
        // repeats twice per cycle and has no fundamental; the full rectified sine above shares
        // this.
        return (t < 0.25 || (t >= 0.5 && t < 0.75)) ? std::abs (s) : 0.0;
    default:
        // The band-limited tables count from 0, so waves 4 to 6 become 0 to 2.
        return (double) tables.bandLimited (wave - 4, 0, t);
    }
}

// Far below the 2048 harmonics that 4096 points can tell apart.
constexpr int numHarmonics = 64;

/** The amplitudes of harmonics 1..64 of a wave, by a discrete Fourier transform of one cycle. */
std::array<double, numHarmonics> harmonicsOf (const std::function<double (double)>& wave)
{
    // The samples are taken once and used for all harmonics, which saves calling the wave function
    // 64 times for each point.
    constexpr int points = 4096;
    std::vector<double> samples (points);
    for (int i = 0; i < points; ++i)
        samples[(size_t) i] = wave ((double) i / points);

    std::array<double, numHarmonics> amplitudes{};
    // Starting at 1 leaves out the constant part, so the offset of a half-wave shape does not
    // count as a difference in sound. Harmonic k is stored at k - 1.
    for (int k = 1; k <= numHarmonics; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < points; ++i)
        {
            const auto angle = 2.0 * juce::MathConstants<double>::pi * k * i / points;
            re += samples[(size_t) i] * std::cos (angle);
            im -= samples[(size_t) i] * std::sin (angle);
        }
        // The factor 2 / points makes a sine of amplitude 1 come out as 1. The phase is lost here,
        // so a wave that is only shifted or turned upside down counts as the same.
        amplitudes[(size_t) k - 1] = 2.0 * std::hypot (re, im) / points;
    }
    return amplitudes;
}

/** A fundamental within 20 dB of the wave's strongest harmonic. */
bool hasFundamental (const std::array<double, numHarmonics>& a)
{
    // A factor of 0.1 in amplitude is -20 dB.
    return a[0] >= 0.1 * *std::max_element (a.begin(), a.end());
}

TEST (SysexMapping, EachFamilyWaveTakesTheClosestWaveThatKeepsItsFundamental)
{
    // Worked out once for all seven waves, since each of the family's eight is compared with every
    // one of them.
    std::array<std::array<double, numHarmonics>, 7> ours;
    for (int wave = 0; wave < 7; ++wave)
        ours[(size_t) wave] = harmonicsOf ([wave] (double t) { return instrumentWave (wave, t); });

    for (int w = 0; w < 8; ++w)
    {
        const auto theirs = harmonicsOf ([w] (double t) { return familyWave (w, t); });
        int best = -1;
        double bestDistance = 1.0e9;
        for (int wave = 0; wave < 7; ++wave)
        {
            // Without this rule a rectified sine could win on its upper harmonics and the note
            // would sound an octave high. It applies only when the family's wave has a fundamental
            // to lose.
            if (hasFundamental (theirs) && ! hasFundamental (ours[(size_t) wave]))
                continue;
            double sum = 0.0;
            for (int k = 0; k < numHarmonics; ++k)
                sum += std::pow (theirs[(size_t) k] - ours[(size_t) wave][(size_t) k], 2.0);
            // Strictly smaller, so of two equally close waves the one with the lower number is
            // kept.
            if (std::sqrt (sum) < bestDistance)
            {
                bestDistance = std::sqrt (sum);
                best = wave;
            }
        }

        auto v = plainVoice();
        v.hasAdditionalData = true;
        v.operators[1].waveform = w;
        const auto patch = SysexMapping::mapVoice (v);
        // The wave is set on OP2, which may sit on another operator here, so the result is read
        // where the route puts it.
        const auto target = SysexMapping::algorithmRoutes()[(size_t) v.algorithm].operatorFor[1];
        const auto chosen = patch.values.index (op (target, F::wave));
        EXPECT_EQ (chosen, best) << "W" << w + 1;
        // Whatever is chosen keeps the fundamental within 6 dB of the original's.
        EXPECT_LT (std::abs (20.0 * std::log10 (ours[(size_t) chosen][0] / theirs[0])), 6.0) << "W" << w + 1;
        // Only a wave that is the same needs no word.
        EXPECT_EQ (patch.report.joinIntoString (" ").contains ("wave W" + juce::String (w + 1)),
                   bestDistance > 0.01)
            << "W" << w + 1 << ": " << patch.report.joinIntoString (" ");
    }
}

TEST (SysexMapping, FixedFrequencyOutOfReachTakesTheNearestReachableRatio)
{
    // Below x0.5 and above x31.84 (with detune, 10.5 cents further) no setting is exact: the
    // nearest one at middle C is taken and its error reported.
    const auto lowest = 0.5 * std::exp2 (-10.5 / 1200.0);
    // The top is ratio 16 with fine 0.99 and detune 7 x 1.5 = 10.5 cents, about 32.03 times the
    // key. At middle C the reachable band runs from about 130 Hz to 8381 Hz.
    const auto highest = 16 * 1.99 * std::exp2 (10.5 / 1200.0);
    for (const auto& [coarse, fine, range] : {std::tuple{0, 0, 0}, std::tuple{4, 0, 0}, std::tuple{36, 0, 0},
                                              std::tuple{63, 15, 6}, std::tuple{63, 15, 7}})
    {
        auto v = plainVoice();
        v.hasAdditionalData = true;
        auto& op = familyOperator (v, 1);
        op.fixedFrequency = 1;
        op.coarse = coarse;
        op.fine = fine;
        op.fixedRange = range;
        const auto patch = SysexMapping::mapVoice (v);
        const auto hz = SysexMapping::Curves::fixedFrequencyHz (coarse, fine, range);
        const auto wanted = hz / 261.6255653;
        // A ratio within reach passes through unchanged and must then be met. The 8 Hz of the
        // first case is a ratio of 0.031 and is held at 0.497.
        const auto reachable = std::clamp (wanted, lowest, highest);
        const auto played = playedRatio (patch.values, 0);
        EXPECT_NEAR (1200.0 * std::log2 (played / reachable), 0.0, 0.8) << hz << " Hz";

        // Negative when the patch plays too high: for 8 Hz this is about -4827 cents, some four
        // octaves. It comes from the stored values, so the report has to state the error of what
        // is really played, to one decimal.
        const auto cents = 1200.0 * std::log2 (wanted / played);
        EXPECT_THAT (patch.report.joinIntoString ("\n").toStdString(),
                     HasSubstr ("(" + juce::String (cents, 1).toStdString() + " cents off there)"))
            << hz << " Hz";
    }
}

TEST (SysexMapping, EveryMappedValueIsInItsParametersRange)
{
    // A fixed seed, so that a voice which breaks a range can be made again.
    std::mt19937 random (7);
    std::vector<VoiceData> voices;
    for (int i = 0; i < 32; ++i)
        voices.push_back (knownVoice (i));
    // And raw single voices, where any 7-bit value can stand in any field.
    for (int i = 0; i < 500; ++i)
    {
        Bytes data (93);
        // Data bytes stay below 128, as anything higher would be a status byte inside the message
        // and get it refused.
        for (auto& b : data)
            b = (uint8_t) (random() % 128);
        Bytes aced = acedData (knownVoice (i));
        // Starts after the ten header characters, which have to stay as they are for the block to
        // be known as additional voice data.
        for (size_t k = 10; k < aced.size(); ++k)
            aced[k] = (uint8_t) (random() % 128);
        // message() works out the count and checksum for the random data, so the reader accepts
        // it. It passes values such as an attack rate of 100 on as they are, which leaves the
        // limiting to the mapping under test.
        const auto result = read (join ({message (0x7E, aced), message (0x03, data)}));
        ASSERT_EQ (result.voices.size(), 1u) << problemsOf (result);
        voices.push_back (result.voices[0]);
    }

    for (const auto& v : voices)
    {
        const auto p = SysexMapping::mapVoice (v);
        // Goes by number and casts to ParamId, which needs the ids to run from 0 without gaps and
        // in the order of the parameter list.
        for (int i = 0; i < ParameterSet::numParameters; ++i)
        {
            const auto& range = ParameterSet::all()[(size_t) i].range;
            const auto value = p.values.get (static_cast<ParamId> (i));
            // Written as two comparisons that must both hold, so a value that is not a number
            // fails as well.
            EXPECT_TRUE (value >= range.start && value <= range.end)
                << ParameterSet::all()[(size_t) i].id << " " << value;
        }
        // A raw name has ten characters, and cleaning it may take some away or swap them but must
        // not add any.
        EXPECT_LE (p.name.length(), 10);
    }
}

// ---------------------------------------------------------------------------------------------
// Curves.

struct Curve
{
    const char* name;
    // Both ends are included. The decay curve starts at 4 because lower rates never end: the
    // difference of two infinite times is not a number and would fail either comparison.
    int first, last;
    std::function<double (int)> at;
    int direction; // +1 rising, -1 falling with the input
    // False allows flat stretches, such as the decay time, which is the same at rates 60 and 63.
    bool strict;
};

TEST (SysexCurves, MonotonicOverTheirFullRanges)
{
    using namespace SysexMapping::Curves;
    // clang-format off
    std::vector<Curve> curves {
        { "output level", 0, 99, [] (int x) { return outputLevelGain (x); }, +1, true },
        { "decay time by chip rate", 4, 63, [] (int x) { return decaySeconds96 (x); }, -1, false },
        { "attack time by chip rate", 4, 63, [] (int x) { return attackSeconds (x); }, -1, false },
        { "D1L level", 0, 15, [] (int x) { return decay1LevelDb (x); }, +1, true },
        { "LFO speed", 0, 99, [] (int x) { return lfoSpeedHz (x); }, +1, true },
        { "LFO delay", 0, 99, [] (int x) { return lfoDelaySeconds (x); }, +1, true },
        { "portamento time", 0, 99, [] (int x) { return portamentoMilliseconds (x); }, +1, true },
        { "feedback", 0, 7, [] (int x) { return feedbackCycles (x); }, +1, true },
        { "detune", 0, 6, [] (int x) { return detuneCents (x); }, +1, true },
        { "velocity sensitivity", 0, 7, [] (int x) { return velocitySensitivity (x); }, +1, true },
        { "level scaling", 0, 99, [] (int x) { return levelScaling (x); }, +1, true },
        { "rate scaling", 0, 3, [] (int x) { return rateScaling (x); }, +1, true },
        { "key code", 0, 127, [] (int x) { return keyCode (x); }, +1, false },
    };
    // clang-format on
    for (int s = 0; s < 8; ++s)
        curves.push_back (
            {"pitch modulation", 0, 99, [s] (int x) { return pitchModCents (x, s); }, +1, false});
    // The lambda keeps its own copy of s. It is called only after the loop is over, when a
    // reference would point at a variable that is gone.
    for (int s = 0; s < 4; ++s)
        curves.push_back (
            {"amplitude modulation", 0, 99, [s] (int x) { return ampModDepthDb (x, s); }, +1, false});
    // Steps of 11 give ten depths that take in both ends, 0 and 99, without one curve for each of
    // the hundred depths.
    for (int d = 0; d <= 99; d += 11)
    {
        curves.push_back ({"pitch modulation by sensitivity", 0, 7,
                           [d] (int x) { return pitchModCents (d, x); }, +1, false});
        curves.push_back ({"amplitude modulation by sensitivity", 0, 3,
                           [d] (int x) { return ampModDepthDb (d, x); }, +1, false});
    }
    for (int c = 0; c < 64; ++c)
    {
        curves.push_back ({"fine", 0, 15, [c] (int x) { return coarseRatio (c, x); }, +1, true});
        curves.push_back (
            {"fixed frequency by fine", 0, 15, [c] (int x) { return fixedFrequencyHz (c, x, 3); }, +1, true});
        curves.push_back (
            {"fixed frequency by range", 0, 7, [c] (int x) { return fixedFrequencyHz (c, 5, x); }, +1, true});
    }
    // Not strict, so neighbouring coarse settings may share one frequency, while the steps of fine
    // and range above may not.
    for (int f = 0; f < 16; ++f)
        curves.push_back ({"fixed frequency by coarse", 0, 63,
                           [f] (int x) { return fixedFrequencyHz (x, f, 1); }, +1, false});
    for (int rs = 0; rs < 4; ++rs)
        for (int note : {0, 60, 127})
        {
            // The lowest, middle and highest keys cover the rate scaling at its ends. For rate 10
            // at key 60 without scaling the result is 2 x 10 + (16 >> 3) = 22.
            curves.push_back ({"chip rate of a rate", 1, 31,
                               [rs, note] (int x) { return effectiveRate (x, rs, note); }, +1, false});
            curves.push_back ({"chip rate of a release", 1, 15,
                               [rs, note] (int x) { return effectiveReleaseRate (x, rs, note); }, +1, false});
            curves.push_back (
                {"chip rate by key", 0, 127, [rs] (int x) { return effectiveRate (10, rs, x); }, +1, false});
        }

    for (const auto& curve : curves)
        for (int x = curve.first; x < curve.last; ++x)
        {
            // Multiplying by the direction makes a falling curve positive as well, so one
            // comparison serves both. The loop stops one short of the last input because it reads
            // x + 1.
            const auto step = (curve.at (x + 1) - curve.at (x)) * curve.direction;
            if (curve.strict)
                EXPECT_GT (step, 0.0) << curve.name << " at " << x;
            else
                EXPECT_GE (step, 0.0) << curve.name << " at " << x;
        }
}

TEST (SysexCurves, MatchThePublishedPoints)
{
    using namespace SysexMapping::Curves;
    // The chip's decay times for 96 dB, in ms.
    for (const auto& [rate, ms] :
         {std::pair{4, 110209.71}, {8, 55104.85}, {52, 26.91}, {56, 13.45}, {60, 6.73}, {63, 6.73}})
        EXPECT_NEAR (decaySeconds96 (rate) * 1000.0, ms, ms * 0.002) << "rate " << rate;
    // A rate below 4 never decays. Infinity says so plainly, and code that turns it into a time
    // has to expect it.
    EXPECT_TRUE (std::isinf (decaySeconds96 (3)));
    EXPECT_TRUE (std::isinf (attackSeconds (0)));
    EXPECT_EQ (attackSeconds (62), 0.0);

    // The family's coarse ratio list.
    // clang-format off
    const std::array<double, 64> ratios { 0.50, 0.71, 0.78, 0.87, 1.00, 1.41, 1.57, 1.73, 2.00, 2.82, 3.00, 3.14, 3.46, 4.00, 4.24, 4.71,
                                          5.00, 5.19, 5.65, 6.00, 6.28, 6.92, 7.00, 7.07, 7.85, 8.00, 8.48, 8.65, 9.00, 9.42, 9.89, 10.00,
                                          10.38, 10.99, 11.00, 11.30, 12.00, 12.11, 12.56, 12.72, 13.00, 13.84, 14.00, 14.10, 14.13, 15.00, 15.55, 15.57,
                                          15.70, 16.96, 17.27, 17.30, 18.37, 18.84, 19.03, 19.78, 20.41, 20.76, 21.20, 21.98, 22.49, 23.55, 24.22, 25.95 };
    // clang-format on
    // Shown to two decimals, some rounded by more (14.14 as 14.10): within 0.006 or 6 cents. In
    // that list CRS 43 comes before CRS 44; played, the first is 1 cent higher, so the list is
    // not checked for order.
    for (int c = 0; c < 64; ++c)
    {
        const auto r = coarseRatio (c, 0);
        // Two limits because either one alone fails at one end of the list. 14.14 shown as 14.10
        // is off by 0.04, but that is only about 5 cents; at 0.50 a rounding of 0.006 is already
        // 20 cents.
        EXPECT_TRUE (std::abs (r - ratios[(size_t) c]) <= 0.006 ||
                     std::abs (1200.0 * std::log2 (r / ratios[(size_t) c])) <= 6.0)
            << "CRS " << c << ": " << r;
    }
    // One step of fine adds a sixteenth here: 1 + 1/16. The next line is 8/16 + 15/16 = 23/16,
    // counted up from the lowest ratio.
    EXPECT_NEAR (coarseRatio (4, 1), 1.0625, 1e-9); // the TX81Z shows 1.06
    EXPECT_NEAR (coarseRatio (0, 15), 23.0 / 16, 1e-9);

    // The fixed ranges' tops: 255 Hz, 510 Hz, 1 kHz ... 32 kHz.
    for (int range = 0; range < 8; ++range)
        EXPECT_EQ (fixedFrequencyHz (63, 15, range), 255.0 * (1 << range)) << "range " << range;
    // Even the lowest setting is above zero, so the logarithms that the mapping tests take of
    // these frequencies stay finite.
    EXPECT_EQ (fixedFrequencyHz (0, 0, 0), 8.0);

    EXPECT_NEAR (pitchModCents (99, 7), 700.0, 1e-9);
    // Each step of sensitivity doubles the depth from here: 23.90625 dB becomes 95.625 dB at 3,
    // the value used in the mapping test.
    EXPECT_NEAR (ampModDepthDb (99, 1), 23.90625, 1e-9);
    // Each step doubles the feedback, so the two ends fix the curve: 1/32 x 2^6 = 2 cycles.
    // Feedback 5 is then half a cycle, as the mapping test expects.
    EXPECT_NEAR (feedbackCycles (1), 1.0 / 32, 1e-12); // pi/16
    EXPECT_NEAR (feedbackCycles (7), 2.0, 1e-12);      // 4 pi
    // This is the 16 in the worked rates of the mapping test, shifted right by 3 - RS.
    EXPECT_EQ (keyCode (60), 16);
    EXPECT_NEAR (outputLevelGain (91), 0.5, 1e-12);
    // Exactly 0 and not just very small, because level 0 has to be silent.
    EXPECT_EQ (outputLevelGain (0), 0.0);
}

// ---------------------------------------------------------------------------------------------
// Names.

std::array<uint8_t, 10> rawName (const std::string& text)
{
    std::array<uint8_t, 10> raw{};
    // Short text is padded with spaces and long text cut to the ten characters of a voice name.
    // The cast keeps bytes from 0x80 up as they are where char is signed.
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = (uint8_t) (i < text.size() ? text[i] : ' ');
    return raw;
}

TEST (SysexNames, SanitisedAsPresetNames)
{
    // Signs a path cannot hold become dashes, dots and blanks go from both ends but stay in the
    // middle, and bytes outside plain text become blanks. The literals with hex escapes are split
    // so that a following letter such as the D of DOWN is not read as another hex digit.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"E.PIANO 1 ", "E.PIANO 1"},
        {"  BASS    ", "BASS"},
        {"A/B\\C:D*E?", "A-B-C-D-E-"},
        {"\"<LEAD>|  ", "--LEAD--"},
        {"..HIDDEN..", "HIDDEN"},
        {"../../etc ", "-..-etc"},
        {"          ", ""},
        {std::string ("UP\x7E"
                      "DOWN\x7F"
                      "\x01\x1F",
                      10),
         "UP DOWN"},
        {std::string ("\x80\xFF"
                      "Organ",
                      7),
         "Organ"},
    };
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ (SysexMapping::sanitiseName (rawName (raw)).toStdString(), expected) << raw;
}

TEST (SysexNames, ClashesAreNumbered)
{
    // The second list holds names already in use. Upper and lower case count as equal, so LEAD
    // pushes Lead to a number, and blank names become Voice before they are numbered. Bass 2
    // clashes with the bass 2 just given out, so it gets a number in brackets.
    const auto names =
        SysexMapping::makeUniqueNames ({"Bass", "bass", "", " ", "Bass 2", "Lead", "Pad"}, {"LEAD", "Pad 2"});
    EXPECT_EQ (names,
               (juce::StringArray{"Bass", "bass 2", "Voice", "Voice 2", "Bass 2 (2)", "Lead 2", "Pad"}));

    // A name that ends in a number keeps it readable; a long run of one name is numbered in
    // order, past the numbers already taken.
    EXPECT_EQ (SysexMapping::makeUniqueNames ({"BRASS  1", "BRASS  1"}, {"brass  1"}),
               (juce::StringArray{"BRASS  1 (2)", "BRASS  1 (3)"}));
    juce::StringArray many;
    for (int i = 0; i < 3000; ++i)
        many.add ("PAD");
    // Long enough that searching from 2 again for each name would be slow. The numbers 3 and 5 are
    // in use, so from index 3 on each name has its index plus 3, which makes the last one 2999 + 3
    // = 3002.
    const auto numbered = SysexMapping::makeUniqueNames (many, {"PAD 3", "pad 5"});
    // The plain name is free, since only numbered ones are in use, so the first voice keeps it.
    EXPECT_EQ (numbered[0], "PAD");
    EXPECT_EQ (numbered[1], "PAD 2");
    EXPECT_EQ (numbered[2], "PAD 4");
    EXPECT_EQ (numbered[3], "PAD 6");
    EXPECT_EQ (numbered[2999], "PAD 3002");
}
} // namespace
