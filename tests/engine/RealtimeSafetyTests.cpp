// Proves that processBlock neither allocates nor locks while notes play, with the allocator and
// lock entry points of tests/support/CallCounter counting the calls made on the testing thread.

#include "plugin/OrvaneFMProcessor.h"
#include "tests/support/CallCounter.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace
{
using Counts = CallCounter::Counts;

// Drives the processor at 48 kHz in blocks of 512 samples under a playing 140 BPM transport. A
// test sets parameters and builds its MIDI outside the counted region, then hands a list of blocks
// to play(), which runs them through block() and adds up the counts. Processor and transport state
// last for the whole test, so each play() carries on from the keys and settings the one before
// left.
class RealtimeSafety : public ::testing::Test
{
protected:
    OrvaneFMProcessor processor;
    juce::AudioBuffer<float> buffer{2, 512};
    TestHelpers::FakePlayHead playHead;
    double ppq = 0.0;

    void SetUp() override
    {
        // The position has to be filled in here, since block() dereferences it and then changes
        // only its ppq value.
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (140.0);
        info.setPpqPosition (0.0);
        info.setIsPlaying (true);
        playHead.position = info;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, 512);
    }

    void set (const juce::String& id, float value)
    {
        TestHelpers::setParameter (processor.parameters, id, value);
    }

    // Runs one block with the given MIDI (built before counting starts) and counts what it did.
    Counts block (const juce::MidiBuffer& midi)
    {
        auto info = *playHead.position;
        info.setPpqPosition (ppq);
        playHead.position = info;
        // One block in quarter notes: 512 / 48000 s at 140 / 60 beats per second, about 0.0249.
        ppq += 512.0 * 140.0 / 60.0 / 48000.0;

        // processBlock takes a buffer it may change, so it gets a copy, made here so that the
        // copy's own memory is not counted.
        juce::MidiBuffer events (midi);
        return CallCounter::during ([&] { processor.processBlock (buffer, events); });
    }

    // The empty blocks at the end let releases, glides and tails run on and be counted too; 20 of
    // them last about 0.21 s.
    Counts play (const std::vector<juce::MidiBuffer>& blocks, int extraBlocks = 20)
    {
        Counts total;
        const auto add = [&total] (Counts c)
        {
            total.allocations += c.allocations;
            total.locks += c.locks;
        };
        for (const auto& midi : blocks)
            add (block (midi));
        for (int i = 0; i < extraBlocks; ++i)
            add (block ({}));
        return total;
    }

    // Velocities run from 1 to 127 and never reach 0, which would turn a note-on into a note-off.
    // The modulo keeps positions inside the block: with a spacing of 5, note 103 lands at 515 %
    // 512 = 3, ahead of note 1 at 5.
    static juce::MidiBuffer allKeys (bool on, int spacing = 0)
    {
        juce::MidiBuffer midi;
        for (int note = 0; note < 128; ++note)
            midi.addEvent (
                on ? juce::MidiMessage::noteOn (1 + note % 16, note, (juce::uint8) (1 + note % 127))
                   : juce::MidiMessage::noteOff (1, note),
                (note * spacing) % 512);
        return midi;
    }

    static juce::MidiBuffer events (std::initializer_list<std::pair<juce::MidiMessage, int>> list)
    {
        juce::MidiBuffer midi;
        for (const auto& [message, position] : list)
            midi.addEvent (message, position);
        return midi;
    }
};

// The argument is evaluated once into c, so play() runs a single time for both checks. Being a
// macro, it reports a failure at the test's own line.
#define EXPECT_REALTIME_SAFE(counts)                                                                         \
    do                                                                                                       \
    {                                                                                                        \
        const auto c = (counts);                                                                             \
        EXPECT_EQ (c.allocations, 0) << "allocations in processBlock";                                       \
        EXPECT_EQ (c.locks, 0) << "locks taken in processBlock";                                             \
    } while (false)

// Gives the zero counts of the other tests their meaning: one new and one lock inside the counted
// region must each be seen.
TEST_F (RealtimeSafety, TheHooksSeeAllocationsAndLocks)
{
    // Through a volatile pointer, so that the compiler cannot leave the pair of new and delete out.
    static int* volatile allocated = nullptr;
    const auto seen = CallCounter::during (
        []
        {
            allocated = new int (3);
            std::mutex m;
            m.lock();
            m.unlock();
        });
    // Deleted after counting has ended, so the expected count of one rests on the new alone.
    delete allocated;
    EXPECT_EQ (seen.allocations, 1);
    EXPECT_EQ (seen.locks, 1);
}

TEST_F (RealtimeSafety, PolyNotesAndAllKeysAtOnce)
{
    set ("filterCutoff", 900.0f);
    set ("lfoPitch", 0.5f);
    set ("filterLfo", 0.3f);
    // The pedal goes down in the first block, so the note-offs of the third block meet a held
    // pedal, and lifting it in the fourth lets go of all the keys together.
    EXPECT_REALTIME_SAFE (play ({events ({{juce::MidiMessage::noteOn (1, 60, 0.8f), 0},
                                          {juce::MidiMessage::noteOn (1, 64, 0.8f), 10},
                                          {juce::MidiMessage::controllerEvent (1, 64, 127), 20},
                                          {juce::MidiMessage::pitchWheel (1, 12000), 30},
                                          {juce::MidiMessage::controllerEvent (1, 1, 90), 40}}),
                                 allKeys (true, 3), allKeys (false, 5),
                                 events ({{juce::MidiMessage::controllerEvent (1, 64, 0), 0}})}));
    EXPECT_REALTIME_SAFE (play ({allKeys (true), events ({{juce::MidiMessage::allNotesOff (1), 100},
                                                          {juce::MidiMessage::allSoundOff (1), 200}})}));
}

TEST_F (RealtimeSafety, MonoWithGlide)
{
    set ("voiceMode", 1);
    set ("glide", 150.0f);
    set ("legato", 1);
    play ({});
    // With a spacing of 4 the keys come one after another, note 127 at sample 508; the second pair
    // puts all 128 at sample 0.
    EXPECT_REALTIME_SAFE (play ({allKeys (true, 4), allKeys (false, 4), allKeys (true), allKeys (false)}));
}
TEST_F (RealtimeSafety, ArpeggiatorWith128HeldKeys)
{
    set ("arpOn", 1);
    set ("arpMode", 2);
    set ("arpOctaves", 3);
    set ("arpRate", 5);
    set ("arpGate", 1.0f);
    set ("glide", 80.0f);
    play ({});
    // The 200 extra blocks cover about five quarter notes (200 * 0.0249), so the arpeggiator runs
    // on over held keys with no MIDI coming in.
    EXPECT_REALTIME_SAFE (play ({allKeys (true, 4), {}, allKeys (false, 3), allKeys (true)}, 200));

    // Hold, pattern changes, the pedal and the switch off and on again with every key down.
    set ("arpHold", 1);
    set ("voiceMode", 1);
    EXPECT_REALTIME_SAFE (play (
        {events ({{juce::MidiMessage::controllerEvent (1, 64, 127), 0}}), allKeys (false), allKeys (true, 2)},
        50));
    set ("arpHold", 0);
    set ("arpMode", 4);
    set ("arpOctaves", 0);
    EXPECT_REALTIME_SAFE (play ({events ({{juce::MidiMessage::controllerEvent (1, 64, 0), 0}})}, 50));
    // The keys pressed with a spacing of 2 have had no note-off since, so the arpeggiator is
    // switched off and on over held keys.
    set ("arpOn", 0);
    EXPECT_REALTIME_SAFE (play ({}, 2));
    set ("arpOn", 1);
    EXPECT_REALTIME_SAFE (play ({allKeys (true), events ({{juce::MidiMessage::allNotesOff (1), 100}})}, 5));
}
} // namespace

// A tuning loaded between blocks is taken at the next block start and played, glides included,
// without an allocation or a lock on the audio thread.
TEST_F (RealtimeSafety, TakingAndPlayingANewTuning)
{
    // A Scala scale: a description, the note count, then one pitch per line. to_string writes a
    // decimal point, which marks a value as cents and not a ratio; the last one is 1200.000000,
    // the octave.
    std::string nineteen = "19 equal\n19\n";
    for (int k = 1; k <= 19; ++k)
        nineteen += std::to_string (1200.0 * k / 19.0) + "\n";
    // A Scala keyboard map of 12 keys counted from note 60, with note 69 at 440 Hz. An x leaves a
    // key unmapped, so the white keys take degrees 0 to 6 and the octave is degree 7.
    const std::string whiteKeys = "12\n0\n127\n60\n69\n440\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n";
    set ("glide", 120.0f);
    play ({allKeys (true, 3)}, 2);
    for (const auto* mapping : {"", whiteKeys.c_str()})
    {
        // Loading stays outside the count; only the blocks that pick the tuning up and play it are
        // measured.
        ASSERT_TRUE (processor.getTuningManager().loadTexts (nineteen, mapping).wasOk());
        EXPECT_REALTIME_SAFE (play ({allKeys (false, 2), allKeys (true, 5)}));
    }
}

// Per-note expression: both zones' configuration messages, member bends, pressure, controller 74
// and their bend range, a filter for the timbre to move, notes on every member channel and a
// new note on a sounding channel, mono among them, and the zones turned off again; then, without
// zones, polyphonic and channel pressure.
TEST_F (RealtimeSafety, PerNoteExpression)
{
    set ("filterCutoff", 3000.0f);
    // Selects registered parameter 6, the MPE configuration, then sends the member count. The
    // three messages share one position and rely on the buffer keeping such events in the order
    // they were added, because data sent before the selection would not reach this parameter.
    const auto configure = [] (int channel, int members, int position)
    {
        return std::vector<std::pair<juce::MidiMessage, int>>{
            {juce::MidiMessage::controllerEvent (channel, 101, 0), position},
            {juce::MidiMessage::controllerEvent (channel, 100, 6), position},
            {juce::MidiMessage::controllerEvent (channel, 6, members), position}};
    };
    const auto expressive = [] (int firstNote)
    {
        juce::MidiBuffer midi;
        for (int channel = 2; channel <= 16; ++channel)
        {
            // Bend, pressure and timbre arrive one sample before the note-on, so they are in place
            // when the note starts; the second bend comes one sample after it, on the sounding
            // note.
            const int at = 8 * channel;
            midi.addEvent (juce::MidiMessage::pitchWheel (channel, 8192 + 300 * channel), at);
            midi.addEvent (juce::MidiMessage::channelPressureChange (channel, 8 * channel), at);
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, 8 * channel), at);
            midi.addEvent (juce::MidiMessage::noteOn (channel, firstNote + channel, 0.8f), at + 1);
            midi.addEvent (juce::MidiMessage::pitchWheel (channel, 16383 - 500 * channel), at + 2);
        }
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 3000), 400);
        return midi;
    };
    juce::MidiBuffer zones, upper, off, range;
    for (const auto& [message, position] : configure (1, 15, 0))
        zones.addEvent (message, position);
    // Under MPE, seven members for channel 16 claim channels 9 to 15, which the lower zone held
    // until then.
    for (const auto& [message, position] : configure (16, 7, 10))
        upper.addEvent (message, position);
    for (const auto& [message, position] : configure (1, 0, 20))
        off.addEvent (message, position);
    for (const auto& [message, position] : configure (16, 0, 20))
        off.addEvent (message, position);
    // Registered parameter 0 is the bend range: 24 semitones plus 50 cents, here for channel 3.
    range.addEvent (juce::MidiMessage::controllerEvent (3, 101, 0), 0);
    range.addEvent (juce::MidiMessage::controllerEvent (3, 100, 0), 0);
    range.addEvent (juce::MidiMessage::controllerEvent (3, 6, 24), 0);
    range.addEvent (juce::MidiMessage::controllerEvent (3, 38, 50), 0);

    EXPECT_REALTIME_SAFE (play ({zones, expressive (40), range, expressive (60), upper, expressive (50)}, 3));
    set ("voiceMode", 1.0f);
    // The zones go off at sample 20 of the second block, while the notes started in the first are
    // still held.
    EXPECT_REALTIME_SAFE (play ({expressive (45), off, allKeys (false)}, 3));
    set ("voiceMode", 0.0f);
    EXPECT_REALTIME_SAFE (
        play ({allKeys (true), events ({{juce::MidiMessage::aftertouchChange (1, 60, 100), 0},
                                        {juce::MidiMessage::channelPressureChange (5, 90), 10}})},
              3));
}

namespace
{
// Every effect on, through silence from the start (every stage skipping it), a note and its tails,
// the reverb going idle and coming back in silence, and a note again.
TEST_F (RealtimeSafety, EveryEffectOnThroughSilenceSoundAndTails)
{
    set ("chorus", 3);
    set ("tone", 6000.0f);
    set ("delayMix", 0.5f);
    set ("delayFeedback", 0.9f);
    set ("reverbMix", 0.5f);
    set ("reverbSize", 1.0f);
    EXPECT_REALTIME_SAFE (play ({}, 20));
    // The key is down for 412 samples only, which leaves the 100 extra blocks, just over a second,
    // to the release and the tails.
    EXPECT_REALTIME_SAFE (play ({events ({{juce::MidiMessage::noteOn (1, 60, 0.8f), 100}}),
                                 events ({{juce::MidiMessage::noteOff (1, 60), 0}})},
                                100));
    set ("reverbMix", 0.0f);
    EXPECT_REALTIME_SAFE (play ({}, 20));
    set ("reverbMix", 0.5f);
    EXPECT_REALTIME_SAFE (play ({events ({{juce::MidiMessage::noteOn (1, 64, 0.8f), 0}})}, 20));
}
} // namespace
