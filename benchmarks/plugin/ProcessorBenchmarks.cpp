// Runs the whole processor (voice engine and master chain) as a host would, at 48 kHz with
// 512-sample blocks, on the default patch and on every factory preset: no note since prepare,
// one note held, and sixteen notes held. The notes start in the first block; the timed part is
// the window from 0.5 s to 1.5 s after it, on a fresh processor for every window, so the
// timings cover the same audio as the instruction counts. Each case prints its time per block,
// the real-time factor and its time as a ratio of "Default/16 voices" measured in the same run
// (of the same repetition, mean or median with --benchmark_repetitions); a --benchmark_filter
// that leaves the baseline out leaves the ratio out.
//
//   orvane_plugin_benchmarks [benchmark options]          timed cases, e.g.
//       --benchmark_filter='^(Default/16|Pads/)' --benchmark_repetitions=5
//   orvane_plugin_benchmarks --list-presets               the factory preset names, one a line
//   orvane_plugin_benchmarks --instructions PRESET NOTES SECONDS
//       renders that long without the benchmark library, for callgrind to count; PRESET is a
//       factory name ("Pads/Saw FM Pad") or "Default", NOTES is 0 (no note since prepare) to 16.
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

// Whole blocks from the first note-on to the start and the end of the timed window.
constexpr int windowStartBlock = (int) (0.5 * sampleRate / blockSize);
constexpr int windowEndBlock = (int) (1.5 * sampleRate / blockSize);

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
    juce::MidiBuffer firstBlockMidi, noMidi;
    int blocksDone = 0;

    /** Loads a factory preset (with or without "Factory/") or keeps the default patch. */
    bool load (const juce::String& preset)
    {
        if (preset == defaultPatch)
            return true;
        auto& presets = processor.getPresetManager();
        return presets.loadPreset (preset) || presets.loadPreset (factoryPrefix + preset);
    }

    void start (int numNotes)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        for (int n = 0; n < numNotes; ++n)
            firstBlockMidi.addEvent (juce::MidiMessage::noteOn (1, heldNote (n, numNotes), velocity), 0);
        blocksDone = 0;
    }

    void processBlock()
    {
        processor.processBlock (buffer, blocksDone == 0 ? firstBlockMidi : noMidi);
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

void processHeldNotes (benchmark::State& state, const juce::String& preset, int numNotes)
{
    auto rig = std::make_unique<Rig>();
    if (! rig->load (preset))
    {
        state.SkipWithError (("no preset named " + preset).toRawUTF8());
        return;
    }
    state.SetLabel (rig->describePlayMode().toStdString());
    rig->start (numNotes);
    rig->processUntil (windowStartBlock);

    double seconds = 0.0;
    for (auto _ : state)
    {
        if (rig->blocksDone == windowEndBlock)
        {
            state.PauseTiming();
            rig.reset();
            rig = std::make_unique<Rig>();
            rig->load (preset);
            rig->start (numNotes);
            rig->processUntil (windowStartBlock);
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

void registerCase (const juce::String& preset, int numNotes)
{
    benchmark::RegisterBenchmark (benchmarkName (preset, numNotes).c_str(), processHeldNotes, preset,
                                  numNotes)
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
                       const juce::String& secondsText)
{
    const int numNotes = notesText.getIntValue();
    const double seconds = secondsText.getDoubleValue();
    if (! notesText.containsOnly ("0123456789") || notesText.isEmpty() || numNotes > maximumNotes ||
        ! secondsText.containsOnly ("0123456789.") || ! (seconds > 0.0))
    {
        std::fprintf (stderr, "NOTES must be 0..%d and SECONDS above 0\n", maximumNotes);
        return 2;
    }

    Rig rig;
    if (! rig.load (preset))
    {
        std::fprintf (stderr, "no preset named \"%s\"\n", preset.toRawUTF8());
        return 1;
    }
    rig.start (numNotes);
    const int blocks = (int) (seconds * sampleRate / blockSize);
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

    if (argc == 5 && std::strcmp (argv[1], "--instructions") == 0)
        return countInstructions (juce::String::fromUTF8 (argv[2]), argv[3], argv[4]);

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
