// Per-note expression: zones set by their configuration messages, each member channel's bend,
// pressure and controller 74 reaching its own note only (measured from the rendered voices), one
// note per member channel, and pressure without zones.

#include "EngineTestSupport.h"
#include "files/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using EngineTest::EngineRig;
using EngineTest::F;
using EngineTest::P;

double hzOf (double pitch) { return 440.0 * std::exp2 ((pitch - 69.0) / 12.0); }

// A member channel's bend message for a bend in semitones within the range (channels 1..16).
juce::MidiMessage bendBy (int channel, double semitones, double range)
{
    return juce::MidiMessage::pitchWheel (
        channel, juce::jlimit (0, 16383, 8192 + (int) std::lround (8192.0 * semitones / range)));
}

void configureZone (EngineRig& rig, int channel, int members)
{
    rig.send (juce::MidiMessage::controllerEvent (channel, 101, 0));
    rig.send (juce::MidiMessage::controllerEvent (channel, 100, 6));
    rig.send (juce::MidiMessage::controllerEvent (channel, 6, members));
}

// Slots 0 and 1 are panned to −0.5 and +0.5 with full spread: left = y0 + y1 / 2 and
// right = y0 / 2 + y1, which gives each voice's own signal back.
struct TwoVoices
{
    std::vector<float> first, second;
};

TwoVoices splitVoices (const std::vector<StereoSample>& out, size_t from)
{
    TwoVoices voices;
    for (size_t i = from; i < out.size(); ++i)
    {
        const double l = out[i].left, r = out[i].right;
        voices.first.push_back ((float) ((l - 0.5 * r) / 0.75));
        voices.second.push_back ((float) ((r - 0.5 * l) / 0.75));
    }
    return voices;
}

// Two sine voices side by side, with zones as given.
struct MpeRig : EngineRig
{
    explicit MpeRig (int lowerMembers = 15)
    {
        singleSineCarrier();
        set (P::spread, 1.0f);
        MpeSettings mpe;
        mpe.lowerMembers = lowerMembers;
        engine.setMpeSettings (mpe);
    }
    void note (int channel, int key) { send (juce::MidiMessage::noteOn (channel, key, (juce::uint8) 100)); }
};

double rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (const float v : x)
        sum += (double) v * v;
    return std::sqrt (sum / (double) x.size());
}

// How much of a signal is high frequencies: the RMS of its first difference over its RMS.
double brightnessOf (const std::vector<float>& x)
{
    std::vector<float> difference;
    for (size_t i = 1; i < x.size(); ++i)
        difference.push_back (x[i] - x[i - 1]);
    return rms (difference) / rms (x);
}

TEST (MpePitch, EachMemberChannelBendsItsOwnNote)
{
    struct Case
    {
        const char* name;
        int lowerMembers;
        std::function<void (MpeRig&)> play;
        double firstPitch, secondPitch;
    };
    const double masterUp = 2.0 * 8191.0 / 8192.0; // the patch's range of 2 semitones
    const Case cases[] = {
        {"member bends, one sent before its note-on", 15,
         [] (MpeRig& rig)
         {
             rig.send (bendBy (2, 6.0, 48.0));
             rig.note (2, 57);
             rig.note (3, 69);
             rig.send (bendBy (3, -3.0, 48.0));
         },
         63.0, 66.0},
        {"the master channel bends every note on top", 15,
         [] (MpeRig& rig)
         {
             rig.note (2, 57);
             rig.note (3, 69);
             rig.send (bendBy (2, 6.0, 48.0));
             rig.send (juce::MidiMessage::pitchWheel (1, 16383));
         },
         63.0 + masterUp, 69.0 + masterUp},
        {"a member bend range set on one member holds for all", 15,
         [] (MpeRig& rig)
         {
             rig.send (juce::MidiMessage::controllerEvent (4, 101, 0));
             rig.send (juce::MidiMessage::controllerEvent (4, 100, 0));
             rig.send (juce::MidiMessage::controllerEvent (4, 6, 12));
             rig.note (2, 57);
             rig.note (3, 69);
             rig.send (bendBy (2, 6.0, 12.0));
             rig.send (bendBy (3, -12.0, 12.0));
         },
         63.0, 57.0},
        {"a new note on a channel starts from its bend", 15,
         [] (MpeRig& rig)
         {
             rig.note (2, 50);
             rig.send (bendBy (2, 5.0, 48.0));
             rig.send (juce::MidiMessage::noteOff (2, 50));
             rig.send (juce::MidiMessage::allSoundOff (1));
             rig.note (2, 57);
             rig.note (3, 69);
         },
         62.0, 69.0},
        {"without zones every bend bends every note", 0,
         [] (MpeRig& rig)
         {
             rig.note (2, 57);
             rig.note (3, 69);
             rig.send (juce::MidiMessage::pitchWheel (2, 16383));
         },
         57.0 + masterUp, 69.0 + masterUp},
    };
    for (const auto& c : cases)
    {
        MpeRig rig (c.lowerMembers);
        c.play (rig);
        const auto voices = splitVoices (rig.render (12000), 2400);
        EXPECT_NEAR (EngineTest::measureFrequency (voices.first, rig.sampleRate), hzOf (c.firstPitch),
                     hzOf (c.firstPitch) * 3e-4)
            << c.name;
        EXPECT_NEAR (EngineTest::measureFrequency (voices.second, rig.sampleRate), hzOf (c.secondPitch),
                     hzOf (c.secondPitch) * 3e-4)
            << c.name;
    }
}

// One note slides up an octave in steps over half a second while the other holds still, then
// stays there; a glide and the tuning still apply under the note's bend.
TEST (MpePitch, ANoteSlidesAnOctaveWhileAnotherHolds)
{
    MpeRig rig;
    rig.inRuns = true;
    rig.note (2, 57);
    rig.note (3, 64);
    const auto slide = rig.render (24000,
                                   [&] (int i)
                                   {
                                       if (i % 240 == 0)
                                           rig.send (bendBy (2, 12.0 * i / 24000.0, 48.0));
                                   });
    rig.send (bendBy (2, 12.0, 48.0));
    const auto held = splitVoices (rig.render (9600), 2400);

    const auto during = splitVoices (slide, 2400);
    EXPECT_NEAR (EngineTest::measureFrequency (during.second, rig.sampleRate), hzOf (64.0),
                 hzOf (64.0) * 3e-4);
    const double middle = EngineTest::measureFrequency (
        {during.first.begin() + 9600, during.first.begin() + 12000}, rig.sampleRate);
    EXPECT_GT (middle, hzOf (62.0));
    EXPECT_LT (middle, hzOf (66.0));
    EXPECT_NEAR (EngineTest::measureFrequency (held.first, rig.sampleRate), hzOf (69.0), hzOf (69.0) * 3e-4);
    EXPECT_NEAR (EngineTest::measureFrequency (held.second, rig.sampleRate), hzOf (64.0), hzOf (64.0) * 3e-4);
}

TEST (MpePitch, TunedNotesBendInCentsAndGlideUnderTheBend)
{
    std::string nineteen = "19 equal\n19\n";
    for (int k = 1; k <= 19; ++k)
        nineteen += std::to_string (1200.0 * k / 19.0) + "\n";
    auto tuning = Tuning::fromTexts (nineteen, "");
    ASSERT_TRUE (tuning);

    MpeRig rig;
    rig.engine.setTuning (tuning.value->getTable());
    rig.note (2, 60);
    rig.note (3, 69);
    rig.send (bendBy (2, 1.0, 48.0)); // 100 cents on top of the tuned key
    const auto voices = splitVoices (rig.render (12000), 2400);
    const double keyHz = 440.0 * std::exp2 (-9.0 / 19.0); // key 60 is 9 steps of 19 below 440 Hz
    EXPECT_NEAR (EngineTest::measureFrequency (voices.first, rig.sampleRate), keyHz * std::exp2 (1.0 / 12.0),
                 keyHz * 3e-4);
    EXPECT_NEAR (EngineTest::measureFrequency (voices.second, rig.sampleRate), 440.0, 440.0 * 3e-4);

    // Mono with glide: the new note glides there and plays with its own channel's bend.
    MpeRig mono;
    mono.set (P::voiceMode, 1.0f);
    mono.set (P::glide, 50.0f);
    mono.set (P::spread, 0.0f);
    mono.render (1); // the change of voice mode cuts all sound at the block start
    mono.note (2, 57);
    mono.send (bendBy (3, 2.0, 48.0));
    mono.note (3, 60);
    const auto left = EngineTest::leftChannel (mono.render (14400));
    EXPECT_NEAR (EngineTest::measureFrequency ({left.begin() + 9600, left.end()}, mono.sampleRate),
                 hzOf (62.0), hzOf (62.0) * 3e-4);
    EXPECT_NEAR (mono.engine.getPool().getVoiceExpression (0).bendSemitones, 2.0f, 0.01f);
    mono.send (juce::MidiMessage::noteOff (3, 60)); // back to the held note and its channel's bend
    EXPECT_EQ (mono.engine.getPool().getVoice (0).getNote(), 57);
    EXPECT_EQ (mono.engine.getPool().getVoiceExpression (0).bendSemitones, 0.0f);
}

// Pressure brightens the modulators of its note only (or of every note, as channel pressure
// without zones); the other voice renders as without it.
TEST (MpeExpression, PressureBrightensOnlyItsNotes)
{
    struct Case
    {
        const char* name;
        int lowerMembers;
        float amount;
        juce::MidiMessage message;
        bool firstBrighter, secondBrighter;
    };
    const Case cases[] = {
        {"member channel pressure", 15, 1.0f, juce::MidiMessage::channelPressureChange (2, 127), true, false},
        {"master channel pressure", 15, 1.0f, juce::MidiMessage::channelPressureChange (1, 127), false,
         false},
        {"pressure off", 15, 0.0f, juce::MidiMessage::channelPressureChange (2, 127), false, false},
        {"without zones: key pressure", 0, 1.0f, juce::MidiMessage::aftertouchChange (2, 57, 127), true,
         false},
        {"without zones: channel pressure", 0, 0.5f, juce::MidiMessage::channelPressureChange (9, 127), true,
         true},
    };
    const auto render = [] (const Case& c, bool withMessage)
    {
        MpeRig rig (c.lowerMembers);
        rig.set (P::algorithm, 0); // 4 → 3 → 2 → 1
        rig.set (1, F::level, 70.0f);
        MpeSettings mpe = rig.engine.getMpeSettings();
        mpe.pressureAmount = c.amount;
        rig.engine.setMpeSettings (mpe);
        rig.note (2, 57);
        rig.note (3, 64);
        if (withMessage)
            rig.send (c.message);
        return splitVoices (rig.render (7200), 2400);
    };
    for (const auto& c : cases)
    {
        const auto plain = render (c, false);
        const auto pressed = render (c, true);
        const double first = brightnessOf (pressed.first) / brightnessOf (plain.first);
        const double second = brightnessOf (pressed.second) / brightnessOf (plain.second);
        if (c.firstBrighter)
            EXPECT_GT (first, 1.1) << c.name;
        else
            EXPECT_NEAR (first, 1.0, 1e-4) << c.name;
        if (c.secondBrighter)
            EXPECT_GT (second, 1.1) << c.name;
        else
            EXPECT_NEAR (second, 1.0, 1e-4) << c.name;
    }
}

// Controller 74 moves its note's filter cutoff: at 0 two octaves down, which takes most of a
// note that sat at the cutoff; the other voice keeps its level.
TEST (MpeExpression, TimbreMovesOnlyItsNotesCutoff)
{
    const auto render = [] (int timbre, float octaves, int lowerMembers)
    {
        MpeRig rig (lowerMembers);
        rig.set (P::filterCutoff, 880.0f);
        MpeSettings mpe = rig.engine.getMpeSettings();
        mpe.timbreOctaves = octaves;
        rig.engine.setMpeSettings (mpe);
        rig.send (juce::MidiMessage::controllerEvent (2, 74, timbre));
        rig.note (2, 81);
        rig.note (3, 81);
        return splitVoices (rig.render (7200), 2400);
    };
    const auto centre = render (64, 2.0f, 15);
    const auto down = render (0, 2.0f, 15);
    const auto up = render (127, 2.0f, 15);
    EXPECT_LT (rms (down.first), 0.3 * rms (centre.first));
    EXPECT_GT (rms (up.first), rms (centre.first));
    EXPECT_NEAR (rms (down.second), rms (centre.second), 1e-4 * rms (centre.second));
    EXPECT_NEAR (rms (render (0, 0.0f, 15).first), rms (centre.first), 1e-4 * rms (centre.first)) << "off";
    EXPECT_NEAR (rms (render (0, 2.0f, 0).first), rms (centre.first), 1e-4 * rms (centre.first))
        << "no zones";
}

TEST (MpeZones, ConfigurationMessagesSetTheZones)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> messages; // (channel 1..16, member channels)
        int lower, upper;
        std::vector<int> members, others; // channels 1..16
    };
    const Case cases[] = {
        {"lower zone", {{1, 15}}, 15, 0, {2, 9, 16}, {1}},
        {"upper zone", {{16, 3}}, 0, 3, {13, 14, 15}, {1, 2, 12, 16}},
        {"the newer zone takes channels from the other", {{1, 10}, {16, 6}}, 8, 6, {2, 9, 10, 15}, {1, 16}},
        {"0 member channels turn a zone off", {{1, 15}, {1, 0}}, 0, 0, {}, {1, 2, 16}},
        {"more than 15 members is 15", {{16, 127}}, 0, 15, {1, 15}, {16}},
        {"a configuration on another channel does nothing", {{5, 4}}, 0, 0, {}, {5, 6}},
    };
    for (const auto& c : cases)
    {
        EngineRig rig;
        for (const auto& [channel, members] : c.messages)
            configureZone (rig, channel, members);
        const auto& mpe = rig.engine.getMpeSettings();
        EXPECT_EQ (mpe.lowerMembers, c.lower) << c.name;
        EXPECT_EQ (mpe.upperMembers, c.upper) << c.name;
        EXPECT_EQ (rig.engine.takeMpeChangeFromMidi(), c.messages[0].first == 1 || c.messages[0].first == 16)
            << c.name;
        for (const int channel : c.members)
            EXPECT_TRUE (mpe.isMember (channel - 1)) << c.name << " channel " << channel;
        for (const int channel : c.others)
            EXPECT_FALSE (mpe.isMember (channel - 1)) << c.name << " channel " << channel;
    }
}

TEST (MpeZones, BendRangeMessagesAndTheirReset)
{
    EngineRig rig;
    configureZone (rig, 16, 4);
    rig.engine.takeMpeChangeFromMidi();
    EXPECT_EQ (rig.engine.getMpeSettings().memberBendRange, 48.0f);

    // RPN 0 on a member: semitones, then cents; on the master it leaves the member range alone.
    for (const auto& [channel, number, value] : std::vector<std::tuple<int, int, int>>{
             {14, 101, 0}, {14, 100, 0}, {14, 6, 24}, {14, 38, 50}, {16, 101, 0}, {16, 100, 0}, {16, 6, 2}})
        rig.send (juce::MidiMessage::controllerEvent (channel, number, value));
    EXPECT_EQ (rig.engine.getMpeSettings().memberBendRange, 24.5f);
    EXPECT_TRUE (rig.engine.takeMpeChangeFromMidi());

    rig.send (juce::MidiMessage::noteOn (14, 60, (juce::uint8) 100));
    rig.send (juce::MidiMessage::pitchWheel (14, 16383 - 4096 + 1));
    EXPECT_NEAR (rig.engine.getPool().getVoiceExpression (0).bendSemitones, 0.5f * 24.5f, 0.01f);
    EXPECT_EQ (rig.engine.getMidiPitchBend(), 0.0f);

    // A data entry after a non-registered parameter number configures nothing.
    rig.send (juce::MidiMessage::controllerEvent (16, 101, 0));
    rig.send (juce::MidiMessage::controllerEvent (16, 100, 6));
    rig.send (juce::MidiMessage::controllerEvent (16, 99, 0));
    rig.send (juce::MidiMessage::controllerEvent (16, 6, 9));
    EXPECT_EQ (rig.engine.getMpeSettings().upperMembers, 4);

    // The configuration sets the range back to 48; a new layout ends the notes.
    configureZone (rig, 16, 5);
    EXPECT_EQ (rig.engine.getMpeSettings().memberBendRange, 48.0f);
    EXPECT_TRUE (rig.engine.getPool().getVoice (0).isReleased());
    EXPECT_EQ (rig.engine.getPool().getVoiceExpression (0).bendSemitones, 0.0f);
}

// Each member channel plays one note: a new note on a channel releases the one it played; the
// same key on two channels is two voices, and each channel's note-off and pedal act on its own.
TEST (MpeVoices, OneNotePerMemberChannel)
{
    MpeRig rig;
    const auto& pool = rig.engine.getPool();
    rig.note (2, 60);
    rig.note (3, 60);
    EXPECT_EQ (rig.engine.countActiveVoices(), 2);
    rig.note (2, 64); // no note-off for 60 on channel 2 came
    EXPECT_TRUE (pool.getVoice (0).isReleased());
    EXPECT_FALSE (pool.getVoice (1).isReleased());
    EXPECT_EQ (pool.getVoice (2).getNote(), 64);
    EXPECT_EQ (pool.getVoiceChannel (2), 1);

    rig.send (bendBy (2, 6.0, 48.0)); // the newest note of the channel follows it, not the released one
    EXPECT_EQ (pool.getVoiceExpression (2).bendSemitones, 6.0f);
    EXPECT_EQ (pool.getVoiceExpression (0).bendSemitones, 0.0f);

    rig.send (juce::MidiMessage::noteOff (2, 60)); // stale: its note ended already
    EXPECT_FALSE (pool.getVoice (1).isReleased());
    EXPECT_FALSE (pool.getVoice (2).isReleased());

    rig.send (juce::MidiMessage::controllerEvent (1, 64, 127));
    rig.send (juce::MidiMessage::noteOff (3, 60));
    EXPECT_FALSE (pool.getVoice (1).isReleased());
    rig.note (3, 60); // the same key again on its channel restarts its own voice
    EXPECT_EQ (rig.engine.countActiveVoices(), 3);
    rig.send (juce::MidiMessage::controllerEvent (1, 64, 0));
    EXPECT_FALSE (pool.getVoice (1).isReleased()) << "the key is down again";
    rig.send (juce::MidiMessage::noteOff (3, 60));
    EXPECT_TRUE (pool.getVoice (1).isReleased());
    EXPECT_FALSE (pool.getVoice (2).isReleased());
    EXPECT_FALSE (pool.isKeyDown (60));
    EXPECT_TRUE (pool.isKeyDown (64));
}
} // namespace
