// The voices play the tuning: frequencies measured from rendered audio, unmapped keys silent in
// every voice mode, offsets in cents on top of the tuned pitch, and standard tuning unchanged.

#include "EngineTestSupport.h"
#include "files/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
using EngineTest::EngineRig;
using EngineTest::F;
using EngineTest::P;

TuningTable tableOf (const std::string& scale, const std::string& mapping)
{
    auto result = Tuning::fromTexts (scale, mapping);
    EXPECT_TRUE (result) << result.error.message;
    return result ? result.value->getTable() : TuningTable{};
}

std::string equalScale (int steps)
{
    std::string text = "equal " + std::to_string (steps) + "\n" + std::to_string (steps) + "\n";
    for (int k = 1; k <= steps; ++k)
        text += std::to_string (1200.0 * k / steps) + "\n";
    return text;
}

const std::string twelveEqual = equalScale (12);
const std::string nineteenEqual = equalScale (19);
const std::string justIntonation = "5-limit just intonation\n12\n"
                                   "16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2\n";

// A twelve-key pattern with degree 0 on middle C (key 60) at the given frequency.
std::string mappingFromC (const char* referenceHz)
{
    return std::string ("12\n0\n127\n60\n60\n") + referenceHz +
           "\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";
}

// White keys only (the black keys are "x"), degree 0 on key 60, key 69 at 440 Hz; keys above 100
// are outside the mapping's range.
const std::string whiteKeysOnly = "12\n0\n100\n60\n69\n440.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n";

double hzOf (double pitch) { return 440.0 * std::exp2 ((pitch - 69.0) / 12.0); }

// The frequency one sine carrier plays for a key, measured after the start has settled.
double playedHz (const TuningTable& table, int key, float transpose = 0.0f, float tuneCents = 0.0f)
{
    EngineRig rig;
    rig.singleSineCarrier();
    rig.set (P::transpose, transpose);
    rig.set (P::tune, tuneCents);
    rig.engine.setTuning (table);
    rig.noteOn (key);
    const auto left = EngineTest::leftChannel (rig.render (24000));
    return EngineTest::measureFrequency ({left.begin() + 2400, left.end()}, rig.sampleRate);
}

double centsBetween (double hz, double referenceHz) { return 1200.0 * std::log2 (hz / referenceHz); }

TEST (TunedPlayback, VoicesPlayTheTunedFrequencies)
{
    const auto twelve = tableOf (twelveEqual, "");
    const auto nineteen = tableOf (nineteenEqual, "");
    const auto just = tableOf (justIntonation, mappingFromC ("261.6255653"));
    const auto at432 = tableOf ("", "0\n0\n127\n60\n69\n432\n0\n");
    const auto dFromC = tableOf (justIntonation, mappingFromC ("250"));
    const double c4 = 261.6255653;

    struct Case
    {
        const char* name;
        const TuningTable& table;
        int key;
        double expectedHz;
        float transpose = 0.0f, tuneCents = 0.0f;
    };
    const Case cases[] = {
        {"12 equal, A4", twelve, 69, 440.0},
        {"12 equal, C3", twelve, 48, hzOf (48)},
        {"12 equal, G#6", twelve, 92, hzOf (92)},
        {"19 equal, reference key", nineteen, 69, 440.0},
        {"19 equal, one step up", nineteen, 70, 440.0 * std::exp2 (1.0 / 19.0)},
        {"19 equal, nine steps below the reference (key 60)", nineteen, 60, 440.0 * std::exp2 (-9.0 / 19.0)},
        {"19 equal, a period up", nineteen, 88, 880.0},
        {"19 equal, a period and a step down", nineteen, 49, 220.0 * std::exp2 (-1.0 / 19.0)},
        {"just, the fifth", just, 67, c4 * 3.0 / 2.0},
        {"just, the major third", just, 64, c4 * 5.0 / 4.0},
        {"just, the minor seventh an octave down", just, 58, c4 * 9.0 / 5.0 / 2.0},
        {"just, the major sixth an octave up", just, 81, c4 * 5.0 / 3.0 * 2.0},
        {"reference 432 Hz, on the reference", at432, 69, 432.0},
        {"reference 432 Hz, an octave up", at432, 81, 864.0},
        {"reference key 60 at 250 Hz", dFromC, 60, 250.0},
        {"reference key 60 at 250 Hz, the fourth", dFromC, 65, 250.0 * 4.0 / 3.0},
        // Transpose and fine tune are semitones of 100 cents on top, whatever the scale.
        {"19 equal, transposed +2 st", nineteen, 69, 440.0 * std::exp2 (2.0 / 12.0), 2.0f},
        {"19 equal, fine tune -50 ct", nineteen, 70, 440.0 * std::exp2 (1.0 / 19.0 - 0.5 / 12.0), 0.0f,
         -50.0f},
        {"just, transposed -12 st", just, 67, c4 * 3.0 / 4.0, -12.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (centsBetween (playedHz (c.table, c.key, c.transpose, c.tuneCents), c.expectedHz), 0.0,
                     0.05);
    }
}

TEST (TunedPlayback, PitchBendIsInSemitonesOnTopOfTheScale)
{
    EngineRig rig;
    rig.singleSineCarrier();
    rig.engine.setTuning (tableOf (nineteenEqual, ""));
    rig.noteOn (70);
    rig.send (juce::MidiMessage::pitchWheel (1, 16383)); // full bend up: the range of 2 st
    const auto left = EngineTest::leftChannel (rig.render (24000));
    const double hz = EngineTest::measureFrequency ({left.begin() + 2400, left.end()}, rig.sampleRate);
    EXPECT_NEAR (centsBetween (hz, 440.0 * std::exp2 (1.0 / 19.0)), 200.0 * 8191.0 / 8192.0, 0.05);
}

// A table equal to the identity skips the lookup, and the lookup itself is exact for integer
// steps: the samples are those of standard tuning bit for bit, also through glide and vibrato.
TEST (TunedPlayback, TwelveEqualAsAScaleRendersExactlyAsStandardTuning)
{
    const auto play = [] (const TuningTable& table)
    {
        EngineRig rig;
        rig.set (P::glide, 80.0f);
        rig.set (P::lfoPitch, 0.4f);
        rig.engine.setTuning (table);
        return rig.render (12000,
                           [&rig] (int i)
                           {
                               if (i % 1500 == 0)
                                   rig.noteOn (40 + i / 300);
                           });
    };
    const auto standard = play (TuningTable{});
    const auto scale = play (tableOf (twelveEqual, ""));
    ASSERT_EQ (standard.size(), scale.size());
    EXPECT_EQ (std::memcmp (standard.data(), scale.data(), standard.size() * sizeof (StereoSample)), 0);
}

TEST (TunedPlayback, AGlideMovesBetweenTheTunedPitches)
{
    EngineRig rig;
    rig.singleSineCarrier();
    rig.set (P::voiceMode, 1.0f);
    rig.set (P::glide, 50.0f);
    rig.engine.setTuning (tableOf (nineteenEqual, ""));
    rig.render (64);
    rig.noteOn (60);
    rig.render (12000);
    rig.noteOn (70);
    const auto left = EngineTest::leftChannel (rig.render (48000));
    const auto hzOver = [&] (size_t from, size_t to) {
        return EngineTest::measureFrequency ({left.begin() + (long) from, left.begin() + (long) to}, 48000.0);
    };

    const double low = 440.0 * std::exp2 (-9.0 / 19.0), high = 440.0 * std::exp2 (1.0 / 19.0);
    const double early = hzOver (0, 1200), later = hzOver (1200, 2400);
    EXPECT_GT (early, low);
    EXPECT_GT (later, early);
    EXPECT_LT (later, high);
    // A glide in single precision comes to rest a few thousandths of a key short of its note (as
    // in standard tuning, where that is a quarter of a cent).
    EXPECT_NEAR (centsBetween (hzOver (38400, 48000), high), 0.0, 0.3);
}

// Unmapped keys start nothing: not in poly or mono mode, not through the arpeggiator, and not
// where an arpeggio's octave lands on one; the mapped keys around them play.
TEST (TunedPlayback, UnmappedKeysStaySilentInEveryMode)
{
    const auto table = tableOf ("", whiteKeysOnly);
    ASSERT_FALSE (table.isMapped (61));
    ASSERT_FALSE (table.isMapped (101));

    struct Case
    {
        const char* name;
        float voiceMode, arpOn, arpOctaves;
        int key;
        bool heard;
    };
    const Case cases[] = {
        {"poly, mapped", 0, 0, 0, 60, true},         {"poly, unmapped", 0, 0, 0, 61, false},
        {"poly, out of range", 0, 0, 0, 101, false}, {"mono, mapped", 1, 0, 0, 62, true},
        {"mono, unmapped", 1, 0, 0, 63, false},      {"arpeggio, mapped", 0, 1, 0, 64, true},
        {"arpeggio, unmapped", 0, 1, 0, 66, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        rig.set (P::voiceMode, c.voiceMode);
        rig.set (P::arpOn, c.arpOn);
        rig.set (P::arpOctaves, c.arpOctaves);
        rig.engine.setTuning (table);
        rig.render (64);
        rig.noteOn (c.key);
        const auto out = EngineTest::leftChannel (rig.render (9600));
        EXPECT_EQ (EngineTest::peak (out) > 0.0f, c.heard);
        EXPECT_EQ (rig.engine.countActiveVoices() > 0, c.heard);
    }

    // Mono: an unmapped key pressed over a held one changes nothing, and its release neither.
    EngineRig mono;
    mono.singleSineCarrier();
    mono.set (P::voiceMode, 1.0f);
    mono.engine.setTuning (table);
    mono.render (64);
    mono.noteOn (69);
    mono.render (2400);
    mono.noteOn (70);
    mono.render (2400);
    mono.noteOff (70);
    const auto left = EngineTest::leftChannel (mono.render (24000));
    EXPECT_EQ (mono.engine.getPool().getVoice (0).getNote(), 69);
    EXPECT_NEAR (EngineTest::measureFrequency (left, 48000.0), 440.0, 0.05);

    // An arpeggio over two octaves plays the mapped 72 and 84 but skips 96 + 12 = 108 (beyond 100).
    EngineRig arp;
    arp.set (P::arpOn, 1.0f);
    arp.set (P::arpOctaves, 1.0f);
    arp.engine.setTuning (table);
    arp.render (64);
    arp.noteOn (96);
    int highest = -1;
    arp.render (48000,
                [&] (int)
                {
                    for (int slot = 0; slot < VoicePool::numVoices; ++slot)
                        if (const auto& voice = arp.engine.getPool().getVoice (slot); voice.isActive())
                            highest = std::max (highest, voice.getNote());
                });
    EXPECT_EQ (highest, 96);
}

TEST (TunedPlayback, ANewTuningRetunesSoundingNotes)
{
    EngineRig rig;
    rig.singleSineCarrier();
    rig.noteOn (70);
    rig.render (4800);
    const auto heldHz = [&rig]
    {
        const auto left = EngineTest::leftChannel (rig.render (24000));
        return EngineTest::measureFrequency ({left.begin() + 2400, left.end()}, 48000.0);
    };
    rig.engine.setTuning (tableOf (nineteenEqual, ""));
    EXPECT_NEAR (centsBetween (heldHz(), 440.0 * std::exp2 (1.0 / 19.0)), 0.0, 0.05);
    rig.engine.setTuning (tableOf ("", "0\n0\n127\n60\n69\n432\n0\n"));
    EXPECT_NEAR (centsBetween (heldHz(), 432.0 * std::exp2 (1.0 / 12.0)), 0.0, 0.05);
    rig.engine.setTuning (TuningTable{});
    EXPECT_NEAR (centsBetween (heldHz(), 440.0 * std::exp2 (1.0 / 12.0)), 0.0, 0.05);
}

// A scale of octave steps puts high keys far above the sample rate: they are handled as the
// highest standard notes are (band-limited tables at their plainest level, wrapped phases).
TEST (TunedPlayback, TunedFrequenciesAboveTheBandStayFiniteAndBounded)
{
    const auto octaves = tableOf ("octaves\n1\n2/1\n", "");
    for (const int wave : {0, 4, 6})
    {
        SCOPED_TRACE (wave);
        EngineRig rig;
        rig.set (P::algorithm, 7);
        for (int k = 0; k < 4; ++k)
            rig.set (k, F::wave, (float) wave);
        rig.engine.setTuning (octaves);
        for (const int key : {75, 90, 120, 127})
            rig.noteOn (key);
        const auto out = rig.render (4800);
        for (const auto& s : out)
        {
            ASSERT_TRUE (std::isfinite (s.left) && std::isfinite (s.right));
            ASSERT_LE (std::abs (s.left), 4.0f);
        }
    }
}
} // namespace
