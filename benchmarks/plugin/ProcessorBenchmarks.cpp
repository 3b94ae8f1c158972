// Runs the whole processor (voice engine and master chain) as a host would, at 48 kHz with
// 512-sample blocks, on the default patch and on every factory preset: no note since prepare,
// one note held, and sixteen notes held. The notes start in the first block; the timed part is
// the window from 0.5 s to 1.5 s after it, on a fresh processor for every window, so the
// timings cover the same audio as the instruction counts. Each case prints its time per block,
// the real-time factor and its time as a ratio of "Default/16 voices" measured in the same run
// (of the same repetition, mean or median with --benchmark_repetitions); a --benchmark_filter
// that leaves the baseline out leaves the ratio out. The "16 voices released" cases release the
// notes 1 s after they start and time what follows from 60 s to 120 s after that: the cost of a
// patch whose notes and tails have ended.
//
//   orvane_plugin_benchmarks [benchmark options]          timed cases, e.g.
//       --benchmark_filter='^(Default/16|Pads/)' --benchmark_repetitions=5
//   orvane_plugin_benchmarks --list-presets               the factory preset names, one a line
//   orvane_plugin_benchmarks --instructions PRESET NOTES SECONDS [RELEASE]
//       renders that long without the benchmark library, for callgrind to count; PRESET is a
//       factory name ("Pads/Saw FM Pad") or "Default", NOTES is 0 (no note since prepare) to 16,
//       RELEASE the time in seconds after the first note-on at which the notes are released
//       (held to the end without it).
//
// The run gets a private, temporary home folder before JUCE starts, so the factory bank is
// installed there and the user's own preset folder is never touched.

#include "plugin/OrvaneFMProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int maximumNotes = 16;
constexpr juce::uint8 velocity = 100;

constexpr int blocksIn (double seconds) { return (int) (seconds * sampleRate / blockSize); }

// Whole blocks from the first note-on to the start and the end of the timed window.
constexpr int windowStartBlock = blocksIn (0.5);
constexpr int windowEndBlock = blocksIn (1.5);

// The released cases: notes off after 1 s, timed from 60 s to 120 s after that. The window is
// long because its blocks are cheap, and each new processor has to render the minute before it.
constexpr int releasedAtBlock = blocksIn (1.0);
constexpr int releasedWindowStartBlock = releasedAtBlock + blocksIn (60.0);
constexpr int releasedWindowEndBlock = releasedAtBlock + blocksIn (120.0);
constexpr int notReleased = -1;

const juce::String defaultPatch = "Default";
const juce::String factoryPrefix = "Factory/";

/** The held notes: middle C alone, or notes spread evenly from C2 to C6. */
int heldNote (int index, int numNotes)
{
    if (numNotes == 1)
        return 60;
    return 36 + (int) std::lround (48.0 * index / (numNotes - 1));
}

/** One processor with a patch loaded, prepared, and its blocks counted from the first note. */
struct Rig
{
    OrvaneFMProcessor processor;
    juce::AudioBuffer<float> buffer{2, blockSize};
    juce::MidiBuffer firstBlockMidi, releaseMidi, noMidi;
    int releaseBlock = notReleased;
    int blocksDone = 0;

    /** Loads a factory preset (with or without "Factory/") or keeps the default patch. */
    bool load (const juce::String& preset)
    {
        if (preset == defaultPatch)
            return true;
        auto& presets = processor.getPresetManager();
        return presets.loadPreset (preset) || presets.loadPreset (factoryPrefix + preset);
    }

    /** Prepares and plays numNotes notes from the first block, released at the start of block
        releaseAt (never with notReleased). */
    void start (int numNotes, int releaseAt = notReleased)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        for (int n = 0; n < numNotes; ++n)
        {
            firstBlockMidi.addEvent (juce::MidiMessage::noteOn (1, heldNote (n, numNotes), velocity), 0);
            releaseMidi.addEvent (juce::MidiMessage::noteOff (1, heldNote (n, numNotes)), 0);
        }
        releaseBlock = releaseAt;
        blocksDone = 0;
    }

    void processBlock()
    {
        processor.processBlock (buffer, blocksDone == 0              ? firstBlockMidi
                                        : blocksDone == releaseBlock ? releaseMidi
                                                                     : noMidi);
        ++blocksDone;
    }

    void processUntil (int block)
    {
        while (blocksDone < block)
            processBlock();
    }

    /** "mono" and "arp" when the patch plays the held notes as one voice or one at a time. */
    juce::String describePlayMode()
    {
        juce::StringArray modes;
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                if (parameter->getValue() > 0.5f)
                {
                    if (withId->paramID == "voiceMode")
                        modes.add ("mono");
                    else if (withId->paramID == "arpOn")
                        modes.add ("arp");
                }
        return modes.joinIntoString (", ");
    }
};

/** Where the notes end and which blocks are timed. */
struct Window
{
    int releaseBlock, startBlock, endBlock;
};

constexpr Window heldWindow{notReleased, windowStartBlock, windowEndBlock};
constexpr Window releasedWindow{releasedAtBlock, releasedWindowStartBlock, releasedWindowEndBlock};

void processNotes (benchmark::State& state, const juce::String& preset, int numNotes, Window window)
{
    auto rig = std::make_unique<Rig>();
    if (! rig->load (preset))
    {
        state.SkipWithError (("no preset named " + preset).toRawUTF8());
        return;
    }
    state.SetLabel (rig->describePlayMode().toStdString());
    rig->start (numNotes, window.releaseBlock);
    rig->processUntil (window.startBlock);

    double seconds = 0.0;
    for (auto _ : state)
    {
        if (rig->blocksDone == window.endBlock)
        {
            state.PauseTiming();
            rig.reset();
            rig = std::make_unique<Rig>();
            rig->load (preset);
            rig->start (numNotes, window.releaseBlock);
            rig->processUntil (window.startBlock);
            state.ResumeTiming();
        }

        const auto begin = std::chrono::steady_clock::now();
        rig->processBlock();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime (elapsed.count());
        seconds += elapsed.count();
    }

    if (seconds > 0.0)
        state.counters["x_realtime"] = (double) state.iterations() * blockSize / sampleRate / seconds;
}

std::string caseName (int numNotes)
{
    if (numNotes == 0)
        return "idle";
    return std::to_string (numNotes) + (numNotes == 1 ? " voice" : " voices");
}

std::string benchmarkName (const juce::String& preset, int numNotes)
{
    return preset.toStdString() + "/" + caseName (numNotes);
}

const std::string baselineName = benchmarkName (defaultPatch, maximumNotes);

void registerCase (const juce::String& preset, int numNotes, Window window = heldWindow)
{
    const auto name =
        benchmarkName (preset, numNotes) + (window.releaseBlock == notReleased ? "" : " released");
    benchmark::RegisterBenchmark (name.c_str(), processNotes, preset, numNotes, window)
        ->UseManualTime()
        ->Unit (benchmark::kMicrosecond);
}

/** A reporter that adds "vs_baseline" to every result: its time over the baseline's time for
    the same repetition, or the same mean or median when repetitions are aggregated. */
template <typename Reporter> class WithBaselineRatio : public Reporter
{
public:
    using Reporter::Reporter;

    void ReportRuns (const std::vector<benchmark::BenchmarkReporter::Run>& runs) override
    {
        auto withRatios = runs;
        for (auto& run : withRatios)
        {
            if (run.error_occurred || run.aggregate_name == "stddev" || run.aggregate_name == "cv")
                continue;

            const auto key = run.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate
                                 ? run.aggregate_name
                                 : std::to_string (run.repetition_index);
            if (run.run_name.function_name == baselineName)
                baselineTimes[key] = run.GetAdjustedRealTime();

            if (const auto found = baselineTimes.find (key);
                found != baselineTimes.end() && found->second > 0.0)
                run.counters["vs_baseline"] = run.GetAdjustedRealTime() / found->second;
        }
        Reporter::ReportRuns (withRatios);
    }

private:
    std::map<std::string, double> baselineTimes;
};

/** The console reporter, or the JSON one for --benchmark_format=json, with the baseline ratio. */
std::unique_ptr<benchmark::BenchmarkReporter> makeReporter (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--benchmark_format=json") == 0)
            return std::make_unique<WithBaselineRatio<benchmark::JSONReporter>>();
    return std::make_unique<WithBaselineRatio<benchmark::ConsoleReporter>> (
        isatty (STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color : benchmark::ConsoleReporter::OO_None);
}

/** The factory preset names without "Factory/", in the preset manager's order. */
juce::StringArray listFactoryPresets()
{
    OrvaneFMProcessor processor;
    juce::StringArray names;
    for (const auto& name : processor.getPresetManager().getPresetNames())
        if (name.startsWith (factoryPrefix))
            names.add (name.substring (factoryPrefix.length()));
    return names;
}

int countInstructions (const juce::String& preset, const juce::String& notesText,
                       const juce::String& secondsText, const juce::String& releaseText)
{
    const auto isSeconds = [] (const juce::String& text)
    { return text.containsOnly ("0123456789.") && text.getDoubleValue() > 0.0; };

    const int numNotes = notesText.getIntValue();
    const double seconds = secondsText.getDoubleValue();
    if (! notesText.containsOnly ("0123456789") || notesText.isEmpty() || numNotes > maximumNotes ||
        ! isSeconds (secondsText) || ! (releaseText.isEmpty() || isSeconds (releaseText)))
    {
        std::fprintf (stderr, "NOTES must be 0..%d, SECONDS and RELEASE above 0\n", maximumNotes);
        return 2;
    }

    Rig rig;
    if (! rig.load (preset))
    {
        std::fprintf (stderr, "no preset named \"%s\"\n", preset.toRawUTF8());
        return 1;
    }
    rig.start (numNotes, releaseText.isEmpty() ? notReleased : blocksIn (releaseText.getDoubleValue()));
    const int blocks = blocksIn (seconds);
    rig.processUntil (blocks);

    // The last block's peak shows whether the case was sounding.
    std::printf ("%s, %s, %d samples, last block peak %.3g\n", preset.toRawUTF8(),
                 caseName (numNotes).c_str(), blocks * blockSize,
                 (double) rig.buffer.getMagnitude (0, blockSize));
    return 0;
}

int run (int argc, char** argv)
{
    if (argc == 2 && std::strcmp (argv[1], "--list-presets") == 0)
    {
        for (const auto& name : listFactoryPresets())
            std::printf ("%s\n", name.toRawUTF8());
        return 0;
    }

    if ((argc == 5 || argc == 6) && std::strcmp (argv[1], "--instructions") == 0)
        return countInstructions (juce::String::fromUTF8 (argv[2]), argv[3], argv[4],
                                  argc == 6 ? argv[5] : "");

    auto reporter = makeReporter (argc, argv);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 2;

    benchmark::AddCustomContext ("baseline", baselineName);
    benchmark::AddCustomContext ("window",
                                 "0.5 s to 1.5 s after the first note-on, 48 kHz, 512-sample blocks");

    // The baseline runs first, so every later case can be compared with it.
    registerCase (defaultPatch, maximumNotes);
    registerCase (defaultPatch, 0);
    registerCase (defaultPatch, 1);
    for (const auto& preset : listFactoryPresets())
        for (const int numNotes : {0, 1, maximumNotes})
            registerCase (preset, numNotes);
    for (const auto& preset : listFactoryPresets())
        registerCase (preset, maximumNotes, releasedWindow);

    benchmark::RunSpecifiedBenchmarks (reporter.get());
    benchmark::Shutdown();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    char pattern[] = "/tmp/orvane-bench-home-XXXXXX";
    const char* home = mkdtemp (pattern);
    if (home == nullptr)
        return 1;

    setenv ("HOME", home, 1);
    setenv ("XDG_CONFIG_HOME", (std::string (home) + "/.config").c_str(), 1);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = run (argc, argv);
    }

    juce::File (home).deleteRecursively();
    return result;
}
