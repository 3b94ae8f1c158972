#include "tools/render/Renderer.h"

#include <gtest/gtest.h>

namespace
{
struct RunResult
{
    int exitCode = -1;
    juce::String output;
};

RunResult runRenderer (const juce::StringArray& args)
{
    juce::StringArray command { ORVANE_RENDER_EXE };
    command.addArray (args);

    juce::ChildProcess process;
    RunResult result;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    result.exitCode = (int) process.getExitCode();
    return result;
}

class Renderer : public ::testing::Test
{
protected:
    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File writeMidi (const juce::String& name, double tempoBpm, bool withTempoChange)
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) (60000000.0 / tempoBpm)), 0);
        if (withTempoChange)
            track.addEvent (juce::MidiMessage::tempoMetaEvent (60000000 / 60), 960); // 60 BPM from beat 2
        track.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        track.addEvent (juce::MidiMessage::noteOff (1, 60), 480);
        juce::MidiMessageSequence second;
        second.addEvent (juce::MidiMessage::noteOn (2, 67, 0.8f), 1920);
        second.addEvent (juce::MidiMessage::noteOff (2, 67), 2400);

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        midi.addTrack (track);
        midi.addTrack (second);

        auto target = file (name);
        juce::FileOutputStream out (target);
        midi.writeTo (out, 1);
        return target;
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("orvane-render-test", "");
};

TEST_F (Renderer, WritesAStereoWavOfTheSequencePlusTail)
{
    const auto midi = writeMidi ("song.mid", 120.0, false);
    const auto out = file ("song.wav");
    const auto result = runRenderer ({ midi.getFullPathName(), "-o", out.getFullPathName(), "--rate", "44100",
                                       "--block", "100", "--tail", "1" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (out), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    // Last note-off at beat 5 (2.5 s at 120 BPM) plus 1 s of tail.
    EXPECT_NEAR ((double) reader->lengthInSamples / 44100.0, 3.5, 0.01);
}

TEST_F (Renderer, RendersTheDemoAsFloat)
{
    const auto out = file ("demo.wav");
    const auto result = runRenderer ({ "--output", out.getFullPathName(), "--float", "--tail", "0.5" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (out), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_GT (reader->lengthInSamples, 48000 * 8);
}

TEST_F (Renderer, RefusesBadInputWithOneLineAndLeavesNoFile)
{
    const auto goodMidi = writeMidi ("good.mid", 120.0, false);
    const auto garbage = file ("garbage.mid");
    garbage.replaceWithText ("this is not a MIDI file");
    const auto out = file ("out.wav");

    const juce::StringArray cases[] = {
        { file ("missing.mid").getFullPathName(), "-o", out.getFullPathName() },
        { garbage.getFullPathName(), "-o", out.getFullPathName() },
        { goodMidi.getFullPathName(), "-o", out.getFullPathName(), "--rate", "7999" },
        { goodMidi.getFullPathName(), "-o", out.getFullPathName(), "--rate", "384001" },
        { goodMidi.getFullPathName(), "-o", out.getFullPathName(), "--rate", "fast" },
        { goodMidi.getFullPathName(), "-o", out.getFullPathName(), "--block", "0" },
        { goodMidi.getFullPathName(), "-o", out.getFullPathName(), "--block", "8193" },
        { goodMidi.getFullPathName(), "-o", out.getFullPathName(), "--block", "12.5" },
        { goodMidi.getFullPathName(), "-o", file ("no/such/folder/out.wav").getFullPathName() },
        { goodMidi.getFullPathName(), "-o", folder.getFullPathName() },
        { goodMidi.getFullPathName(), "-o", out.getFullPathName(), "--loud" },
        { goodMidi.getFullPathName(), "-o" },
    };

    for (const auto& args : cases)
    {
        const auto result = runRenderer (args);
        EXPECT_NE (result.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_TRUE (result.output.startsWith ("orvane-render: ")) << result.output;
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << result.output;
        EXPECT_FALSE (out.exists()) << args.joinIntoString (" ");
    }

    // Nothing but the inputs is left in the folder: no temporary files either.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

TEST_F (Renderer, AFailedRenderKeepsTheOldOutput)
{
    const auto out = file ("keep.wav");
    out.replaceWithText ("previous render");
    const auto result = runRenderer ({ file ("missing.mid").getFullPathName(), "-o", out.getFullPathName() });
    EXPECT_NE (result.exitCode, 0);
    EXPECT_EQ (out.loadFileAsString(), "previous render");
}

TEST_F (Renderer, FollowsTheTempoMapOfAllTracks)
{
    juce::String error;
    const auto sequence = OfflineRender::loadMidiFile (writeMidi ("tempo.mid", 120.0, true), error);
    ASSERT_TRUE (sequence.has_value()) << error;

    // 120 BPM for two beats (1 s), then 60 BPM: the second track's note at beat 4 is at 3 s.
    EXPECT_DOUBLE_EQ (sequence->bpmAt (0.5), 120.0);
    EXPECT_DOUBLE_EQ (sequence->bpmAt (1.5), 60.0);
    EXPECT_NEAR (sequence->beatAt (1.0), 2.0, 1e-9);
    EXPECT_NEAR (sequence->beatAt (3.0), 4.0, 1e-9);

    int notes = 0;
    for (const auto* event : sequence->events)
    {
        if (event->message.isNoteOn())
        {
            ++notes;
            if (event->message.getNoteNumber() == 67)
            {
                EXPECT_NEAR (event->message.getTimeStamp(), 3.0, 1e-9);
            }
        }
    }
    EXPECT_EQ (notes, 2);
}

TEST (RendererOptions, ReadsEveryOption)
{
    juce::String error;
    const auto options = OfflineRender::parseArguments (
        { "in.mid", "-o", "x.wav", "-r", "96000", "-b", "64", "-t", "0", "--tempo", "90", "--float" }, error);
    ASSERT_TRUE (options.has_value()) << error;
    EXPECT_EQ (options->midiFile.getFileName(), "in.mid");
    EXPECT_EQ (options->outputFile.getFileName(), "x.wav");
    EXPECT_EQ (options->sampleRate, 96000.0);
    EXPECT_EQ (options->blockSize, 64);
    EXPECT_EQ (options->tailSeconds, 0.0);
    EXPECT_EQ (options->tempo, 90.0);
    EXPECT_EQ (options->bitsPerSample, 32);
}
} // namespace
