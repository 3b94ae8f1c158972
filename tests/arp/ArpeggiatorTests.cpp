#include "arp/Arpeggiator.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using namespace EngineTest;

std::vector<int> patternOf (const Arpeggiator& arp)
{
    return {arp.getPattern().begin(), arp.getPattern().end()};
}

Arpeggiator::Settings arpSettings (bool hold, float gate, ArpRate rate, int octaves, ArpMode mode)
{
    return {hold, gate, rate, octaves, mode};
}

Arpeggiator arpWith (ArpMode mode, int octaves, std::initializer_list<int> keys)
{
    Arpeggiator arp;
    arp.setBlockSettings (arpSettings (false, 0.5f, ArpRate::sixteenth, octaves, mode));
    for (const auto key : keys)
        arp.noteOn (key, 0.8f);
    return arp;
}

TEST (Arpeggiator, PatternTable)
{
    const struct
    {
        const char* name;
        ArpMode mode;
        int octaves;
        std::initializer_list<int> keys;
        std::vector<int> pattern;
    } cases[] = {
        {"Up", ArpMode::up, 2, {60, 64, 67}, {60, 64, 67, 72, 76, 79}},
        {"Down", ArpMode::down, 2, {64, 60, 67}, {79, 76, 72, 67, 64, 60}},
        {"Up/Down", ArpMode::upDown, 2, {60, 64, 67}, {60, 64, 67, 72, 76, 79, 76, 72, 67, 64}},
        {"Random plays the sorted expansion", ArpMode::random, 2, {67, 60, 64}, {60, 64, 67, 72, 76, 79}},
        {"As Played", ArpMode::asPlayed, 2, {67, 60, 64}, {67, 60, 64, 79, 72, 76}},
        {"one key Up/Down", ArpMode::upDown, 1, {60}, {60}},
        {"two keys Up/Down", ArpMode::upDown, 1, {64, 60}, {60, 64}},
        {"an octave copy on a held key plays twice", ArpMode::up, 2, {60, 72}, {60, 72, 72, 84}},
        {"notes above 127 are left out", ArpMode::up, 2, {120}, {120}},
        {"four octaves", ArpMode::up, 4, {100}, {100, 112, 124}},
        {"a key pressed twice counts once", ArpMode::up, 1, {60, 60, 62}, {60, 62}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (patternOf (arpWith (c.mode, c.octaves, c.keys)), c.pattern) << c.name;
}

TEST (Arpeggiator, SettingsRebuildThePatternAndLimits)
{
    auto arp = arpWith (ArpMode::up, 1, {60, 64});
    arp.setBlockSettings (arpSettings (false, 0.5f, ArpRate::sixteenth, 2, ArpMode::down));
    EXPECT_EQ (patternOf (arp), (std::vector<int>{76, 72, 64, 60}));
    arp.setBlockSettings (arpSettings (false, 0.5f, ArpRate::sixteenth, 9, ArpMode::up));
    EXPECT_EQ (arp.getPattern().size, 8); // octaves limited to 4

    // 128 keys over four octaves in Up/Down: the longest pattern.
    Arpeggiator full;
    full.setBlockSettings (arpSettings (false, 0.5f, ArpRate::thirtySecond, 4, ArpMode::upDown));
    for (int key = 0; key < 128; ++key)
        full.noteOn (key, 1.0f);
    int expanded = 0;
    for (int o = 0; o < 4; ++o)
        expanded += 128 - 12 * o;
    EXPECT_EQ (full.getPattern().size, 2 * expanded - 2);
    EXPECT_LE (full.getPattern().size, Arpeggiator::maximumPatternLength);
}

// Steps an arpeggiator sample by sample on a beat clock and records its note events.
struct StepRecorder
{
    struct Event
    {
        int sample;
        int note;
        bool on;
        float velocity;
    };

    StepRecorder (Arpeggiator& a, double bps)
        : arp (a)
        , beatsPerSample (bps)
    {
    }

    Arpeggiator& arp;
    double beatsPerSample;
    double startBeat = 0.0;
    std::vector<Event> events;
    int sample = 0;

    void run (int numSamples)
    {
        for (int end = sample + numSamples; sample < end; ++sample)
        {
            const auto e = arp.step (startBeat + sample * beatsPerSample);
            if (e.releaseNote >= 0)
                events.push_back ({sample, e.releaseNote, false, 0.0f});
            if (e.startNote >= 0)
                events.push_back ({sample, e.startNote, true, e.startVelocity});
        }
    }

    std::vector<int> onsets() const
    {
        std::vector<int> s;
        for (const auto& e : events)
            if (e.on)
                s.push_back (e.sample);
        return s;
    }

    std::vector<int> notes() const
    {
        std::vector<int> n;
        for (const auto& e : events)
            if (e.on)
                n.push_back (e.note);
        return n;
    }
};

constexpr double beatsPerSample120 = 120.0 / 60.0 / 48000.0;

TEST (Arpeggiator, StepsSitOnTheBeatGridWithTheirGate)
{
    // 120 BPM, "1/16": a step every 0.25 beat = 6000 samples; gate 0.5 gives 3000-sample notes.
    Arpeggiator arp;
    arp.setBlockSettings (arpSettings (false, 0.5f, ArpRate::sixteenth, 1, ArpMode::up));
    StepRecorder rec{arp, beatsPerSample120};
    rec.run (1000);
    arp.noteOn (60, 0.5f);
    arp.noteOn (64, 1.0f);
    rec.run (4 * 6000 - 1000);

    // The run starts at once, not at the next grid line, and its first note ends on the gate.
    ASSERT_GE (rec.events.size(), 8u);
    EXPECT_EQ (rec.onsets(), (std::vector<int>{1000, 6000, 12000, 18000}));
    EXPECT_EQ (rec.notes(), (std::vector<int>{60, 64, 60, 64}));
    const struct
    {
        int sample, note;
        bool on;
    } expected[] = {{1000, 60, true},  {4000, 60, false},  {6000, 64, true},  {9000, 64, false},
                    {12000, 60, true}, {15000, 60, false}, {18000, 64, true}, {21000, 64, false}};
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        EXPECT_NEAR (rec.events[i].sample, expected[i].sample, 1) << i;
        EXPECT_EQ (rec.events[i].note, expected[i].note) << i;
        EXPECT_EQ (rec.events[i].on, expected[i].on) << i;
    }
    EXPECT_EQ (rec.events[0].velocity, 0.5f);
    EXPECT_EQ (rec.events[2].velocity, 1.0f);
}

TEST (Arpeggiator, GateOneReleasesAndStartsInTheSameSample)
{
    Arpeggiator arp;
    arp.setBlockSettings (arpSettings (false, 1.0f, ArpRate::sixteenth, 1, ArpMode::up));
    arp.noteOn (60, 1.0f);
    arp.noteOn (67, 1.0f);
    StepRecorder rec{arp, beatsPerSample120};
    rec.run (3 * 6000);
    for (const int step : {1, 2})
    {
        const auto at = std::count_if (rec.events.begin(), rec.events.end(),
                                       [step] (const auto& e) { return e.sample == step * 6000; });
        EXPECT_EQ (at, 2) << step; // the release of one note and the start of the next
    }
}

TEST (Arpeggiator, OctaveCopiesPlayWithTheVelocityOfTheirKey)
{
    Arpeggiator arp;
    arp.setBlockSettings (arpSettings (false, 0.5f, ArpRate::thirtySecond, 3, ArpMode::up));
    arp.noteOn (62, 0.3f);
    arp.noteOn (60, 0.9f);
    StepRecorder rec{arp, beatsPerSample120};
    rec.run (6 * 3000);
    std::vector<float> velocities;
    for (const auto& e : rec.events)
        if (e.on)
            velocities.push_back (e.velocity);
    EXPECT_EQ (rec.notes(), (std::vector<int>{60, 62, 72, 74, 84, 86}));
    EXPECT_EQ (velocities, (std::vector<float>{0.9f, 0.3f, 0.9f, 0.3f, 0.9f, 0.3f}));
}

TEST (Arpeggiator, HoldLatchesAndANewChordReplacesIt)
{
    Arpeggiator arp;
    arp.setBlockSettings (arpSettings (true, 0.5f, ArpRate::sixteenth, 1, ArpMode::up));
    arp.noteOn (60, 1.0f);
    arp.noteOn (64, 1.0f);
    arp.noteOff (60);
    arp.noteOff (64);
    EXPECT_EQ (patternOf (arp), (std::vector<int>{60, 64})); // keeps running after the keys are let go

    arp.noteOn (67, 1.0f); // every key was up: a new chord replaces the latched one
    EXPECT_EQ (patternOf (arp), (std::vector<int>{67}));
    arp.noteOn (70, 1.0f); // added while another key is held: extends it
    EXPECT_EQ (patternOf (arp), (std::vector<int>{67, 70}));

    arp.noteOff (67);
    arp.setBlockSettings (
        arpSettings (false, 0.5f, ArpRate::sixteenth, 1, ArpMode::up)); // hold off: only the keys still down
    EXPECT_EQ (patternOf (arp), (std::vector<int>{70}));
    arp.noteOff (70);
    EXPECT_TRUE (arp.getPattern().empty());

    // Hold switched off with no key down: the arpeggio stops after the sounding note's gate.
    Arpeggiator stopping;
    stopping.setBlockSettings (arpSettings (true, 0.5f, ArpRate::sixteenth, 1, ArpMode::up));
    stopping.noteOn (60, 1.0f);
    stopping.noteOff (60);
    StepRecorder rec{stopping, beatsPerSample120};
    rec.run (100);
    stopping.setBlockSettings (arpSettings (false, 0.5f, ArpRate::sixteenth, 1, ArpMode::up));
    rec.run (20000);
    EXPECT_EQ (rec.onsets(), (std::vector<int>{0}));
    ASSERT_EQ (rec.events.size(), 2u);
    EXPECT_NEAR (rec.events[1].sample, 3000, 1);
}

TEST (Arpeggiator, AKeyReleasedMidPatternShrinksIt)
{
    auto arp = arpWith (ArpMode::up, 1, {60, 64, 67, 71});
    StepRecorder rec{arp, beatsPerSample120};
    rec.run (2 * 6000 + 10); // 60, 64, 67 have started; the next index is 3
    arp.noteOff (71);
    arp.noteOff (64);
    rec.run (3 * 6000);
    // Index 3 modulo the new size 2 is 1, which is 67; then 60, 67.
    EXPECT_EQ (rec.notes(), (std::vector<int>{60, 64, 67, 67, 60, 67}));
}

TEST (Arpeggiator, TransportJumpsAndClampTempos)
{
    auto arp = arpWith (ArpMode::up, 1, {60, 62, 64});
    StepRecorder rec{arp, beatsPerSample120};
    rec.run (100);
    rec.startBeat = 17.6 - 100 * beatsPerSample120; // a jump inside a step starts a step at once
    rec.run (1);
    EXPECT_EQ (rec.onsets(), (std::vector<int>{0, 100}));
    rec.startBeat -= 0.05; // and so does a jump back inside the same step
    rec.run (1);
    EXPECT_EQ (rec.onsets(), (std::vector<int>{0, 100, 101}));

    for (const double tempo : {20.0, 400.0})
    {
        auto fast = arpWith (ArpMode::up, 1, {60, 62});
        fast.setBlockSettings (arpSettings (false, 0.5f, ArpRate::thirtySecond, 1, ArpMode::up)); // "1/32"
        StepRecorder r{fast, tempo / 60.0 / 48000.0};
        const int stepSamples = (int) std::lround (0.125 * 60.0 / tempo * 48000.0);
        r.run (4 * stepSamples);
        const auto onsets = r.onsets();
        ASSERT_EQ (onsets.size(), 4u) << tempo;
        for (int i = 1; i < 4; ++i)
            EXPECT_NEAR (onsets[(size_t) i], i * stepSamples, 1) << tempo;
    }
}

TEST (Arpeggiator, RandomUsesItsOwnGenerator)
{
    auto arp = arpWith (ArpMode::random, 1, {60, 62, 64, 65, 67});
    StepRecorder rec{arp, beatsPerSample120};
    rec.run (8 * 6000);
    juce::Random expected (24301);
    std::vector<int> notes;
    const std::vector<int> pattern{60, 62, 64, 65, 67};
    for (int i = 0; i < 8; ++i)
        notes.push_back (pattern[(size_t) expected.nextInt (5)]);
    EXPECT_EQ (rec.notes(), notes);
}

// The engine side: routing, the on/off switch, the pedal and the musical clock.
struct ArpEngine : EngineRig
{
    ArpEngine()
    {
        set (P::arpOn, 1);
        set (P::arpRate, 3);
        set (P::arpGate, 0.5f);
        render (64);
    }

    std::vector<int> soundingNotes() const
    {
        std::vector<int> notes;
        for (int slot = 0; slot < VoicePool::numVoices; ++slot)
            if (engine.getPool().getVoice (slot).isActive() &&
                ! engine.getPool().getVoice (slot).isReleased())
                notes.push_back (engine.getPool().getVoice (slot).getNote());
        return notes;
    }
};

TEST (ArpeggiatorEngine, SwitchingOnReleasesChordsAndOffReleasesTheArpNote)
{
    EngineRig rig;
    rig.noteOn (60);
    rig.noteOn (64);
    rig.render (64);
    rig.set (P::arpOn, 1);
    rig.render (64);
    EXPECT_EQ (rig.engine.getPool().getVoice (0).isReleased(), true);
    EXPECT_EQ (rig.engine.getPool().getVoice (1).isReleased(), true);
    rig.render (6000);
    EXPECT_EQ (rig.engine.getArpeggiator().getCurrentNote(), -1); // nothing until keys are pressed again

    rig.noteOn (67);
    rig.render (64);
    EXPECT_EQ (rig.engine.getArpeggiator().getCurrentNote(), 67);
    rig.set (P::arpOn, 0);
    rig.render (64);
    EXPECT_EQ (rig.engine.getArpeggiator().getCurrentNote(), -1);
    for (int slot = 0; slot < VoicePool::numVoices; ++slot)
    {
        const auto& v = rig.engine.getPool().getVoice (slot);
        EXPECT_TRUE (! v.isActive() || v.isReleased()) << slot; // the held key stays silent
    }
}

TEST (ArpeggiatorEngine, ThePedalKeepsArpNotesUntilItComesUp)
{
    ArpEngine rig;
    rig.controller (64, 127);
    rig.noteOn (60);
    rig.noteOn (64);
    rig.render (6000 * 2 + 3500);
    auto notes = rig.soundingNotes();
    std::sort (notes.begin(), notes.end());
    EXPECT_EQ (notes, (std::vector<int>{60, 64})); // both past their gate, still held by the pedal
    rig.controller (64, 0);
    EXPECT_TRUE (rig.soundingNotes().empty());
}

TEST (ArpeggiatorEngine, FollowsTheHostGridAndTheInternalClockWhenStopped)
{
    ArpEngine rig;
    rig.playing = true;
    rig.ppq = 8.1; // inside a step: the run starts now, the next step at 8.25
    rig.noteOn (60);
    rig.noteOn (67);
    std::vector<int> starts;
    int last = -1;
    rig.render (4 * 6000,
                [&] (int i)
                {
                    const auto note = rig.engine.getArpeggiator().getCurrentNote();
                    if (note >= 0 && note != last)
                        starts.push_back (i);
                    last = note;
                });
    // getCurrentNote is read before each sample renders, so a start shows one sample later.
    const int nextGrid = (int) std::lround ((8.25 - 8.1) / beatsPerSample120);
    ASSERT_GE (starts.size(), 3u);
    EXPECT_EQ (starts[0], 1);
    EXPECT_NEAR (starts[1], nextGrid + 1, 1);
    EXPECT_NEAR (starts[2], nextGrid + 6001, 1);

    // Host stopped: the steps follow the internal clock's grid at the host tempo.
    rig.playing = false;
    rig.internalClock = 3.0 * 4.0 + 1.5 + 0.1; // bar 4, beat 2.5 plus a little
    const auto before = rig.engine.getArpeggiator().getNoteOffBeat();
    rig.render (1);
    EXPECT_NE (rig.engine.getArpeggiator().getNoteOffBeat(), before); // a new step started at once
    EXPECT_NEAR (rig.engine.getArpeggiator().getNoteOffBeat(), 13.6 + 0.125, 1e-4);
}
// Steps start notes inside a run of samples, and a run can pass with the arpeggiator idle: under
// a moving vibrato, rendering in runs gives the samples of rendering one sample at a time.
TEST (ArpeggiatorEngine, RunsGiveTheSamplesOfSingleSamplesThroughIdleStretches)
{
    ArpEngine single;
    ArpEngine runs;
    runs.inRuns = true;
    runs.blockSize = 512;
    for (auto* rig : {&single, &runs})
    {
        rig->set (P::lfoPitch, 1.0f);
        rig->set (P::lfoRate, 9.0f);
        rig->set (P::lfoDelay, 0.0f);
        rig->set (P::arpGate, 0.3f);
    }
    std::vector<StereoSample> played[2];
    int which = 0;
    for (auto* rig : {&single, &runs})
    {
        played[which++] = rig->render (4 * 6000,
                                       [rig] (int i)
                                       {
                                           if (i == 300 || i == 14000)
                                               for (const int note : {60, 64, 67})
                                                   rig->noteOn (note);
                                           if (i == 6500)
                                               for (const int note : {60, 64, 67})
                                                   rig->noteOff (note);
                                       });
    }
    ASSERT_EQ (played[0].size(), played[1].size());
    int differing = 0;
    for (size_t i = 0; i < played[0].size(); ++i)
        differing += played[0][i].left != played[1][i].left || played[0][i].right != played[1][i].right;
    EXPECT_EQ (differing, 0);
    EXPECT_GT (peak (leftChannel (played[0])), 0.01f);
}

// The notes the engine's voices start, with their velocities, one entry per arpeggio step.
struct PlayedStep
{
    int note;
    float velocity;
    bool operator== (const PlayedStep& other) const
    {
        return note == other.note && velocity == other.velocity;
    }
};

std::vector<PlayedStep> playSteps (ArpEngine& rig, int numSamples,
                                   const std::function<void (int)>& atSample = {})
{
    std::vector<PlayedStep> played;
    auto lastStart = rig.engine.getArpeggiator().getNoteOffBeat();
    rig.render (numSamples,
                [&] (int i)
                {
                    if (atSample)
                        atSample (i);
                    const auto& arp = rig.engine.getArpeggiator();
                    if (arp.getCurrentNote() < 0 || arp.getNoteOffBeat() == lastStart)
                        return;
                    lastStart = arp.getNoteOffBeat();
                    for (int slot = 0; slot < VoicePool::numVoices; ++slot)
                    {
                        const auto& v = rig.engine.getPool().getVoice (slot);
                        if (v.isActive() && ! v.isReleased() && v.getNote() == arp.getCurrentNote())
                            played.push_back ({v.getNote(), v.getVelocity()});
                    }
                });
    return played;
}

// A chord played after letting go of every key under hold replaces the latched one and starts
// its run at once, from the first step of its pattern, wherever the old run was.
TEST (ArpeggiatorEngine, ANewRunStartsAtItsFirstStep)
{
    ArpEngine rig;
    rig.set (P::arpHold, 1);
    rig.render (64);
    const auto played = playSteps (rig, 3 * 6000,
                                   [&rig] (int i)
                                   {
                                       if (i == 0)
                                           for (const int note : {60, 64, 67})
                                               rig.noteOn (note);
                                       if (i == 100)
                                           for (const int note : {60, 64, 67})
                                               rig.noteOff (note);
                                       if (i == 7000) // the second step of the old run is sounding
                                           for (const int note : {62, 65, 69})
                                               rig.noteOn (note);
                                   });
    std::vector<int> notes;
    for (const auto& p : played)
        notes.push_back (p.note);
    EXPECT_EQ (notes, (std::vector<int>{60, 64, 62, 65, 69}));
}

// Octave copies play with the velocity of the first latched key they copy, in the order the keys
// were first pressed; a key's own note is a copy of an earlier key an octave or more below it.
TEST (ArpeggiatorEngine, OctaveCopiesTakeTheVelocityOfTheFirstLatchedKeyBelowThem)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<int, int>> keys; // note, MIDI velocity, in the order pressed
        bool hold;
        std::vector<PlayedStep> expected;
    } cases[] = {
        {"the upper key pressed first",
         {{72, 20}, {60, 100}},
         false,
         {{60, 100 / 127.0f}, {72, 20 / 127.0f}, {72, 20 / 127.0f}, {84, 20 / 127.0f}}},
        {"the lower key pressed first",
         {{60, 100}, {72, 20}},
         false,
         {{60, 100 / 127.0f}, {72, 100 / 127.0f}, {72, 100 / 127.0f}, {84, 100 / 127.0f}}},
        {"latched by hold after the keys are let go",
         {{62, 30}, {67, 110}},
         true,
         {{62, 30 / 127.0f}, {67, 110 / 127.0f}, {74, 30 / 127.0f}, {79, 110 / 127.0f}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ArpEngine rig;
        rig.set (P::arpOctaves, 1); // two octaves
        rig.set (P::arpHold, c.hold ? 1.0f : 0.0f);
        rig.render (64);
        const auto played = playSteps (rig, 4 * 6000 - 1000,
                                       [&] (int i)
                                       {
                                           if (i == 0)
                                               for (const auto& [note, velocity] : c.keys)
                                                   rig.noteOn (note, velocity);
                                           if (i == 10 && c.hold)
                                               for (const auto& key : c.keys)
                                                   rig.noteOff (key.first);
                                       });
        ASSERT_EQ (played.size(), c.expected.size());
        for (size_t k = 0; k < played.size(); ++k)
        {
            EXPECT_EQ (played[k].note, c.expected[k].note) << k;
            EXPECT_FLOAT_EQ (played[k].velocity, c.expected[k].velocity) << k;
        }
    }
}
} // namespace
