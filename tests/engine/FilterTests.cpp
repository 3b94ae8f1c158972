#include "engine/FastMath.h"
#include "engine/FmVoice.h"
#include "engine/LaneOps.h"
#include "engine/VoiceFilter.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using namespace EngineTest;
using BaselineKernels::LaneOps;

// No lane's cutoff moved by a note's own offset.
const Lanes<float> noOffset{};

TEST (VoiceFilter, SwitchOffRule)
{
    const struct
    {
        ParamId id;
        float value;
        bool active;
    } cases[] = {
        {P::filterCutoff, 20000.0f, false}, {P::filterCutoff, 19001.0f, false},
        {P::filterCutoff, 18999.0f, true},  {P::filterEnv, 0.0009f, false},
        {P::filterEnv, -0.0009f, false},    {P::filterEnv, -0.0011f, true},
        {P::filterLfo, 0.0009f, false},     {P::filterLfo, 0.0011f, true},
        {P::filterWheel, 0.0011f, true},    {P::filterKey, 1.0f, false},
        {P::filterReso, 1.0f, false},
    };
    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.set (c.id, c.value);
        rig.render (1);
        EXPECT_EQ (rig.engine.getVoiceParams().filterActive, c.active)
            << ParameterSet::idOf (c.id) << " " << c.value;
    }
}

TEST (VoiceFilter, OffIsBitTransparentAndHoldsTheFilterEnvelope)
{
    const auto renderDefault = [] (bool touchFilterSettings)
    {
        EngineRig rig;
        if (touchFilterSettings)
        {
            rig.set (P::filterCutoff, 19500.0f);
            rig.set (P::filterReso, 1.0f);
            rig.set (P::filterKey, 1.0f);
            rig.set (P::filterSlope, 0);
        }
        rig.noteOn (60);
        rig.noteOn (67);
        const auto out = rig.render (4800);
        EXPECT_EQ (rig.engine.getPool().getVoice (0).getFilterEnvelope().getStage(), EnvelopeStage::Attack);
        EXPECT_EQ (rig.engine.getPool().getVoice (0).getFilterEnvelope().getLevel(), 0.0f);
        return leftChannel (out);
    };

    // Filter settings without anything that switches the filter on change nothing at all.
    EXPECT_EQ (renderDefault (true), renderDefault (false));

    // Once a modulation amount switches the filter on, its envelope starts from where it was.
    EngineRig rig;
    rig.noteOn (60);
    rig.render (4800);
    rig.set (P::filterLfo, 0.5f);
    rig.render (1);
    EXPECT_EQ (rig.engine.getPool().getVoice (0).getFilterEnvelope().getStage(), EnvelopeStage::Attack);
    EXPECT_GT (rig.engine.getPool().getVoice (0).getFilterEnvelope().getLevel(), 0.0f);
}

TEST (VoiceFilter, CutoffLaw)
{
    VoiceParams params;
    params.cutoffLog2 = std::log2 (1000.0f);
    params.keyFollow = 1.0f;
    params.filterEnvOctaves = -8.0f;
    ModulationFrame frame;

    VoiceFilterBank filters;
    filters.setSampleRate (48000.0);
    const auto cutoffHz = [&] (float envelope, int note) {
        return filters.cutoffForOctaves (
            VoiceFilterBank::cutoffOctaves (envelope, (float) note, params, frame));
    };

    EXPECT_NEAR (cutoffHz (0.0f, 72), 2000.0f, 0.01f);
    EXPECT_NEAR (cutoffHz (0.0f, 48), 500.0f, 0.01f);
    EXPECT_NEAR (cutoffHz (0.0f, 60), 1000.0f, 0.01f);
    EXPECT_NEAR (cutoffHz (0.5f, 60), 1000.0f / 16.0f, 0.01f);
    EXPECT_EQ (cutoffHz (1.0f, 60), 15.0f); // 8 octaves below 1 kHz is 3.9 Hz: the floor

    params.filterLfoOctaves = 4.0f;
    frame.lfoValue = 1.0f;
    frame.filterWheelOctaves = 4.0f;
    params.filterEnvOctaves = 8.0f;
    EXPECT_EQ (cutoffHz (1.0f, 127), 21600.0f); // the ceiling at 48 kHz

    EXPECT_EQ (filters.cutoffForOctaves (-INFINITY), 15.0f);
    EXPECT_EQ (filters.cutoffForOctaves (1000.0f), 21600.0f);
    EXPECT_EQ (filters.cutoffForOctaves (NAN), 15.0f);
}

// One lane of a filter bank, driven sample by sample at a fixed cutoff.
struct OneLaneFilter
{
    VoiceFilterBank filters;

    OneLaneFilter() { filters.setSampleRate (48000.0); }

    float processSample (float input, float octaves, bool steep, float resonance)
    {
        Lanes<float> y{}, cutoffs{}, heard{};
        y[0] = input;
        cutoffs.fill (octaves);
        heard[0] = 1.0f;
        filters.filter<8, LaneOps> (y, cutoffs, heard, steep, resonance);
        return y[0];
    }
};

// A plain reference of the two structures in double. The ladder: four trapezoidal one-pole
// stages, the resonance feedback (k = 4.1 × resonance) solved within the sample for the stages'
// input, an input gain of 1 + k/2 and a tanh on the stages' input. The 12 dB filter: a
// trapezoidal state-variable low-pass damped from 0.975 (no resonance) down to 0.025, with a tanh
// on its input.
struct ReferenceFilter
{
    std::array<double, 4> stages{};
    double band = 0.0, low = 0.0;

    double processSample (double x, double cutoffHz, bool steep, double resonance, double rate = 48000.0)
    {
        const double g = std::tan (M_PI * cutoffHz / rate);
        if (steep)
        {
            const double G = g / (1.0 + g);
            const double k = 4.1 * resonance;
            // The stages' output for an input, the state left as it is: a straight line in the input.
            const auto output = [&] (double u)
            {
                for (const double s : stages)
                    u = (u - s) * G + s;
                return u;
            };
            const double atZero = output (0.0);
            const double slope = output (1.0) - atZero;
            double u = std::tanh (((1.0 + k / 2.0) * x - k * atZero) / (1.0 + k * slope));
            for (auto& s : stages)
            {
                const double v = (u - s) * G;
                u = v + s;
                s = u + v;
            }
            return u;
        }

        const double damping = 0.025 + 0.95 * (1.0 - resonance);
        const double in = std::tanh (x);
        const double h = (in - (2.0 * damping + g) * band - low) / (1.0 + 2.0 * damping * g + g * g);
        const double b = g * h + band;
        const double l = g * b + low;
        band = g * h + b;
        low = g * b + l;
        return l;
    }
};

TEST (VoiceFilter, BothStructuresMatchAPlainReferenceSampleBySample)
{
    const struct
    {
        bool steep;
        float cutoffHz, resonance, amplitude;
    } cases[] = {
        {true, 1000.0f, 0.0f, 0.3f}, {true, 1000.0f, 0.5f, 0.3f},  {true, 300.0f, 0.9f, 1.5f},
        {true, 6000.0f, 0.7f, 1.0f}, {false, 1000.0f, 0.0f, 0.3f}, {false, 1000.0f, 0.5f, 0.3f},
        {false, 300.0f, 0.9f, 1.5f}, {false, 6000.0f, 0.7f, 1.0f},
    };

    for (const auto& c : cases)
    {
        OneLaneFilter filter;
        ReferenceFilter reference;
        juce::Random random (7);
        const float octaves = std::log2 (c.cutoffHz);
        const double cutoffHz = std::exp2 ((double) octaves);
        double largestError = 0.0, largestOutput = 0.0;
        for (int i = 0; i < 4800; ++i)
        {
            const double t = i / 48000.0;
            const auto x = (float) (c.amplitude * (0.6 * std::sin (2.0 * M_PI * 220.0 * t) +
                                                   0.3 * std::sin (2.0 * M_PI * 1730.0 * t) +
                                                   0.1 * (2.0 * random.nextFloat() - 1.0)));
            const double expected = reference.processSample (x, cutoffHz, c.steep, c.resonance);
            const float y = filter.processSample (x, octaves, c.steep, c.resonance);
            largestError = std::max (largestError, std::abs ((double) y - expected));
            largestOutput = std::max (largestOutput, std::abs (expected));
        }
        EXPECT_LT (largestError, 2e-4 * std::max (1.0, largestOutput))
            << (c.steep ? "24 dB" : "12 dB") << " " << c.cutoffHz << " Hz, resonance " << c.resonance;
        EXPECT_GT (largestOutput, 0.05);
    }
}

// All sixteen lanes of one bank against the reference, each lane alone: half the lanes' cutoffs
// sweep every sample while the others hold theirs, then the resonance changes, then the
// structure, so that every coefficient is recomputed exactly where it has to be.
TEST (VoiceFilter, EveryLaneFollowsItsCutoffResonanceAndStructure)
{
    VoiceFilterBank filters;
    filters.setSampleRate (44100.0);
    std::array<ReferenceFilter, 16> references;
    Lanes<float> heard;
    heard.fill (1.0f);
    juce::Random random (3);

    double largestError = 0.0, largestOutput = 0.0;
    for (int i = 0; i < 3000; ++i)
    {
        const float resonance = i < 1000 ? 0.2f : 0.85f;
        const bool steep = i < 2000;
        Lanes<float> y, octaves;
        for (size_t v = 0; v < 16; ++v)
        {
            const bool sweeps = v % 2 == 1;
            octaves[v] = 7.0f + 0.3f * (float) v +
                         (sweeps ? 1.5f * std::sin (0.003f * (float) (i * (int) (v + 1))) : 0.0f);
            y[v] = 0.8f * std::sin (0.02f * (float) (i * (int) (v + 3))) +
                   0.1f * (2.0f * random.nextFloat() - 1.0f);
        }
        const Lanes<float> x = y;
        filters.filter<16, LaneOps> (y, octaves, heard, steep, resonance);
        for (size_t v = 0; v < 16; ++v)
        {
            const double expected = references[v].processSample (x[v], std::exp2 ((double) octaves[v]), steep,
                                                                 resonance, 44100.0);
            largestError = std::max (largestError, std::abs ((double) y[v] - expected));
            largestOutput = std::max (largestOutput, std::abs (expected));
            ASSERT_LT (std::abs ((double) y[v] - expected), 2e-4 * std::max (1.0, std::abs (expected)))
                << "lane " << v << ", sample " << i;
        }
    }
    EXPECT_GT (largestOutput, 0.1);
}

// Gain of a small sine through one structure, measured after the filter has settled.
double gainDb (bool steep, float cutoffHz, double frequency, float resonance = 0.0f)
{
    OneLaneFilter filter;
    const float octaves = std::log2 (cutoffHz);
    const double amplitude = 0.001;
    double sumIn = 0.0, sumOut = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        const auto x = (float) (amplitude * std::sin (2.0 * M_PI * frequency * i / 48000.0));
        const float y = filter.processSample (x, octaves, steep, resonance);
        if (i >= 24000)
        {
            sumIn += (double) x * x;
            sumOut += (double) y * y;
        }
    }
    return 10.0 * std::log10 (sumOut / sumIn);
}

TEST (VoiceFilter, MeasuredResponseIsALowPassOfTheRightSlope)
{
    for (const bool steep : {true, false})
    {
        for (const float cutoff : {250.0f, 1000.0f, 2500.0f})
        {
            const auto name = juce::String (steep ? "24 dB" : "12 dB") + " at " + juce::String (cutoff);
            EXPECT_NEAR (gainDb (steep, cutoff, cutoff / 8.0), 0.0, 0.5) << name;
            // At the cutoff: four one-pole stages give −12 dB; the state-variable filter with
            // R = 0.975 gives 1 / (2R), −5.8 dB.
            EXPECT_NEAR (gainDb (steep, cutoff, cutoff), steep ? -12.0 : -5.8, 1.0) << name;
            // The slope per octave well above the cutoff (the bilinear map steepens it near Nyquist).
            if (cutoff * 8.0f < 10000.0f)
            {
                const double slope =
                    gainDb (steep, cutoff, cutoff * 4.0) - gainDb (steep, cutoff, cutoff * 8.0);
                EXPECT_NEAR (slope, steep ? 24.0 : 12.0, 2.5) << name;
            }
        }
    }
}

TEST (VoiceFilter, ResonancePeaksAndTheLadderRingsByItself)
{
    EXPECT_GT (gainDb (false, 1000.0f, 1000.0, 1.0f), 20.0); // Q of 20 at full resonance

    OneLaneFilter filter;
    const float octaves = std::log2 (1000.0f);
    filter.processSample (0.5f, octaves, true, 1.0f);
    std::vector<float> ring;
    for (int i = 0; i < 96000; ++i)
        ring.push_back (filter.processSample (0.0f, octaves, true, 1.0f));

    // Still ringing a second later, at the same level as half a second before, near the cutoff.
    const std::vector<float> middle (ring.begin() + 24000, ring.begin() + 48000);
    const std::vector<float> late (ring.begin() + 72000, ring.end());
    EXPECT_GT (peak (late), 0.05f);
    EXPECT_GT (peak (late), 0.9f * peak (middle));
    EXPECT_NEAR (measureFrequency (late, 48000.0), 1000.0, 100.0);
}

TEST (VoiceFilter, StateIsClearedOnlyWhereItShouldBe)
{
    EngineRig rig;
    rig.set (P::filterCutoff, 500.0f);
    rig.noteOn (60);
    rig.render (480);
    const auto& voice = rig.engine.getPool().getVoice (0);
    const auto ladder = voice.getFilterState().ladder;
    EXPECT_NE (ladder[3], 0.0f);
    EXPECT_EQ (voice.getFilterState().svf1, 0.0f); // the other structure keeps its own state

    rig.noteOn (60); // a restarted active voice keeps its state
    EXPECT_EQ (voice.getFilterState().ladder, ladder);

    // Switching to the other structure and back: each continues from its own last values.
    rig.set (P::filterSlope, 0);
    rig.render (480);
    const auto svf = voice.getFilterState();
    EXPECT_NE (svf.svf1, 0.0f);
    EXPECT_EQ (svf.ladder, ladder);
    rig.set (P::filterSlope, 1);
    rig.render (1);
    EXPECT_EQ (voice.getFilterState().svf1, svf.svf1);
    EXPECT_NE (voice.getFilterState().ladder, ladder);

    rig.controller (120, 0);
    EXPECT_EQ (voice.getFilterState().ladder[3], 0.0f);
    EXPECT_EQ (voice.getFilterState().svf1, 0.0f);
}

// Every lane of the bank is filtered as if it were alone: its own cutoff, envelope and state,
// nothing from a neighbour, and a lane that is not heard keeps its envelope and state.
TEST (VoiceFilter, LanesAreIndependent)
{
    VoiceParams params;
    params.cutoffLog2 = std::log2 (800.0f);
    params.filterEnvOctaves = 3.0f;
    params.keyFollow = 1.0f;
    params.resonance = 0.7f;
    ModulationFrame frame;

    using Lanes = ::Lanes<float>;
    const auto start = [&] (VoiceFilterBank& filters, int v, float attack)
    {
        filters.setSampleRate (48000.0);
        filters.envelope.setCoefficients (
            v, EnvelopeLanes::coefficientsFor (attack, 0.05f, 0.1f, 1.0f, 48000.0), 0.4f);
        filters.envelope.enterStage (v, EnvelopeStage::Attack);
    };
    const auto input = [] (int v, int i) { return 0.6f * std::sin (0.01f * (float) ((v + 1) * i)); };

    for (const bool steep : {true, false})
    {
        params.filterSteep = steep;
        Lanes notes{};
        for (int v = 0; v < 16; ++v)
            notes[(size_t) v] = (float) (36 + 5 * v);

        // Every lane at once, lane 5 not heard; then each heard lane alone in a bank of its own.
        VoiceFilterBank all;
        Lanes heard{};
        for (int v = 0; v < 16; ++v)
        {
            start (all, v, 0.001f * (float) (v + 1));
            heard[(size_t) v] = v == 5 ? 0.0f : 1.0f;
        }
        std::vector<Lanes> together;
        for (int i = 0; i < 2000; ++i)
        {
            Lanes y;
            for (int v = 0; v < 16; ++v)
                y[(size_t) v] = input (v, i);
            frame.lfoValue = (float) (i % 7) * 0.1f; // cutoffs move: coefficients are recomputed
            params.filterLfoOctaves = 1.0f;
            all.render<16, LaneOps> (y, heard, notes, noOffset, params, frame);
            together.push_back (y);
        }
        EXPECT_EQ (all.envelope.stage[5], EnvelopeStage::Attack);
        EXPECT_EQ (all.envelope.level[5], 0.0f);
        EXPECT_EQ (all.ladder[3][5], 0.0f);
        EXPECT_EQ (all.svf2[5], 0.0f);

        for (const int v : {0, 7, 15})
        {
            VoiceFilterBank alone;
            start (alone, v, 0.001f * (float) (v + 1));
            Lanes only{};
            only[(size_t) v] = 1.0f;
            for (int i = 0; i < 2000; ++i)
            {
                Lanes y{};
                y[(size_t) v] = input (v, i);
                frame.lfoValue = (float) (i % 7) * 0.1f;
                alone.render<16, LaneOps> (y, only, notes, noOffset, params, frame);
                ASSERT_EQ (y[(size_t) v], together[(size_t) i][(size_t) v]) << v << " " << i << " " << steep;
            }
        }
    }
}

// A lane that is not heard while the resonance or the structure changes takes the new one's
// coefficients when it is heard again: bit for bit what it gives when the change comes just then.
TEST (VoiceFilter, ALaneNotHeardDuringAChangeFollowsItWhenHeardAgain)
{
    const struct
    {
        const char* name;
        bool steepBefore, steepAfter;
        float resonanceBefore, resonanceAfter;
    } cases[] = {
        {"resonance, 24 dB", true, true, 0.2f, 0.8f},
        {"resonance, 12 dB", false, false, 0.3f, 0.9f},
        {"24 dB to 12 dB", true, false, 0.5f, 0.5f},
        {"12 dB to 24 dB", false, true, 0.5f, 0.5f},
    };
    constexpr size_t quiet = 3;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // In "early" the change comes while lane 3 is not heard (samples 400..699), in "late" when
        // it is heard again; every other lane is heard throughout. The cutoffs hold still.
        VoiceFilterBank early, late;
        early.setSampleRate (48000.0);
        late.setSampleRate (48000.0);
        Lanes<float> octaves;
        for (size_t v = 0; v < 16; ++v)
            octaves[v] = 9.0f + 0.2f * (float) v;
        for (int i = 0; i < 1200; ++i)
        {
            Lanes<float> heard;
            heard.fill (1.0f);
            if (i >= 400 && i < 700)
                heard[quiet] = 0.0f;
            Lanes<float> x;
            for (size_t v = 0; v < 16; ++v)
                x[v] = 0.7f * std::sin (0.013f * (float) (i * (int) (v + 2)));
            Lanes<float> a = x, b = x;
            early.filter<16, LaneOps> (a, octaves, heard, i < 500 ? c.steepBefore : c.steepAfter,
                                       i < 500 ? c.resonanceBefore : c.resonanceAfter);
            late.filter<16, LaneOps> (b, octaves, heard, i < 700 ? c.steepBefore : c.steepAfter,
                                      i < 700 ? c.resonanceBefore : c.resonanceAfter);
            if (i >= 700)
            {
                ASSERT_EQ (a[quiet], b[quiet]) << "sample " << i;
            }
        }
    }
}

// The cutoff exponents with and without the envelope and key terms (left out where their amounts
// are 0), and with one exponent for every lane (both groups of eight share their coefficients),
// give what the terms in full and every lane on its own give, bit for bit.
TEST (VoiceFilter, ZeroAmountsAndSharedCutoffsChangeNoSample)
{
    const struct
    {
        float envelopeOctaves, keyFollow;
    } cases[] = {{0.0f, 0.0f}, {3.0f, 0.0f}, {0.0f, 1.0f}, {-0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        VoiceParams params;
        params.cutoffLog2 = std::log2 (900.0f);
        params.filterEnvOctaves = c.envelopeOctaves;
        params.keyFollow = c.keyFollow;
        params.filterLfoOctaves = 1.5f;
        params.resonance = 0.6f;
        ModulationFrame frame;

        // Bank "render" renders as the voice loop does; bank "full" is given the exponents summed
        // with every term by cutoffOctaves, from a copy of the same filter envelopes.
        VoiceFilterBank render, full;
        Lanes<float> notes{}, heard{};
        for (VoiceFilterBank* bank : {&render, &full})
        {
            bank->setSampleRate (44100.0);
            for (int v = 0; v < 16; ++v)
            {
                bank->envelope.setCoefficients (
                    v,
                    EnvelopeLanes::coefficientsFor (0.002f * (float) (v % 5 + 1), 0.05f, 0.1f, 1.0f, 44100.0),
                    0.3f);
                bank->envelope.enterStage (v, EnvelopeStage::Attack);
            }
        }
        for (size_t v = 0; v < 16; ++v)
        {
            notes[v] = (float) (40 + 3 * (v % 8)); // lane v + 8 plays lane v's note
            heard[v] = v == 10 ? 0.0f : 1.0f;
        }
        for (int i = 0; i < 3000; ++i)
        {
            params.filterSteep = (i / 700) % 2 == 0;
            frame.lfoValue = std::sin (0.002f * (float) i);
            Lanes<float> a, b;
            for (size_t v = 0; v < 16; ++v)
                a[v] = b[v] = 0.9f * std::sin (0.011f * (float) (i * (int) (v % 8 + 1)));
            render.render<16, LaneOps> (a, heard, notes, noOffset, params, frame);

            full.envelope.stepWhere<LaneOps, 16> (heard);
            Lanes<float> octaves;
            for (size_t v = 0; v < 16; ++v)
                octaves[v] = VoiceFilterBank::cutoffOctaves (full.envelope.level[v], notes[v], params, frame);
            // Lane by lane, so that no two groups ever share their coefficients here.
            for (size_t v = 0; v < 16; ++v)
            {
                Lanes<float> only{};
                only[v] = heard[v];
                full.filter<16, LaneOps> (b, octaves, only, params.filterSteep, params.resonance);
            }
            for (size_t v = 0; v < 16; ++v)
                ASSERT_EQ (a[v], b[v]) << "lane " << v << ", sample " << i << ", envelope "
                                       << c.envelopeOctaves << ", key " << c.keyFollow;
        }
    }
}

TEST (FastMath, WithinOneMillionthOfTheLibrary)
{
    for (float x = -30.0f; x <= 15.0f; x += 0.001f)
    {
        const float expected = std::exp2 (x);
        ASSERT_NEAR (FastMath::exp2 (x), expected, 1e-6f * expected) << x;
    }
    for (float x = -12.0f; x <= 12.0f; x += 0.0005f)
    {
        const float expected = std::tanh (x);
        ASSERT_NEAR (FastMath::tanh (x), expected, 1e-6f * std::abs (expected) + 1e-30f) << x;
    }
    // The filter's tangent over its whole argument range, π·15 Hz at 4.7 MHz up to π·0.45 (and
    // a little above, for the rounding of π·fc/fs): geometric steps, then every float around the
    // reflection at π/4.
    for (float x = 1.0e-5f; x <= 1.4138f; x *= 1.00002f)
    {
        const double expected = std::tan ((double) x);
        ASSERT_NEAR (FastMath::tanBelowHalfPi (x), expected, 1e-6 * expected) << x;
    }
    for (float x = 0.78f; x <= 0.79f; x = std::nextafter (x, 1.0f))
    {
        const double expected = std::tan ((double) x);
        ASSERT_NEAR (FastMath::tanBelowHalfPi (x), expected, 1e-6 * expected) << x;
    }
    EXPECT_EQ (FastMath::tanBelowHalfPi (0.0f), 0.0f);
    EXPECT_EQ (FastMath::exp2 (-200.0f), 0.0f);
    EXPECT_EQ (FastMath::exp2 (200.0f), INFINITY);
    EXPECT_EQ (FastMath::exp2 (0.0f), 1.0f);
    EXPECT_EQ (FastMath::exp2 (10.0f), 1024.0f);
    EXPECT_TRUE (std::isnan (FastMath::tanh (NAN)));
    EXPECT_EQ (FastMath::tanh (0.0f), 0.0f);
    EXPECT_EQ (FastMath::tanh (100.0f), 1.0f);
    EXPECT_EQ (FastMath::tanh (-100.0f), -1.0f);
    EXPECT_EQ (FastMath::tanh (INFINITY), 1.0f);
    EXPECT_EQ (FastMath::tanh (-INFINITY), -1.0f);
}

// The exponential's two ways to the nearest integer (a floor where the processor has one, the
// truncation and its correction elsewhere) give the same float for every argument tried.
TEST (FastMath, BothWaysToTheExponentGiveTheSameBits)
{
    struct FloorInstruction
    {
        static float floor (float y, int& asInt) noexcept
        {
            const float whole = std::floor (y);
            asInt = (int) whole;
            return whole;
        }
    };
    using Truncation = FastMath::PortableFloor;
    const auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };
    for (float x = -125.9f; x < 127.9f; x = std::nextafter (x, 200.0f) + std::abs (x) * 1.0e-5f)
    {
        ASSERT_TRUE (
            same (FastMath::exp2InRange<FloorInstruction> (x), FastMath::exp2InRange<Truncation> (x)))
            << x;
        ASSERT_TRUE (same (FastMath::tanhBeyondSeries<FloorInstruction> (x * 0.1f),
                           FastMath::tanhBeyondSeries<Truncation> (x * 0.1f)))
            << x * 0.1f;
    }
    // Around every half integer, where the rounding of x + 0.5 matters.
    for (int n = -125; n < 127; ++n)
    {
        float x = std::nextafter ((float) n - 0.5f, -200.0f);
        for (int k = 0; k < 5; ++k, x = std::nextafter (x, 200.0f))
            ASSERT_TRUE (
                same (FastMath::exp2InRange<FloorInstruction> (x), FastMath::exp2InRange<Truncation> (x)))
                << x;
    }
}

TEST (Engine, ExtremeSettingsStayFinite)
{
    const std::vector<std::vector<std::pair<ParamId, float>>> settings = {
        {{P::filterReso, 1.0f}, {P::filterCutoff, 20000.0f}, {P::filterEnv, 1.0f}, {P::filterLfo, 1.0f}},
        {{P::filterReso, 1.0f}, {P::filterCutoff, 20.0f}, {P::filterEnv, -1.0f}, {P::filterSlope, 0}},
        {{P::filterReso, 1.0f}, {P::filterCutoff, 20.0f}, {P::filterEnv, 1.0f}, {P::feedback, 1.0f}},
        {{P::bendRange, 12.0f}, {P::pitchBend, 1.0f}, {P::transpose, 24.0f}, {P::lfoPitch, 2.0f}},
        {{P::lfoRate, 30.0f},
         {P::lfoSync, 1},
         {P::lfoDivision, 8},
         {P::lfoPitch, 2.0f},
         {P::filterLfo, 1.0f},
         {P::lfoAmp, 1.0f},
         {ParameterSet::operatorParam (0, F::am), 1},
         {P::lfoWave, 5}},
    };

    for (size_t s = 0; s < settings.size(); ++s)
    {
        EngineRig rig;
        rig.tempo = 400.0;
        rig.playing = s == 4;
        for (const auto& [id, value] : settings[s])
            rig.set (id, value);
        rig.set (0, F::wave, 4);
        rig.set (1, F::wave, 5);
        rig.set (1, F::ratio, 16.0f);
        for (const int note : {0, 24, 60, 100, 127})
            rig.noteOn (note, 127);
        rig.controller (1, 127);

        bool finite = true;
        float largest = 0.0f;
        const auto out = rig.render (3 * 48000);
        for (const auto& sample : out)
        {
            finite = finite && std::isfinite (sample.left) && std::isfinite (sample.right);
            largest = std::max ({largest, std::abs (sample.left), std::abs (sample.right)});
        }
        EXPECT_TRUE (finite) << s;
        EXPECT_LT (largest, 100.0f) << s;
    }
}
} // namespace

namespace
{
using namespace EngineTest;

// A filtered patch: one sine carrier a little bright from a modulator, so the filter has partials
// to take away; no spread, so every slot sounds alike.
void filteredPatch (EngineRig& rig, bool steep)
{
    rig.singleSineCarrier();
    rig.set (P::algorithm, 0);
    rig.set (1, F::level, 85.0f);
    rig.set (1, F::sustain, 1.0f);
    rig.set (P::filterSlope, steep ? 1.0f : 0.0f);
    rig.set (P::filterReso, 0.4f);
}

float largestDifference (const std::vector<StereoSample>& a, const std::vector<StereoSample>& b)
{
    float d = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        d = std::max ({d, std::abs (a[i].left - b[i].left), std::abs (a[i].right - b[i].right)});
    return a.size() == b.size() ? d : INFINITY;
}

float largestMagnitude (const std::vector<StereoSample>& a)
{
    float m = 0.0f;
    for (const auto& s : a)
        m = std::max ({m, std::abs (s.left), std::abs (s.right)});
    return m;
}

struct TimedNote
{
    int sample, note;
};
} // namespace

// Sixteen voices filtered at once are the sum of each voice filtered alone: the lanes of each
// group of voices keep their own cutoffs and their own activity, whatever the other groups do.
TEST (VoiceFilter, SixteenVoicesSoundAsTheSumOfEachVoiceAlone)
{
    std::vector<TimedNote> later, restruck;
    for (int slot = 0; slot < 16; ++slot)
    {
        // Voices 9 to 16 start after the first eight have settled on a steady cutoff.
        later.push_back ({slot < 8 ? 0 : 4800, 40 + 3 * slot});
        // All start together under a decaying filter envelope; voices 5 to 8 are struck again, so
        // their cutoffs part from those of voices 13 to 16 while voices 1 to 4 and 9 to 12 stay
        // alike.
        restruck.push_back ({0, 40 + 3 * slot});
    }
    for (int slot = 4; slot < 8; ++slot)
        restruck.push_back ({2400, 40 + 3 * slot});

    const struct
    {
        const char* name;
        std::vector<TimedNote> notes;
        float cutoff, envelope;
        bool steep;
    } cases[] = {
        {"steady filter, voices 9-16 later, 24 dB", later, 1500.0f, 0.0f, true},
        {"steady filter, voices 9-16 later, 12 dB", later, 1500.0f, 0.0f, false},
        {"filter envelope, voices 5-8 struck again, 24 dB", restruck, 150.0f, 0.8f, true},
        {"filter envelope, voices 5-8 struck again, 12 dB", restruck, 150.0f, 0.8f, false},
    };
    static constexpr int length = 9600;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto configure = [&c] (EngineRig& rig)
        {
            filteredPatch (rig, c.steep);
            rig.set (P::filterCutoff, c.cutoff);
            rig.set (P::filterEnv, c.envelope);
            rig.set (P::filterAttack, 0.001f);
            rig.set (P::filterDecay, 1.0f);
            rig.set (P::filterSustain, 0.0f);
        };
        const auto play = [] (EngineRig& rig, const std::vector<TimedNote>& notes)
        {
            return rig.render (length,
                               [&] (int i)
                               {
                                   for (const auto& n : notes)
                                       if (n.sample == i)
                                           rig.noteOn (n.note);
                               });
        };

        EngineRig all;
        configure (all);
        const auto together = play (all, c.notes);
        ASSERT_EQ (all.engine.getPool().countActiveVoices(), 16);

        std::vector<StereoSample> sum ((size_t) length, StereoSample{0.0f, 0.0f});
        for (int slot = 0; slot < 16; ++slot)
        {
            std::vector<TimedNote> own;
            for (const auto& n : c.notes)
                if (n.note == 40 + 3 * slot)
                    own.push_back (n);
            EngineRig alone;
            configure (alone);
            const auto voice = play (alone, own);
            ASSERT_GT (largestMagnitude (voice), 0.01f) << slot;
            for (size_t i = 0; i < sum.size(); ++i)
            {
                sum[i].left += voice[i].left;
                sum[i].right += voice[i].right;
            }
        }
        EXPECT_LT (largestDifference (together, sum), 1.0e-5f * largestMagnitude (sum));
    }
}

// A host that prepares again at another rate gets the filter of that rate, not coefficients kept
// from the old one.
TEST (VoiceFilter, PreparingAtAnotherRateRendersAsAFreshEngineAtThatRate)
{
    for (const bool steep : {true, false})
    {
        SCOPED_TRACE (steep ? "24 dB" : "12 dB");
        const auto configure = [steep] (EngineRig& rig)
        {
            filteredPatch (rig, steep);
            rig.set (P::filterCutoff, 800.0f);
            rig.set (P::spread, 1.0f);
        };

        EngineRig reprepared;
        configure (reprepared);
        reprepared.noteOn (57);
        reprepared.noteOn (64);
        reprepared.render (4800);
        reprepared.prepare (96000.0);
        reprepared.noteOn (57);
        reprepared.noteOn (64);
        const auto afterwards = reprepared.render (9600);

        EngineRig fresh (96000.0);
        configure (fresh);
        fresh.prepare (96000.0);
        fresh.noteOn (57);
        fresh.noteOn (64);
        const auto expected = fresh.render (9600);

        EXPECT_LT (largestDifference (afterwards, expected), 1.0e-6f * largestMagnitude (expected));
    }
}

// Key follow moves the cutoff with the note played, not with the pitch gliding towards it: with
// "filterKey" 1, note 72 sounds as with key follow off at twice the cutoff, all through the glide.
TEST (VoiceFilter, KeyFollowUsesTheNoteNotTheGlidedPitch)
{
    const auto glideTo72 = [] (float keyFollow, float cutoff)
    {
        EngineRig rig;
        filteredPatch (rig, true);
        rig.set (P::filterCutoff, cutoff);
        rig.set (P::filterKey, keyFollow);
        rig.set (P::glide, 300.0f);
        rig.noteOn (48);
        rig.controller (120, 0); // all sound off: the next note glides from 48 on a fresh voice
        rig.render (64);
        rig.noteOn (72);
        return rig.render (9600);
    };
    const auto followed = glideTo72 (1.0f, 700.0f);
    const auto doubled = glideTo72 (0.0f, 1400.0f);
    EXPECT_GT (largestMagnitude (doubled), 0.05f);
    EXPECT_LT (largestDifference (followed, doubled), 1.0e-4f * largestMagnitude (doubled));
}
