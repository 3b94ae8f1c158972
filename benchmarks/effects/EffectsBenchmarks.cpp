// Master-chain costs in ns per stereo sample at 48 kHz in 512-sample blocks, each also given as a
// ratio to a plain copy of the same stereo buffer and to four voices of the default patch, both
// measured in the same run.
//
// Instruction counts, exact and repeatable (divide the total by the samples the run prints):
//   valgrind --tool=callgrind --toggle-collect='MasterChain::process(juce*'
//       orvane_effects_benchmarks --instructions active      (or: idle, active-silence, idle-silence,
//       active-silence-computed, idle-silence-computed: silence in, skipped or computed)
//   valgrind --tool=callgrind --toggle-collect='VoiceEngine::beginBlock*'
//       --toggle-collect='VoiceEngine::renderBlock*' orvane_effects_benchmarks --voice-instructions
// (each on one line). The display taps are written by the caller, outside MasterChain::process.

#include "effects/DisplayTaps.h"
#include "effects/EffectMath.h"
#include "effects/MasterChain.h"
#include "engine/VoiceEngine.h"
#include "plugin/BlockSnapshot.h"
#include "tests/effects/ScanLimiter.h"
#include "tests/effects/SilenceProtocol.h"
#include "tests/effects/StereoBlock.h"
#include "tests/support/ChosenKernels.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** A stereo signal like a chord of voices: a few detuned partials at moderate level. */
juce::AudioBuffer<float> chordBlock (int blocks)
{
    juce::AudioBuffer<float> source (2, blockSize * blocks);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
        {
            const double t = i / rate;
            double x = 0.0;
            for (const double f : {220.0, 277.2, 329.6, 440.0})
                x += 0.12 * std::sin (juce::MathConstants<double>::twoPi * (f + ch * 0.7) * t);
            source.setSample (ch, i, (float) x);
        }
    return source;
}

void setSamplesProcessed (benchmark::State& state, int samplesPerIteration)
{
    state.SetItemsProcessed ((int64_t) state.iterations() * samplesPerIteration);
}

void copyBaseline (benchmark::State& state)
{
    const auto source = chordBlock (1);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (ch), source.getReadPointer (ch),
                                               blockSize);
        benchmark::DoNotOptimize (buffer.getWritePointer (0));
        benchmark::ClobberMemory();
    }
    setSamplesProcessed (state, blockSize);
}

/** The whole chain on a moving signal: chorus "I+II", delay mix 0.25 and reverb mix 0.4 when
    active, the defaults otherwise. The source is 64 blocks long, so the chain sees new audio. */
struct ChainRig
{
    static constexpr int blocks = 64;

    ParameterValues values;
    std::shared_ptr<MasterChain> owned;
    MasterChain& chain;
    DisplayTaps taps;
    juce::AudioBuffer<float> source = chordBlock (blocks);
    juce::AudioBuffer<float> buffer{2, blockSize};

    /** active: chorus, delay and reverb on. silent: the source is silence, which the stages
        skip unless skipsSilence is false. */
    explicit ChainRig (bool active, bool silent = false, bool skipsSilence = true)
        : owned (skipsSilence ? std::make_shared<MasterChain>() : std::make_shared<ComputingChain>())
        , chain (*owned)
    {
        if (active)
        {
            values.set (ParamId::chorus, (float) indexOf (ChorusMode::both));
            values.set (ParamId::delayMix, 0.25f);
            values.set (ParamId::reverbMix, 0.4f);
        }
        if (silent)
            source.clear();
        chain.prepare ({rate, (juce::uint32) blockSize, 2}, settings());
    }

    // As the processor does for every block: the settings from the block's values.
    MasterChain::Settings settings() const { return makeBlockSnapshot (values, rate).chain; }

    /** Runs the chain over block n (mod 64) of the source. */
    bool processBlock (int n)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, (n % blocks) * blockSize, blockSize);
        const auto report = chain.process (buffer, blockSize, 120.0, settings());
        taps.publishOutput (buffer.getReadPointer (0), buffer.getReadPointer (1), blockSize, report.peak);
        return report.nonFinite;
    }
};

void runChain (benchmark::State& state, bool active, bool silent = false, bool skipsSilence = true)
{
    const juce::ScopedNoDenormals noDenormals;
    ChainRig rig (active, silent, skipsSilence);
    int block = 0;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (rig.processBlock (block));
        block = (block + 1) % ChainRig::blocks;
        benchmark::ClobberMemory();
    }
    setSamplesProcessed (state, blockSize);
}

void chainActive (benchmark::State& state) { runChain (state, true); }

/** One stage alone on the same signal, for the breakdown of case (f). */
template <typename Process> void runStage (benchmark::State& state, Process&& process)
{
    const juce::ScopedNoDenormals noDenormals;
    const int blocks = 64;
    const auto source = chordBlock (blocks);
    juce::AudioBuffer<float> buffer (2, blockSize);
    int block = 0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, block * blockSize, blockSize);
        block = (block + 1) % blocks;
        process (buffer.getWritePointer (0), buffer.getWritePointer (1));
        benchmark::ClobberMemory();
    }
    setSamplesProcessed (state, blockSize);
}

void chorusStage (benchmark::State& state)
{
    DualChorus chorus;
    chorus.prepare ({rate, (juce::uint32) blockSize, 2});
    chorus.setSettings ({ChorusMode::both});
    runStage (state,
              [&] (float* left, float* right)
              {
                  float* channels[] = {left, right};
                  chorus.process (juce::dsp::AudioBlock<float> (channels, 2, (size_t) blockSize));
              });
}

/** The same chorus on two juce::dsp::DelayLine objects (one push and one pop per channel and
    sample), for comparison with the chorus's own lines, which give the same values. */
struct DelayLineChorus
{
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;
    Line lineI, lineII;
    float phaseI = 0.0f, phaseII = 0.25f;

    DelayLineChorus()
    {
        for (auto* line : {&lineI, &lineII})
        {
            line->prepare ({rate, (juce::uint32) blockSize, 2});
            line->setMaximumDelayInSamples (1 + (int) std::floor (0.02 * rate));
            line->reset();
        }
    }

    void process (float* left, float* right, int n)
    {
        const float samplesPerMs = (float) (0.001 * rate), incI = (float) (0.51f / rate),
                    incII = (float) (0.83f / rate);
        for (int i = 0; i < n; ++i)
        {
            const float l = left[i], r = right[i];
            phaseI += incI;
            phaseI -= phaseI >= 1.0f ? 1.0f : 0.0f;
            phaseII += incII;
            phaseII -= phaseII >= 1.0f ? 1.0f : 0.0f;
            const float a = EffectMath::sin2Pi (phaseI), b = 1.5f * EffectMath::sin2Pi (phaseII);
            lineI.pushSample (0, l);
            lineI.pushSample (1, r);
            float wetL = lineI.popSample (0, (5.5f + a) * samplesPerMs);
            float wetR = lineI.popSample (1, (5.5f - a) * samplesPerMs);
            lineII.pushSample (0, l);
            lineII.pushSample (1, r);
            wetL += lineII.popSample (0, (4.5f + b) * samplesPerMs);
            wetR += lineII.popSample (1, (4.5f - b) * samplesPerMs);
            left[i] = (l + 0.25f * wetL) * 0.942809f;
            right[i] = (r + 0.25f * wetR) * 0.942809f;
        }
    }
};

void delayLineChorusStage (benchmark::State& state)
{
    DelayLineChorus chorus;
    runStage (state, [&] (float* left, float* right) { chorus.process (left, right, blockSize); });
}

void delayStage (benchmark::State& state)
{
    StereoDelay delay;
    delay.prepare ({rate, (juce::uint32) blockSize, 2});
    StereoDelay::Settings settings;
    settings.mix = 0.25f;
    runStage (state,
              [&] (float* left, float* right)
              {
                  delay.setSettings (settings);
                  delay.process (StereoBlock (left, right, blockSize).block);
              });
}

/** The reverb alone, on the network this processor runs or on the plain one (the same samples). */
template <bool plainNetwork> void reverbStage (benchmark::State& state)
{
    FdnReverb reverb;
    {
        const ChosenKernels kernels (plainNetwork ? InstructionSet::baseline : InstructionSet::avx2);
        reverb.prepare ({rate, (juce::uint32) blockSize, 2});
    }
    reverb.setSettings ({0.55f, 0.4f, 1.0f, 0.8f, 150.0f});
    runStage (state, [&] (float* left, float* right)
              { reverb.process (StereoBlock (left, right, blockSize).block); });
}

/** The DC filter with the tone filter on (the heavier of its two paths). */
void dcToneStage (benchmark::State& state)
{
    DcToneFilter filter;
    filter.prepare ({rate, (juce::uint32) blockSize, 2});
    filter.setSettings ({8000.0f});
    runStage (state, [&] (float* left, float* right)
              { filter.process (StereoBlock (left, right, blockSize).block); });
}

void outputStage (benchmark::State& state)
{
    OutputStage stage;
    DisplayTaps taps;
    stage.prepare ({rate, (juce::uint32) blockSize, 2});
    runStage (state,
              [&] (float* left, float* right)
              {
                  const auto report = stage.process (StereoBlock (left, right, blockSize).block);
                  taps.publishOutput (left, right, blockSize, report.peak);
              });
}
void chainIdle (benchmark::State& state) { runChain (state, false); }
void chainActiveSilence (benchmark::State& state) { runChain (state, true, true); }
void chainActiveSilenceComputed (benchmark::State& state) { runChain (state, true, true, false); }
void chainIdleSilence (benchmark::State& state) { runChain (state, false, true); }
void chainIdleSilenceComputed (benchmark::State& state) { runChain (state, false, true, false); }

template <typename Limiter> void runLimiter (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);
    Limiter limiter;
    if constexpr (std::is_same_v<Limiter, LookaheadLimiter>)
        limiter.prepare (sampleRate);
    auto source = chordBlock (1);
    source.applyGain (3.0f); // loud enough to be limited now and then

    for (auto _ : state)
    {
        const auto* left = source.getReadPointer (0);
        const auto* right = source.getReadPointer (1);
        float sum = 0.0f;
        for (int i = 0; i < blockSize; ++i)
        {
            float l = left[i], r = right[i];
            limiter.processSample (l, r);
            sum += l + r;
        }
        benchmark::DoNotOptimize (sum);
    }
    setSamplesProcessed (state, blockSize);
}

struct ScanLimiterAt48k : ScanLimiter
{
    ScanLimiterAt48k()
        : ScanLimiter (48000.0)
    {
    }
};
struct ScanLimiterAt384k : ScanLimiter
{
    ScanLimiterAt384k()
        : ScanLimiter (384000.0)
    {
    }
};

void limiterSuffixMinimum (benchmark::State& state) { runLimiter<LookaheadLimiter> (state); }
void limiterLinearScan (benchmark::State& state)
{
    if (state.range (0) == 48000)
        runLimiter<ScanLimiterAt48k> (state);
    else
        runLimiter<ScanLimiterAt384k> (state);
}

/** Eight modulation sines per sample, as the reverb needs them. */
template <bool fast> void modulationSines (benchmark::State& state)
{
    std::array<double, 8> phase{};
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < blockSize; ++i)
            for (size_t j = 0; j < phase.size(); ++j)
            {
                phase[j] += 1.0e-5 * (double) (j + 1);
                if (phase[j] >= 1.0)
                    phase[j] -= 1.0;
                if constexpr (fast)
                    sum += EffectMath::sin2Pi ((float) phase[j]);
                else
                    sum += (float) std::sin (juce::MathConstants<double>::twoPi * phase[j]);
            }
        benchmark::DoNotOptimize (sum);
    }
    setSamplesProcessed (state, blockSize);
}

/** Four held voices of the default patch (C3, G3, C4, E4 at velocity 100). */
struct FourVoicesRig
{
    ParameterValues values;
    std::atomic<float> bend{0.0f}, wheel{0.0f};
    VoiceEngine engine{bend, wheel};

    // As the processor does at every block start: the settings from the block's values.
    EngineSettings settings() const { return makeBlockSnapshot (values, rate).engine; }

    FourVoicesRig()
    {
        engine.prepare (rate, blockSize, settings());
        engine.resetClocks();
        for (const int note : {48, 55, 60, 64})
            engine.handleMidiEvent (MidiEvent{MidiEvent::Kind::noteOn, 0, (std::uint8_t) note, 100});
    }
};

/** The four voices rendered as the processor renders them. */
void fourDefaultVoices (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    FourVoicesRig rig;
    auto& engine = rig.engine;

    juce::AudioBuffer<float> buffer (2, blockSize);
    double beat = 0.0;
    for (auto _ : state)
    {
        engine.beginBlock (rig.settings(), 120.0, false);
        engine.renderBlock (beat, 2.0 / rate, 0, blockSize, buffer.getWritePointer (0),
                            buffer.getWritePointer (1));
        buffer.applyGain (0.3f);
        beat += blockSize * 2.0 / rate;
        benchmark::ClobberMemory();
    }
    state.counters["voices"] = engine.countActiveVoices();
    setSamplesProcessed (state, blockSize);
}

/** Console output plus a closing table of ns per sample and the ratio to the copy baseline. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            const auto items = run.counters.find ("items_per_second");
            if (items != run.counters.end() && items->second.value > 0.0)
            {
                order.push_back (run.benchmark_name());
                nsPerSample[run.benchmark_name()] = 1.0e9 / items->second.value;
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf ("\n%-44s %12s %12s %12s\n", "case", "ns/sample", "x copy", "x 4 voices");
        for (const auto& name : order)
            std::printf ("%-44s %12.3f %12.1f %12.3f\n", name.c_str(), nsPerSample[name],
                         ratioTo ("copy baseline", name), ratioTo ("4 voices, default patch", name));
    }

private:
    /** The ratio to the named case of the same kind (a plain run, or the same aggregate). */
    double ratioTo (const std::string& baseline, const std::string& name)
    {
        const auto underscore = name.rfind ('_');
        const auto suffix = underscore == std::string::npos ? std::string() : name.substr (underscore);
        const auto found = nsPerSample.find (baseline + suffix);
        const auto plain = nsPerSample.find (baseline);
        const auto reference = found != nsPerSample.end() ? found : plain;
        return reference != nsPerSample.end() && reference->second > 0.0
                   ? nsPerSample[name] / reference->second
                   : 0.0;
    }

    std::vector<std::string> order;
    std::map<std::string, double> nsPerSample;
};
} // namespace

/** For instruction counts under callgrind (--toggle-collect='MasterChain::process(juce*'): runs a
    fixed number of blocks of the active or idle chain and prints how many samples went through. */
static int countInstructions (const juce::String& mode)
{
    const juce::ScopedNoDenormals noDenormals;
    const bool active = mode.startsWith ("active");
    const bool silent = mode.contains ("silence");
    ChainRig rig (active, silent, ! mode.endsWith ("computed"));
    const int runs = 400;
    for (int run = 0; run < runs; ++run)
        rig.processBlock (run);

    std::printf ("%s chain: %d samples through MasterChain::process\n", mode.toRawUTF8(), runs * blockSize);
    return 0;
}

/** The same for four voices of the default patch (--toggle-collect='VoiceEngine::*'). */
static int countVoiceInstructions()
{
    const juce::ScopedNoDenormals noDenormals;
    FourVoicesRig rig;
    auto& engine = rig.engine;

    const int runs = 400;
    float sum = 0.0f;
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    for (int run = 0; run < runs; ++run)
    {
        engine.beginBlock (rig.settings(), 120.0, false);
        engine.renderBlock (run * blockSize / rate * 2.0, 2.0 / rate, 0, blockSize, left.data(),
                            right.data());
        for (const float sample : left)
            sum += sample;
    }

    std::printf ("voices: %d samples through VoiceEngine (%d sounding, sum %g)\n", runs * blockSize,
                 engine.countActiveVoices(), (double) sum);
    return 0;
}

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 2 && juce::String (argv[1]) == "--voice-instructions")
        return countVoiceInstructions();

    if (argc == 3 && juce::String (argv[1]) == "--instructions")
        return countInstructions (juce::String (argv[2]));

    benchmark::RegisterBenchmark ("copy baseline", copyBaseline);
    benchmark::RegisterBenchmark ("(f) chain active", chainActive);
    benchmark::RegisterBenchmark ("(g) chain idle", chainIdle);
    benchmark::RegisterBenchmark ("(h) chain active, silence", chainActiveSilence);
    benchmark::RegisterBenchmark ("(h) chain active, silence, computed", chainActiveSilenceComputed);
    benchmark::RegisterBenchmark ("(i) chain idle, silence", chainIdleSilence);
    benchmark::RegisterBenchmark ("(i) chain idle, silence, computed", chainIdleSilenceComputed);
    benchmark::RegisterBenchmark ("  chorus I+II alone", chorusStage);
    benchmark::RegisterBenchmark ("  (chorus I+II on juce::dsp::DelayLine, for comparison)",
                                  delayLineChorusStage);
    benchmark::RegisterBenchmark ("  delay mix 0.25 alone", delayStage);
    benchmark::RegisterBenchmark ("  reverb alone", reverbStage<false>);
    benchmark::RegisterBenchmark ("  reverb alone, plain network", reverbStage<true>);
    benchmark::RegisterBenchmark ("  DC and tone filter alone", dcToneStage);
    benchmark::RegisterBenchmark ("  output stage alone", outputStage);
    benchmark::RegisterBenchmark ("4 voices, default patch", fourDefaultVoices);
    benchmark::RegisterBenchmark ("limiter, suffix minima", limiterSuffixMinimum)->Arg (48000)->Arg (384000);
    benchmark::RegisterBenchmark ("limiter, linear scan", limiterLinearScan)->Arg (48000)->Arg (384000);
    benchmark::RegisterBenchmark ("8 sines, std::sin", modulationSines<false>);
    benchmark::RegisterBenchmark ("8 sines, sin2Pi", modulationSines<true>);

    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
