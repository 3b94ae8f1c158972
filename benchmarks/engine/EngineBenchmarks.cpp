// Renders held voices through the engine as the processor does (block start, then the block's
// samples in one call) and reports nanoseconds per output sample and the real-time factor at 48 kHz with
// 512-sample blocks. Run with "--instructions CASE VOICES SECONDS" under callgrind to count
// instructions per sample without the benchmark library's own work; "--plain-loop" before the
// other arguments renders with the plain voice loop where the wide one would run.

#include "engine/DspKernels.h"
#include "engine/VoiceEngine.h"
#include "engine/VoiceRenderer.h"
#include "files/Tuning.h"
#include "plugin/BlockSnapshot.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

enum Case
{
    defaultPatch,   // (a)
    fourCarriers,   // (b) algorithm 8, every Level 99
    sawFeedback,    // (c) saw operators, feedback 1
    filtered,       // (d) 24 dB ladder at 700 Hz, envelope amount 0.5
    filteredMoving, // (e) as (d) with vibrato and filter LFO
    nineteenEqual,  // (f) as (a) in a 19-equal tuning: the pitch lookup on every sample
    sawPad,         // (g) two saw carriers each under a sine (algorithm 5), ladder moved by the LFO
    numCases
};

const char* caseNames[] = {"a_default", "b_four_carriers",      "c_saw_feedback",
                           "d_filter",  "e_filter_lfo_vibrato", "f_19_equal",
                           "g_saw_pad"};

TuningTable nineteenEqualTable()
{
    std::string scale = "19 equal\n19\n";
    for (int k = 1; k <= 19; ++k)
        scale += std::to_string (1200.0 * k / 19.0) + "\n";
    const auto tuning = Tuning::fromTexts (scale, "");
    return tuning ? tuning.value->getTable() : TuningTable{};
}

struct Rig
{
    ParameterValues values;
    std::atomic<float> bend{0.0f}, wheel{0.0f};
    VoiceEngine engine{bend, wheel};
    double beat = 0.0;

    void set (ParamId id, float value) { values.set (id, value); }
    void setEveryOperator (OperatorField field, float value)
    {
        for (int k = 0; k < ParameterSet::numOperators; ++k)
            set (ParameterSet::operatorParam (k, field), value);
    }

    // As the processor does at every block start: the settings from the block's values.
    EngineSettings settings() const { return makeBlockSnapshot (values, sampleRate).engine; }

    Rig (Case c, int numVoices)
    {
        switch (c)
        {
        case fourCarriers:
            set (ParamId::algorithm, 7);
            setEveryOperator (OperatorField::level, 99.0f);
            break;
        case sawFeedback:
            setEveryOperator (OperatorField::wave, (float) indexOf (OperatorWave::saw));
            set (ParameterSet::operatorParam (2, OperatorField::level), 80.0f);
            set (ParameterSet::operatorParam (3, OperatorField::level), 70.0f);
            set (ParamId::feedback, 1.0f);
            break;
        case filteredMoving:
            set (ParamId::lfoPitch, 0.3f);
            set (ParamId::filterLfo, 0.4f);
            [[fallthrough]];
        case filtered:
            set (ParamId::filterSlope, (float) indexOf (FilterSlope::twentyFourDb));
            set (ParamId::filterCutoff, 700.0f);
            set (ParamId::filterEnv, 0.5f);
            set (ParamId::filterSustain, 0.5f);
            break;
        case sawPad:
            // As the factory pad: every lane's cutoff moves on every sample.
            set (ParamId::algorithm, 4);
            set (ParameterSet::operatorParam (0, OperatorField::wave), (float) indexOf (OperatorWave::saw));
            set (ParameterSet::operatorParam (2, OperatorField::wave), (float) indexOf (OperatorWave::saw));
            set (ParameterSet::operatorParam (1, OperatorField::level), 50.0f);
            set (ParameterSet::operatorParam (2, OperatorField::level), 96.0f);
            set (ParameterSet::operatorParam (3, OperatorField::level), 46.0f);
            set (ParameterSet::operatorParam (3, OperatorField::ratio), 2.0f);
            set (ParameterSet::operatorParam (2, OperatorField::detune), 6.0f);
            set (ParamId::filterCutoff, 1500.0f);
            set (ParamId::filterReso, 0.15f);
            set (ParamId::filterLfo, 0.15f);
            break;
        case defaultPatch:
        case nineteenEqual:
        case numCases:
            break;
        }
        setEveryOperator (OperatorField::sustain, 0.8f);

        engine.prepare (sampleRate, blockSize, settings());
        if (c == nineteenEqual)
            engine.setTuning (nineteenEqualTable());
        engine.resetClocks();
        engine.beginBlock (settings(), 120.0, false);
        for (int v = 0; v < numVoices; ++v)
            engine.handleMidiEvent (MidiEvent{MidiEvent::Kind::noteOn, 0, (std::uint8_t) (40 + 3 * v), 100});
        renderBlocks (20); // past the attacks
    }

    float renderBlocks (int numBlocks)
    {
        // As in processBlock: denormals flushed to zero.
        const juce::ScopedNoDenormals noDenormals;
        constexpr double beatsPerSample = 120.0 / 60.0 / sampleRate;
        float sum = 0.0f;
        for (int b = 0; b < numBlocks; ++b)
        {
            engine.beginBlock (settings(), 120.0, false);
            engine.renderBlock (beat, beatsPerSample, 0, blockSize, left.data(), right.data());
            beat += blockSize * beatsPerSample;
            for (int i = 0; i < blockSize; ++i)
                sum += left[(size_t) i] + right[(size_t) i];
        }
        return sum;
    }

    std::array<float, blockSize> left{}, right{};
};

void renderVoices (benchmark::State& state)
{
    Rig rig ((Case) state.range (0), (int) state.range (1));
    if (rig.engine.countActiveVoices() != (int) state.range (1))
        state.SkipWithError ("voices did not start");

    for (auto _ : state)
        benchmark::DoNotOptimize (rig.renderBlocks (1));

    const double samples = (double) state.iterations() * blockSize;
    // Seconds per output sample, printed with an SI prefix (e.g. "250n" is 250 ns).
    state.counters["per_sample"] =
        benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
    state.SetLabel (caseNames[state.range (0)]);
}

BENCHMARK (renderVoices)
    ->ArgNames ({"case", "voices"})
    ->Args ({defaultPatch, 0})
    ->Args ({defaultPatch, 1})
    ->Args ({defaultPatch, 8})
    ->Args ({defaultPatch, 16})
    ->Args ({fourCarriers, 1})
    ->Args ({fourCarriers, 8})
    ->Args ({fourCarriers, 16})
    ->Args ({sawFeedback, 1})
    ->Args ({sawFeedback, 8})
    ->Args ({sawFeedback, 16})
    ->Args ({filtered, 16})
    ->Args ({filteredMoving, 16})
    ->Args ({sawPad, 1})
    ->Args ({sawPad, 16})
    ->Args ({nineteenEqual, 1})
    ->Args ({nineteenEqual, 8})
    ->Args ({nineteenEqual, 16});

// Renders one case for a fixed time outside the benchmark library, for instruction counting.
int countInstructions (int c, int voices, double seconds)
{
    Rig rig ((Case) c, voices);
    const int blocks = (int) (seconds * sampleRate / blockSize);
    std::printf ("%s, %d voices, %d samples: %g\n", caseNames[c], voices, blocks * blockSize,
                 (double) rig.renderBlocks (blocks));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    // "--plain-loop" first: the baseline kernels even where wider ones run, to compare the two.
    if (argc > 1 && std::strcmp (argv[1], "--plain-loop") == 0)
    {
        DspKernels::choose (InstructionSet::baseline);
        --argc;
        ++argv;
    }

    if (argc == 5 && std::strcmp (argv[1], "--instructions") == 0)
        return countInstructions (std::atoi (argv[2]), std::atoi (argv[3]), std::atof (argv[4]));

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
