#include "plugin/OrvaneFMProcessor.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// Held C minor chord, "Up/Down" over 2 octaves in "1/16" at 120 BPM, rendered through the whole
// processor: every step's pitch, measured from the audio, is the pattern's note on the beat grid.
TEST (ArpeggiatorEndToEnd, HeldChordPlaysThePatternOnTheBeatGrid)
{
    OrvaneFMProcessor processor;
    auto& params = processor.parameters;
    const auto set = [&params] (const char* id, float value)
    { TestHelpers::setParameter (params, id, value); };
    set ("algorithm", 0);
    for (const char* id : {"op2Level", "op3Level", "op4Level"})
        set (id, 0.0f);
    set ("op1Sustain", 1.0f);
    set ("op1Release", 0.005f);
    set ("spread", 0.0f);
    set ("arpOn", 1);
    set ("arpHold", 1);
    set ("arpMode", 2);
    set ("arpOctaves", 1);
    set ("arpRate", 3);
    set ("arpGate", 0.5f);

    TestHelpers::FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 480);
    const int latency = processor.getLatencySamples();

    const int blockSize = 480;
    const int numBlocks = 100 * 2 + 10; // about two seconds
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        info.setPpqPosition (b * blockSize * 120.0 / 60.0 / 48000.0);
        playHead.position = info;

        juce::MidiBuffer midi;
        if (b == 0)
            for (const int note : {67, 60, 63})
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        if (b == 10)
            for (const int note : {60, 63, 67})
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

        processor.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    const int pattern[] = {60, 63, 67, 72, 75, 79, 75, 72, 67, 63};
    for (int step = 0; step < 16; ++step)
    {
        const auto start = (size_t) (step * 6000 + latency);
        const std::vector<float> note (out.begin() + (long) start + 300, out.begin() + (long) start + 2700);
        const std::vector<float> gap (out.begin() + (long) start + 3600, out.begin() + (long) start + 5900);
        const double expected = 440.0 * std::pow (2.0, (pattern[step % 10] - 69) / 12.0);
        EXPECT_NEAR (EngineTest::measureFrequency (note, 48000.0), expected, 0.01 * expected) << step;
        EXPECT_LT (EngineTest::peak (gap), 0.01f) << step; // the gate ends each note halfway
    }
}
// A key pressed and let go on the host's beat 8 leaves its arpeggio note sounding until its gate
// ends; a beat that then goes backwards ends it at once, whatever moved the beat.
TEST (ArpeggiatorEndToEnd, ABackwardsBeatReleasesTheNoteOfAnEmptyPattern)
{
    enum Jump
    {
        loopBack,
        stop,
        relocate
    };

    for (const auto jump : {loopBack, stop, relocate})
    {
        OrvaneFMProcessor processor;
        const auto set = [&processor] (const char* id, float value)
        { TestHelpers::setParameter (processor.parameters, id, value); };
        set ("op1Sustain", 1.0f);
        set ("op1Release", 0.005f);
        set ("arpOn", 1);
        set ("arpRate", 0); // "1/4": the note lasts half a beat, 0.25 s
        set ("arpGate", 0.5f);

        TestHelpers::FakePlayHead playHead;
        processor.setPlayHead (&playHead);
        const int blockSize = 240; // 5 ms, 0.01 beat at 120 BPM
        processor.prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);

        double ppq = 8.0;
        for (int b = 0; b < 30; ++b)
        {
            if (b == 4)
                ppq = jump == relocate ? 2.0 : 7.0; // a loop back a beat, or a jump far back
            juce::AudioPlayHead::PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (jump != stop || b < 4);
            info.setPpqPosition (ppq);
            playHead.position = info;

            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            if (b == 1)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
            processor.processBlock (buffer, midi);
            ppq += 0.01;

            if (b == 3)
            {
                ASSERT_EQ (processor.displayTaps.activeVoiceCount.load(), 1) << "the note sounds on, gated";
            }
        }

        // 26 blocks (130 ms) after the jump, well inside the 250 ms gate: the voice has ended.
        EXPECT_EQ (processor.displayTaps.activeVoiceCount.load(), 0) << jump;
    }
}
} // namespace
