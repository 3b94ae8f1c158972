/*
 * Tests the command-line renderer from outside and the code behind it from inside. Some tests
 * write a MIDI file into the fixture's folder, run the program with runRenderer() and judge its
 * exit code, its output and the files left behind; others call OfflineRender directly to check
 * options, tempo maps, events or a stopped render. SpawnedRenderer starts the program without
 * waiting, so that it can be sent signals. Several tests count the files in the folder, so an
 * extra helper file there changes the numbers they expect.
 */
#include "plugin/OrvaneFMProcessor.h"
#include "tests/support/TempFolderTest.h"
#include "tools/render/Renderer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is handed to posix_spawn() so that the renderer
// runs in the test's environment, HOME included.
extern char** environ;

namespace
{
struct RunResult
{
    // Stays at -1 when the program could not be started or had to be ended, so neither case passes
    // for success.
    int exitCode = -1;
    juce::String output;
};

// Runs the program to its end and collects standard output and standard error in one string, so
// error lines can be checked like any other output.
RunResult runRenderer (const juce::StringArray& args)
{
    juce::StringArray command{ORVANE_RENDER_EXE};
    command.addArray (args);

    juce::ChildProcess process;
    RunResult result;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    // The outputs are a few lines, well inside a pipe's buffer; a render that hangs is ended.
    if (! process.waitForProcessToFinish (120000))
    {
        // The exit code stays at -1, and the text lacks the "orvane-render: " prefix, so
        // expectOneLineError() does not take a hung run for a proper refusal.
        process.kill();
        result.output = "orvane-render did not finish\n";
        return result;
    }
    result.output = process.readAllProcessOutput();
    result.exitCode = (int) process.getExitCode();
    return result;
}

void expectOneLineError (const RunResult& result, const juce::String& what)
{
    EXPECT_NE (result.exitCode, 0) << what;
    EXPECT_TRUE (result.output.startsWith ("orvane-render: ")) << what << ": " << result.output;
    // trim() drops the final line break, so one that is still found means a second line.
    EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << what << ": " << result.output;
}

/** A running renderer that the test can send signals to. */
class SpawnedRenderer
{
public:
    explicit SpawnedRenderer (const juce::StringArray& args)
    {
        std::vector<std::string> strings{ORVANE_RENDER_EXE};
        for (const auto& arg : args)
            strings.push_back (arg.toStdString());
        // The pointers are taken only once the vector of strings is complete, since a growing
        // vector moves its strings and would leave earlier pointers dangling.
        std::vector<char*> argv;
        for (auto& string : strings)
            argv.push_back (string.data());
        // posix_spawn() finds the end of the arguments by this null pointer.
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // Nobody reads this child's output, so it goes to /dev/null and stays out of the test log.
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        // The value of pid is not specified after a failed spawn, so it is put back to -1, which
        // started() and the destructor check.
        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~SpawnedRenderer()
    {
        // A child that is still running is killed and then waited for, so no zombie remains. Once
        // finished it has been reaped, and its number may already belong to another process.
        if (pid > 0 && ! finished)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }
    }

    bool started() const { return pid > 0; }
    // Call it only when started() is true: kill() with a pid of -1 addresses every process the
    // user may signal.
    void signal (int signalNumber) const { kill (pid, signalNumber); }

    /** Waits for the end; false when it has not come within the time. */
    bool waitForEnd (std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (! finished && std::chrono::steady_clock::now() < deadline)
        {
            // With WNOHANG, waitpid() returns 0 while the child runs and its pid once it has
            // ended. The result is kept because a child can be reaped only once.
            finished = waitpid (pid, &status, WNOHANG) == pid;
            if (! finished)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return finished;
    }

    // The raw status from waitpid(), to be read with WIFSIGNALED and its relatives after
    // waitForEnd() has returned true.
    int status = 0;

private:
    pid_t pid = -1;
    bool finished = false;
};

/** Every test gets a folder of its own, created atomically, and removes it afterwards. */
class Renderer : public TestSupport::TempFolderTest
{
protected:
    // Runs before the fixture's members are destroyed, and so before the folder is deleted: a
    // folder cannot be removed while something is mounted on it.
    void TearDown() override
    {
        for (const auto& mountPoint : mounted)
            umount (mountPoint.getFullPathName().toRawUTF8());
    }

    juce::File file (const juce::String& name) const { return path (name); }

    /** Writes one track with the given division: ticks per quarter note, or with smpteFrames
        above 0 that many frames a second of `division` ticks each. */
    juce::File writeTrack (const juce::String& name, const juce::MidiMessageSequence& track,
                           int division = 480, int smpteFrames = 0)
    {
        juce::MidiFile midi;
        if (smpteFrames > 0)
            midi.setSmpteTimeFormat (smpteFrames, division);
        else
            midi.setTicksPerQuarterNote (division);
        midi.addTrack (track);
        auto target = file (name);
        // FileOutputStream appends to a file that exists, so a test needs a new name for each
        // track. The stream is closed on return, and the caller gets a complete file.
        juce::FileOutputStream out (target);
        midi.writeTo (out, 1);
        return target;
    }

    /** One note of the given length in beats, at 120 BPM. */
    juce::File writeNote (const juce::String& name, double beats)
    {
        // The track has no tempo event, so the MIDI default of 120 BPM holds: 12 beats are 5760
        // ticks and last 6 s.
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        track.addEvent (juce::MidiMessage::noteOff (1, 60), beats * 480);
        return writeTrack (name, track);
    }

    /** A 1 MiB tmpfs mounted at a new folder, removed with the test; empty when mounting fails. */
    juce::File mountTinyFilesystem (const juce::String& name)
    {
        const auto mountPoint = file (name);
        mountPoint.createDirectory();
        // Mounting can fail, for want of rights for example; callers recognise that by the empty
        // File and skip the test.
        if (mount ("tmpfs", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=1m") != 0)
            return {};
        // Noted only after the mount succeeded, so TearDown() unmounts nothing else.
        mounted.add (mountPoint);
        return mountPoint;
    }

    juce::Array<juce::File> mounted;

    // Writes two tracks at 480 ticks a beat: note 60 in the first beat, and note 67 on the second
    // track from beat 4 to beat 5.
    juce::File writeMidi (const juce::String& name, double tempoBpm, bool withTempoChange)
    {
        juce::MidiMessageSequence track;
        // A tempo event holds microseconds per quarter note: 120 BPM gives 500000.
        track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) (60000000.0 / tempoBpm)), 0);
        if (withTempoChange)
            track.addEvent (juce::MidiMessage::tempoMetaEvent (60000000 / 60), 960); // 60 BPM from beat 2
        track.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        track.addEvent (juce::MidiMessage::noteOff (1, 60), 480);
        // The tempo events are on the first track alone, so this note lands at the right time only
        // if they count for all tracks.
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
};

TEST_F (Renderer, WritesAStereoWavOfTheSequencePlusTail)
{
    const auto midi = writeMidi ("song.mid", 120.0, false);
    const auto out = file ("song.wav");
    // 3.5 s at 44100 Hz are 154350 frames, or 1543 and a half blocks of 100, so the length does
    // not come out in whole blocks.
    const auto result = runRenderer ({midi.getFullPathName(), "-o", out.getFullPathName(), "--rate", "44100",
                                      "--block", "100", "--tail", "1"});
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::WavAudioFormat wav;
    // The reader takes over the stream, and the true has the stream deleted even when no reader
    // can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (out), true));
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
    // No MIDI file is named, so the built-in demo phrase is what gets rendered.
    const auto result = runRenderer ({"--output", out.getFullPathName(), "--float", "--tail", "0.5"});
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (out), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    // More than 8 s at 48 kHz, the rate used when none is given.
    EXPECT_GT (reader->lengthInSamples, 48000 * 8);
}

TEST_F (Renderer, RefusesBadInputWithOneLineAndLeavesNoFile)
{
    const auto goodMidi = writeMidi ("good.mid", 120.0, false);
    const auto garbage = file ("garbage.mid");
    garbage.replaceWithText ("this is not a MIDI file");
    const auto out = file ("out.wav");

    // Covers unreadable input, numbers beyond either end of their range or not numbers at all,
    // outputs that cannot be written, an unknown option and an option without its value.
    const juce::StringArray cases[] = {
        {file ("missing.mid").getFullPathName(), "-o", out.getFullPathName()},
        {garbage.getFullPathName(), "-o", out.getFullPathName()},
        {goodMidi.getFullPathName(), "-o", out.getFullPathName(), "--rate", "7999"},
        {goodMidi.getFullPathName(), "-o", out.getFullPathName(), "--rate", "384001"},
        {goodMidi.getFullPathName(), "-o", out.getFullPathName(), "--rate", "fast"},
        {goodMidi.getFullPathName(), "-o", out.getFullPathName(), "--block", "0"},
        {goodMidi.getFullPathName(), "-o", out.getFullPathName(), "--block", "8193"},
        {goodMidi.getFullPathName(), "-o", out.getFullPathName(), "--block", "12.5"},
        {goodMidi.getFullPathName(), "-o", file ("no/such/folder/out.wav").getFullPathName()},
        {goodMidi.getFullPathName(), "-o", folder.getFullPathName()},
        {goodMidi.getFullPathName(), "-o", out.getFullPathName(), "--loud"},
        {goodMidi.getFullPathName(), "-o"},
    };

    for (const auto& args : cases)
    {
        const auto result = runRenderer (args);
        EXPECT_NE (result.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_TRUE (result.output.startsWith ("orvane-render: ")) << result.output;
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << result.output;
        // Checked after each case, so a file left behind is reported with the arguments that made
        // it.
        EXPECT_FALSE (out.exists()) << args.joinIntoString (" ");
    }

    // Nothing but the inputs is left in the folder: no temporary files either.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

TEST_F (Renderer, AFailedRenderKeepsTheOldOutput)
{
    const auto out = file ("keep.wav");
    // Plain text in place of WAV data, so even a partial write by the failed render would show.
    out.replaceWithText ("previous render");
    const auto result = runRenderer ({file ("missing.mid").getFullPathName(), "-o", out.getFullPathName()});
    EXPECT_NE (result.exitCode, 0);
    EXPECT_EQ (out.loadFileAsString(), "previous render");
}

TEST_F (Renderer, FollowsTheTempoMapOfAllTracks)
{
    const auto loaded = OfflineRender::loadMidiFile (writeMidi ("tempo.mid", 120.0, true));
    ASSERT_TRUE (loaded) << loaded.getErrorMessage();
    const auto& sequence = loaded.value;

    // 120 BPM for two beats (1 s), then 60 BPM: the second track's note at beat 4 is at 3 s.
    EXPECT_DOUBLE_EQ (sequence->bpmAt (0.5), 120.0);
    EXPECT_DOUBLE_EQ (sequence->bpmAt (1.5), 60.0);
    EXPECT_NEAR (sequence->beatAt (1.0), 2.0, 1e-9);
    EXPECT_NEAR (sequence->beatAt (3.0), 4.0, 1e-9);

    // The notes are counted because the time check in the loop would be passed over silently if
    // note 67 were lost.
    int notes = 0;
    for (const auto* event : sequence->events)
    {
        if (event->message.isNoteOn())
        {
            ++notes;
            if (event->message.getNoteNumber() == 67)
            {
                // Loaded events carry seconds, not ticks: tick 1920 is beat 4, with two beats at
                // 0.5 s and two at 1 s before it.
                EXPECT_NEAR (event->message.getTimeStamp(), 3.0, 1e-9);
            }
        }
    }
    EXPECT_EQ (notes, 2);
}

TEST (RendererOptions, ReadsEveryOption)
{
    // The files named here need not exist, as parsing only takes their paths. The tail of 0 is a
    // value in its own right and must not be read as missing.
    const auto parsed =
        OfflineRender::parseArguments ({"in.mid", "-o", "x.wav", "-r", "96000", "-b", "64", "-t", "0",
                                        "--tempo", "90", "--float", "--scl", "a.scl", "--kbm", "b.kbm"});
    ASSERT_TRUE (parsed) << parsed.getErrorMessage();
    const auto& options = parsed.value;
    EXPECT_EQ (options->midiFile.getFileName(), "in.mid");
    EXPECT_EQ (options->outputFile.getFileName(), "x.wav");
    EXPECT_EQ (options->sampleRate, 96000.0);
    EXPECT_EQ (options->blockSize, 64);
    EXPECT_EQ (options->tailSeconds, 0.0);
    EXPECT_EQ (options->tempo, 90.0);
    // --float shows up as 32 bits per sample, and there is no separate check for it.
    EXPECT_EQ (options->bitsPerSample, 32);
    EXPECT_EQ (options->scaleFile.getFileName(), "a.scl");
    EXPECT_EQ (options->mappingFile.getFileName(), "b.kbm");
}

TEST (RendererOptions, PerNoteExpressionFlags)
{
    const auto options = OfflineRender::parseArguments ({"--mpe", "--mpe-bend", "24"});
    ASSERT_TRUE (options.wasOk()) << options.getErrorMessage();
    EXPECT_TRUE (options.value->mpe);
    EXPECT_EQ (options.value->mpeBendSemitones, 24.0f);
    // An empty command line is valid. The bend range then has no value at all, which keeps "not
    // given" apart from any number.
    const auto plain = OfflineRender::parseArguments ({});
    ASSERT_TRUE (plain.wasOk());
    EXPECT_FALSE (plain.value->mpe);
    EXPECT_FALSE (plain.value->mpeBendSemitones.has_value());

    // Two numbers outside the accepted range and one word; all three must name the bend range in
    // their message.
    for (const auto* bad : {"0", "97", "twelve"})
    {
        const auto refused = OfflineRender::parseArguments ({"--mpe-bend", bad});
        EXPECT_TRUE (refused.failed()) << bad;
        EXPECT_TRUE (refused.getErrorMessage().contains ("bend range")) << refused.getErrorMessage();
    }
    EXPECT_TRUE (OfflineRender::parseArguments ({"--mpe-bend"}).failed());
    EXPECT_TRUE (OfflineRender::usage().contains ("--mpe-bend N"));

    OrvaneFMProcessor processor;
    OfflineRender::applyMpe (processor, *options.value);
    // --mpe gives the lower zone all 15 member channels, the 16 MIDI channels less its manager
    // channel.
    EXPECT_EQ (processor.getMpeSettings().load().lowerMembers, 15);
    EXPECT_EQ (processor.getMpeSettings().load().memberBendRange, 24.0f);
    OrvaneFMProcessor untouched;
    // Without --mpe the settings must stay off, so applyMpe() can be called for any options.
    OfflineRender::applyMpe (untouched, *plain.value);
    EXPECT_FALSE (untouched.getMpeSettings().load().enabled());
}

// Two notes on member channels, one bent: --mpe plays them as the file's own configuration
// message would, and --mpe-bend changes the bend; without either the bend bends both notes.
TEST_F (Renderer, MpeFlagsPlayAFileWithoutTheConfigurationMessage)
{
    const auto notes = [this] (const juce::String& name, bool configure)
    {
        juce::MidiMessageSequence track;
        // Controllers 101 and 100 with 0 and 6 select registered parameter 6, the MPE
        // configuration message, and controller 6 then sets 15 member channels. On channel 1 that
        // sets up the lower zone.
        if (configure)
            for (const auto& [number, value] : {std::pair{101, 0}, {100, 6}, {6, 15}})
                track.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
        track.addEvent (juce::MidiMessage::noteOn (2, 57, 0.8f), 0);
        track.addEvent (juce::MidiMessage::noteOn (3, 64, 0.8f), 0);
        // The centre is 8192, so 9216 is 1024 of 8192 upwards, an eighth of the bend range: 1.5
        // semitones with --mpe-bend 12.
        track.addEvent (juce::MidiMessage::pitchWheel (2, 9216), 240);
        track.addEvent (juce::MidiMessage::noteOff (2, 57), 960);
        track.addEvent (juce::MidiMessage::noteOff (3, 64), 960);
        return writeTrack (name, track);
    };
    const auto render = [this] (const juce::File& midi, const juce::StringArray& flags)
    {
        // A random number in the name gives each render a file of its own, since one test renders
        // several times.
        const auto out = file ("out-" + juce::String (juce::Random::getSystemRandom().nextInt()) + ".wav");
        juce::StringArray args{
            midi.getFullPathName(), "-o", out.getFullPathName(), "--float", "--tail", "0.2"};
        args.addArray (flags);
        const auto result = runRenderer (args);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        juce::MemoryBlock data;
        out.loadFileAsData (data);
        return data;
    };
    const auto plainFile = notes ("plain.mid", false);
    const auto configured = render (notes ("configured.mid", true), {});
    const auto flagged = render (plainFile, {"--mpe"});
    // Makes sure there is sound data to compare: two empty blocks would be equal as well.
    ASSERT_GT (configured.getSize(), 1000u);
    // Compares whole files byte by byte, so the flag must lead to exactly the same samples as the
    // message in the file.
    EXPECT_EQ (flagged, configured);
    EXPECT_NE (render (plainFile, {}), flagged);
    EXPECT_NE (render (plainFile, {"--mpe", "--mpe-bend", "12"}), flagged);
}

TEST_F (Renderer, AFullDiskFailsTheRenderAndKeepsTheOldOutput)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";

    // 48 kHz float stereo is 384 000 bytes a second: 2.5 s fit into 1 MiB, 3.5 s do not.
    const auto midi = writeNote ("note.mid", 1.0);
    const auto renderTo = [&] (const juce::File& out, const char* tail) {
        return runRenderer ({midi.getFullPathName(), "-o", out.getFullPathName(), "--float", "--tail", tail});
    };

    // Rendered into the ordinary folder first, to learn how many bytes the 2.5 s output takes
    // before the space for it is cut.
    const auto reference = file ("reference.wav");
    ASSERT_EQ (renderTo (reference, "2").exitCode, 0);
    const auto bytesNeeded = reference.getSize();

    struct Case
    {
        const char* what;
        const char* tail;
        bool leaveOnePageTooFew; // the space runs out in the last page of the file
    };
    // The note lasts 0.5 s. A tail of 3 makes 3.5 s or 1 344 000 bytes of samples, more than the 1
    // 048 576 of the disk; a tail of 2 makes 960 000, which fit until the filler takes the room.
    const Case cases[] = {{"the disk fills half-way", "3", false}, {"the disk fills at the end", "2", true}};

    for (const auto& c : cases)
    {
        // The tail in the name gives each case a mount point of its own, as the first disk stays
        // mounted until TearDown().
        const auto disk = mountTinyFilesystem (juce::String ("disk-") + c.tail);
        if (disk == juce::File())
            GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror (errno);

        const auto out = disk.getChildFile ("song.wav");
        // Written before the free space is measured, so the page it takes is no longer counted as
        // free.
        out.replaceWithText ("previous render");

        if (c.leaveOnePageTooFew)
        {
            // The struct keyword is required, because statvfs is also the name of the function
            // called below.
            struct statvfs space
            {
            };
            ASSERT_EQ (statvfs (disk.getFullPathName().toRawUTF8(), &space), 0);
            const auto page = (juce::int64) space.f_bsize;
            // Rounds up to whole pages: 960 000 bytes at 4096 a page need 235. The filler then
            // takes all the free space but 234 pages, one too few.
            const auto pagesNeeded = (bytesNeeded + page - 1) / page;
            const auto fillerBytes = (juce::int64) space.f_bavail * page - (pagesNeeded - 1) * page;
            ASSERT_GT (fillerBytes, 0);
            juce::FileOutputStream filler (disk.getChildFile ("filler"));
            ASSERT_TRUE (filler.writeRepeatedByte (0, (size_t) fillerBytes));
            // The stream buffers what it is given, so a failed write may show in its status only
            // after the flush.
            filler.flush();
            ASSERT_TRUE (filler.getStatus().wasOk());
        }

        const auto result = renderTo (out, c.tail);
        expectOneLineError (result, c.what);
        EXPECT_TRUE (result.output.contains ("No space left on device")) << result.output;
        EXPECT_EQ (out.loadFileAsString(), "previous render") << c.what;
        // The old output is there in both cases, and the filler comes on top in the second one.
        EXPECT_EQ (disk.getNumberOfChildFiles (juce::File::findFilesAndDirectories),
                   c.leaveOnePageTooFew ? 2 : 1)
            << c.what << ": the temporary file is left";
    }
}

TEST_F (Renderer, RefusesAnOutputThatIsAnInputAndLeavesItAsItWas)
{
    const auto midi = writeNote ("song.mid", 1.0);
    const auto midiBytes = midi.loadFileAsString();
    file ("sub").createDirectory();
    // Three disguises for the MIDI file follow: a link to it, a link to its folder and a hard
    // link.
    ASSERT_TRUE (midi.createSymbolicLink (file ("alias.wav"), true));
    ASSERT_TRUE (folder.createSymbolicLink (file ("again"), true));
    // A hard link is a second name of equal standing, so even fully resolved paths differ; only
    // the identity of the file on disk shows that both are one.
    ASSERT_EQ (link (midi.getFullPathName().toRawUTF8(), file ("hard.wav").getFullPathName().toRawUTF8()), 0);

    // A preset file of the plug-in's own, to render with.
    OrvaneFMProcessor processor;
    const auto preset = file ("mine.ovfmpreset");
    const auto factoryName = processor.getPresetManager().getPresetNames()[0];
    ASSERT_TRUE (processor.getPresetManager()
                     .getPresetFolder()
                     .getChildFile (factoryName + ".ovfmpreset")
                     .copyFileTo (preset));
    const auto presetBytes = preset.loadFileAsString();

    // The preset is an input too, whether it is given as a path or by name. In the last case the
    // name leads to a file in the preset folder, which the renderer shares with this test through
    // HOME.
    const juce::StringArray cases[] = {
        {midi.getFullPathName(), "-o", midi.getFullPathName()},
        {midi.getFullPathName(), "-o", file ("sub/../song.mid").getFullPathName()},
        {midi.getFullPathName(), "-o", file ("again/song.mid").getFullPathName()},
        {midi.getFullPathName(), "-o", file ("alias.wav").getFullPathName()},
        {midi.getFullPathName(), "-o", file ("hard.wav").getFullPathName()},
        {midi.getFullPathName(), "-p", preset.getFullPathName(), "-o", preset.getFullPathName()},
        {midi.getFullPathName(), "-p", factoryName, "-o",
         processor.getPresetManager()
             .getPresetFolder()
             .getChildFile (factoryName + ".ovfmpreset")
             .getFullPathName()},
    };

    // Counted after the links and the preset copy are in place, so any difference later comes from
    // the renders.
    const auto filesBefore = folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
    for (const auto& args : cases)
    {
        const auto result = runRenderer (args);
        expectOneLineError (result, args.joinIntoString (" "));
        // The reason is checked as well, since a run that failed for some other cause would also
        // leave the input as it was.
        EXPECT_TRUE (result.output.contains ("replace the input")) << result.output;
    }

    EXPECT_EQ (midi.loadFileAsString(), midiBytes);
    EXPECT_EQ (preset.loadFileAsString(), presetBytes);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), filesBefore);
    // Moving a finished file onto this name would have replaced the link itself and left the MIDI
    // file as it was, so the contents alone do not prove a refusal.
    EXPECT_TRUE (file ("alias.wav").isSymbolicLink());
}

TEST_F (Renderer, PlaysInATuningAndRefusesBadTuningFilesWithTheirLine)
{
    const auto midi = writeNote ("c.mid", 1.0);
    const auto write = [this] (const char* name, const std::string& text)
    {
        auto target = file (name);
        target.replaceWithData (text.data(), text.size());
        return target;
    };
    // A scale file holds a description, the number of notes and then one pitch a line.
    std::string twelve = "12 equal\n12\n", nineteen = "19 equal\n19\n";
    // The decimal point marks cents. Without it Scala's format reads a ratio, and 100 would mean
    // 100/1.
    for (int k = 1; k <= 12; ++k)
        twelve += std::to_string (100 * k) + ".0\n";
    // std::to_string() writes a double with six decimals, so the point is there: the first step is
    // 63.157895 cents.
    for (int k = 1; k <= 19; ++k)
        nineteen += std::to_string (1200.0 * k / 19.0) + "\n";
    const auto twelveScale = write ("12.scl", twelve);
    const auto nineteenScale = write ("19.scl", nineteen);
    // Twelve keys repeat from middle key 60, with key 69 at 440 Hz. The x is the first entry of
    // the pattern, so key 60 and the other Cs have no pitch.
    const auto withoutC =
        write ("no-c.kbm", "12\n0\n127\n60\n69\n440\n12\nx\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n");
    const auto badScale = write ("bad.scl", "bad\n2\n3/2\n-2/1\n");
    const auto badMapping = write ("bad.kbm", "0\n0\n127\n60\n69\nloud\n0\n");

    const auto samplesOf = [this, &midi] (const juce::StringArray& extra)
    {
        const auto out = file ("tuned.wav");
        juce::StringArray args{
            midi.getFullPathName(), "-o", out.getFullPathName(), "--float", "--tail", "0.5"};
        args.addArray (extra);
        const auto result = runRenderer (args);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        juce::MemoryBlock bytes;
        out.loadFileAsData (bytes);
        // Removed after each render, so a run that wrote nothing cannot pass with the samples of
        // the one before.
        out.deleteFile();
        return bytes;
    };
    const auto standard = samplesOf ({});
    EXPECT_EQ (samplesOf ({"--scl", twelveScale.getFullPathName()}), standard)
        << "12 equal as a scale file renders as standard tuning";
    EXPECT_NE (samplesOf ({"--scl", nineteenScale.getFullPathName()}), standard);

    // Key 60 unmapped: the file holds silence.
    {
        const auto out = file ("silent.wav");
        ASSERT_EQ (runRenderer ({midi.getFullPathName(), "-o", out.getFullPathName(), "--kbm",
                                 withoutC.getFullPathName()})
                       .exitCode,
                   0);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::FileInputStream (out), true));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
        // Exactly zero: an unmapped key must start no sound at all, not a quiet one.
        EXPECT_EQ (audio.getMagnitude (0, audio.getNumSamples()), 0.0f);
        // Closes the file before it is deleted.
        reader.reset();
        out.deleteFile();
    }

    const auto out = file ("out.wav");
    struct Case
    {
        juce::StringArray args;
        juce::String says;
    };
    // A bad tuning file must be reported by its path and line, even when the other file given with
    // it is good.
    const Case cases[] = {
        {{"--scl", badScale.getFullPathName()}, badScale.getFullPathName() + ": Scale line 4: "},
        {{"--scl", nineteenScale.getFullPathName(), "--kbm", badMapping.getFullPathName()},
         badMapping.getFullPathName() + ": Mapping line 6: "},
        {{"--kbm", file ("none.kbm").getFullPathName()}, "none.kbm"},
        {{"--kbm"}, "needs a value"},
    };
    for (const auto& c : cases)
    {
        auto args = c.args;
        // The common arguments go in front, so that a case's own come last. The lone --kbm needs
        // this, or the next argument would be taken as its value.
        args.insert (0, midi.getFullPathName());
        args.insert (1, "-o");
        args.insert (2, out.getFullPathName());
        const auto result = runRenderer (args);
        expectOneLineError (result, args.joinIntoString (" "));
        EXPECT_TRUE (result.output.contains (c.says)) << result.output;
        EXPECT_FALSE (out.exists());
    }

    // A tuning file is an input: the render may not replace it.
    const auto bytes = nineteenScale.loadFileAsString();
    expectOneLineError (runRenderer ({midi.getFullPathName(), "--scl", nineteenScale.getFullPathName(), "-o",
                                      nineteenScale.getFullPathName()}),
                        "output over the scale");
    EXPECT_EQ (nineteenScale.loadFileAsString(), bytes);
}

TEST_F (Renderer, RefusesMidiWithoutAUsableLengthOrTimeBase)
{
    // Builds a short note and, at lastTick, a controller event that sets the length of the track.
    const auto track = [] (int microsecondsPerQuarter, double lastTick)
    {
        juce::MidiMessageSequence events;
        events.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarter), 0);
        events.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        events.addEvent (juce::MidiMessage::noteOff (1, 60), 480);
        events.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), lastTick);
        return events;
    };

    struct Case
    {
        const char* what;
        juce::File midi;
        const char* expected;
    };
    // The division and tempo cases lack a usable time base. The last one has a good one but is far
    // too long: 0x0FFFFFFF ticks at 960 a second are about 279 620 s, or 77 hours.
    const Case cases[] = {
        {"a division of 0", writeTrack ("division.mid", track (500000, 480), 0), "division of 0"},
        {"SMPTE frames of 0 ticks", writeTrack ("smpte0.mid", track (500000, 480), 0, 25), "SMPTE division"},
        {"SMPTE at 23 frames", writeTrack ("smpte23.mid", track (500000, 480), 40, 23), "SMPTE division"},
        {"tempo 0", writeTrack ("tempo0.mid", track (0, 480)), "tempo of 0 microseconds"},
        {"1 us a quarter note", writeTrack ("tempo1.mid", track (1, 480)), "tempo of 1 microseconds"},
        {"the last event 0x0FFFFFFF ticks away", writeTrack ("long.mid", track (500000, 0x0FFFFFFF)),
         "--max-length"},
    };

    const auto out = file ("out.wav");
    for (const auto& c : cases)
    {
        const auto result = runRenderer ({c.midi.getFullPathName(), "-o", out.getFullPathName()});
        expectOneLineError (result, c.what);
        EXPECT_TRUE (result.output.contains (c.expected)) << c.what << ": " << result.output;
        EXPECT_FALSE (out.exists()) << c.what;
    }

    // The length limit can be moved either way; 1000 BPM is still a tempo.
    const auto twentySeconds = writeTrack ("twenty.mid", track (60000, 20 * 1000 / 60 * 480));
    expectOneLineError (
        runRenderer ({twentySeconds.getFullPathName(), "-o", out.getFullPathName(), "--max-length", "10"}),
        "above a lowered limit");
    EXPECT_FALSE (out.exists());
    const auto lifted = runRenderer (
        {twentySeconds.getFullPathName(), "-o", out.getFullPathName(), "--max-length", "30", "-r", "8000"});
    EXPECT_EQ (lifted.exitCode, 0) << lifted.output;
    EXPECT_TRUE (out.existsAsFile());
    EXPECT_TRUE (OfflineRender::usage().contains ("--max-length"));

    // SMPTE time at 25 frames of 40 ticks: 1000 ticks a second, the last event at 1 s.
    const auto smpte = OfflineRender::loadMidiFile (writeTrack ("smpte.mid", track (500000, 1000), 40, 25));
    ASSERT_TRUE (smpte) << smpte.getErrorMessage();
    // The track also has a tempo event, which must not matter: SMPTE ticks have a fixed length in
    // time.
    EXPECT_NEAR (smpte.value->lengthSeconds(), 1.0, 1e-9);
}

TEST_F (Renderer, AnInterruptedRenderRemovesItsTemporaryFile)
{
    // Long enough that the render is still going when the signal reaches it.
    const auto midi = writeNote ("long.mid", 2000.0); // 1000 s
    const auto out = file ("song.wav");
    out.replaceWithText ("previous render");

    for (const int signalNumber : {SIGINT, SIGTERM})
    {
        SpawnedRenderer renderer ({midi.getFullPathName(), "-o", out.getFullPathName()});
        ASSERT_TRUE (renderer.started());

        // Once the temporary file is there the render is under way.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        // The MIDI file and the old output are there from the start, so a third file is the
        // temporary one. The deadline keeps a render that never gets that far from blocking the
        // test.
        while (folder.getNumberOfChildFiles (juce::File::findFiles) < 3 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        ASSERT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 3) << "no temporary file appeared";

        renderer.signal (signalNumber);
        ASSERT_TRUE (renderer.waitForEnd (std::chrono::seconds (10)));
        // The program has to end by the signal itself, not by an exit code of its own, so that its
        // caller can see it was interrupted.
        EXPECT_TRUE (WIFSIGNALED (renderer.status) && WTERMSIG (renderer.status) == signalNumber)
            << renderer.status;
        // Back to two files, which also lets the wait for a third one work again for the second
        // signal.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2) << "the temporary file is left";
        EXPECT_EQ (out.loadFileAsString(), "previous render");
    }
}

// Stopped by its progress callback, a render says it was interrupted (not that writing failed)
// and leaves the earlier output and no temporary file.
TEST_F (Renderer, ARenderStoppedByItsProgressSaysSoAndLeavesTheOutput)
{
    const auto out = file ("song.wav");
    ASSERT_TRUE (out.replaceWithText ("previous render"));
    OfflineRender::Options options;
    options.outputFile = out;
    options.sampleRate = 8000.0;

    OrvaneFMProcessor processor;
    int blocks = 0;
    // The callback answers true for the first two calls and false for the third. The count of 3
    // checked below shows that it is not called again after that.
    const auto rendered = OfflineRender::render (processor, OfflineRender::demoPhrase(), options,
                                                 [&blocks] (double) { return ++blocks < 3; });
    EXPECT_FALSE (rendered);
    EXPECT_EQ (rendered.getErrorMessage(), "interrupted");
    EXPECT_EQ (blocks, 3);
    EXPECT_EQ (out.loadFileAsString(), "previous render");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (Renderer, ShowsProgressInALogAsOneLineBeforeTheResult)
{
    const auto midi = writeNote ("song.mid", 12.0); // 6 s, long enough for progress
    // The 6 s of notes and the tail used when none is given make the 8.00 s in both lines.
    const auto result =
        runRenderer ({midi.getFullPathName(), "-o", file ("song.wav").getFullPathName(), "-r", "8000"});
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // A carriage return would redraw the progress in place, which is of use on a terminal but not
    // here, where the output goes into a pipe.
    EXPECT_EQ (result.output.indexOfChar ('\r'), -1) << result.output;

    const auto lines = juce::StringArray::fromLines (result.output.trim());
    ASSERT_EQ (lines.size(), 2) << result.output;
    EXPECT_TRUE (lines[0].startsWith ("rendering 8.00 s to ")) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("rendered 8.00 s to ")) << lines[1];
}

// The block's events go into the MIDI buffer in constant time each; the buffer must come out
// exactly as addEvent would have built it.
TEST (RendererMidiFeed, AppendsWhatAddEventWouldAdd)
{
    const juce::uint8 sysEx[] = {0xf0, 0x7e, 0x01, 0x02, 0xf7};
    const juce::uint8 runningOn[] = {0x90, 60, 100};
    // Mixes what could upset the buffer's layout: several events at one position, messages of two,
    // three and five bytes, and meta events both in the middle and at the end.
    const std::pair<juce::MidiMessage, int> events[] = {
        {juce::MidiMessage::noteOn (1, 60, 0.5f), 0},
        {juce::MidiMessage::noteOff (1, 60), 0},
        {juce::MidiMessage::tempoMetaEvent (500000), 0},
        {juce::MidiMessage (sysEx, (int) sizeof (sysEx)), 3},
        {juce::MidiMessage::pitchWheel (2, 9000), 3},
        {juce::MidiMessage::programChange (3, 7), 17},
        {juce::MidiMessage::channelPressureChange (3, 7), 17},
        {juce::MidiMessage (runningOn, 3), 511},
        {juce::MidiMessage::endOfTrack(), 511},
    };

    juce::MidiBuffer appended, added;
    for (const auto& [message, position] : events)
    {
        // The meta events are handed over here too, and appendInOrder() must drop them by itself;
        // for the buffer it is compared with, the test leaves them out.
        OfflineRender::appendInOrder (appended, message, position);
        if (! message.isMetaEvent())
            added.addEvent (message, position);
    }

    // Nine events less the two meta events, the tempo and the end of the track.
    ASSERT_EQ (appended.getNumEvents(), 7);
    ASSERT_EQ (appended.data.size(), added.data.size());
    // Compares the raw storage, so positions and lengths must be laid out as addEvent() does it,
    // not just the messages.
    EXPECT_EQ (std::memcmp (appended.data.begin(), added.data.begin(), (size_t) added.data.size()), 0);

    auto a = appended.cbegin();
    for (const auto event : added)
    {
        EXPECT_EQ ((*a).samplePosition, event.samplePosition);
        EXPECT_EQ ((*a).getMessage().getDescription(), event.getMessage().getDescription());
        ++a;
    }
}
TEST_F (Renderer, ReadsSysexEventsAsTheFileFormatDefinesThem)
{
    // One track at 480 ticks a quarter note and 120 BPM: note 60 from 0 to 0.5 s and note 64 from
    // 1 s to 1.5 s, with SysEx events written in the shapes the file format allows.
    using Bytes = std::vector<uint8_t>;
    // Each event starts with the time since the one before, in groups of seven bits: 0x83 0x60 is
    // 3 * 128 + 96 = 480 ticks.
    const Bytes firstNote{0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0};        // 0 and 480
    const Bytes secondNote{0x83, 0x60, 0x90, 64, 100, 0x83, 0x60, 0x80, 64, 0}; // 960 and 1440
    const Bytes endOfTrack{0x00, 0xff, 0x2f, 0x00};
    // The length byte counts what follows it. The first packet has three bytes and no closing F7,
    // so the message goes on in the second; together they count as one.
    const Bytes continued{0x00, 0xf0, 0x03, 0x43, 0x10, 0x01,  // a packet, no F7
                          0x00, 0xf7, 0x03, 0x02, 0x03, 0xf7}; // its end
    const Bytes escape{0x00, 0xf7, 0x02, 0xf3, 0x01};          // a song select
    // An escape whose five bytes are a whole SysEx message, so it is the one counted in its case,
    // while the song select is not.
    const Bytes escapedSysex{0x00, 0xf7, 0x05, 0xf0, 0x7e, 0x00, 0x09, 0xf7};

    struct Case
    {
        const char* what;
        std::vector<Bytes> events;
        double lengthSeconds;
        int sysexMessages;
    };
    const std::vector<Case> cases{
        {"an F0 packet continued by F7", {firstNote, continued, secondNote, endOfTrack}, 1.5, 1},
        {"an F7 escape between the notes", {firstNote, escape, escapedSysex, secondNote, endOfTrack}, 1.5, 1},
        // The escape is left out; its time still passes: the track ends 96 ticks (0.1 s) later.
        {"an F7 escape after the notes",
         {firstNote, secondNote, {0x60, 0xf7, 0x01, 0xfc}, endOfTrack},
         1.6,
         0},
    };

    for (const auto& c : cases)
    {
        Bytes track;
        for (const auto& event : c.events)
            track.insert (track.end(), event.begin(), event.end());
        // The header chunk is six bytes long and gives format 0, one track and a division of
        // 0x01e0, which is 480; the tag of the track chunk follows.
        Bytes bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0, 'M', 'T', 'r', 'k'};
        // The chunk length takes four bytes, the highest first, and is worked out from the joined
        // events so that it fits each case.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back ((uint8_t) (track.size() >> shift));
        bytes.insert (bytes.end(), track.begin(), track.end());
        const auto midi = file ("sysex.mid");
        ASSERT_TRUE (midi.replaceWithData (bytes.data(), bytes.size()));

        const auto loaded = OfflineRender::loadMidiFile (midi);
        ASSERT_TRUE (loaded) << c.what << ": " << loaded.getErrorMessage();
        const auto& sequence = loaded.value;

        std::vector<std::pair<int, double>> noteOns;
        int sysex = 0;
        for (const auto* event : sequence->events)
        {
            if (event->message.isNoteOn())
                noteOns.emplace_back (event->message.getNoteNumber(), event->message.getTimeStamp());
            sysex += event->message.isSysEx() ? 1 : 0;
        }
        // Note 64 at exactly 1 s shows that the SysEx events before it were read to their right
        // ends: a wrong length would swallow or shift what follows.
        EXPECT_EQ (noteOns, (std::vector<std::pair<int, double>>{{60, 0.0}, {64, 1.0}})) << c.what;
        EXPECT_NEAR (sequence->lengthSeconds(), c.lengthSeconds, 1e-9) << c.what;
        EXPECT_EQ (sysex, c.sysexMessages) << c.what;
    }
}
} // namespace
