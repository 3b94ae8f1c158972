// The wide voice loop (chosen when a voice renderer is prepared, where the build has it and the
// processor runs AVX2) and the plain loop must give the same samples bit for bit, so that a render
// does not depend on the machine.

#include "EngineTestSupport.h"
#include "engine/ConstantDispatch.h"
#include "engine/LaneOps.h"
#include "engine/VoiceLanes.h"
#include "engine/VoiceRenderer.h"
#include "engine/WaveTables.h"
#include "files/Tuning.h"
#include "parameters/ParameterChoices.h"
#include "tests/support/ChosenKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using EngineTest::EngineRig;
using EngineTest::F;
using EngineTest::P;

struct Patch
{
    const char* name;
    std::function<void (EngineRig&)> apply;
};

// Each operator on another wave, so that every table and the positions' wrap are exercised.
void everyWave (EngineRig& rig, int firstWave)
{
    for (int n = 1; n <= 4; ++n)
    {
        rig.set (n - 1, F::wave, (float) ((firstWave + n) % 7));
        rig.set (n - 1, F::level, 99.0f - 6.0f * (float) n);
        rig.set (n - 1, F::ratio, (float) n * 0.5f + 0.5f);
        rig.set (n - 1, F::detune, (float) (n - 2));
    }
}

std::vector<Patch> patches()
{
    std::vector<Patch> list{
        {"default", [] (EngineRig&) {}},
        {"lfo vibrato and AM, glide, spread",
         [] (EngineRig& rig)
         {
             rig.set (P::lfoPitch, 0.5f);
             rig.set (P::lfoAmp, 0.8f);
             rig.set (0, F::am, 1.0f);
             rig.set (2, F::am, 1.0f);
             rig.set (P::glide, 120.0f);
             rig.set (P::spread, 1.0f);
             rig.set (P::velBright, 1.0f);
         }},
        {"24 dB filter, envelope and LFO",
         [] (EngineRig& rig)
         {
             rig.set (P::filterCutoff, 700.0f);
             rig.set (P::filterEnv, 0.5f);
             rig.set (P::filterReso, 0.7f);
             rig.set (P::filterLfo, 0.4f);
         }},
        {"12 dB filter, negative envelope, key follow",
         [] (EngineRig& rig)
         {
             rig.set (P::filterSlope, 0.0f);
             rig.set (P::filterCutoff, 3000.0f);
             rig.set (P::filterEnv, -0.6f);
             rig.set (P::filterKey, 1.0f);
             rig.set (P::filterReso, 0.9f);
         }},
    };

    // A tuning other than standard: the lookup runs on every lane, through the glides too.
    list.push_back ({"19 equal tuning, glide and vibrato", [] (EngineRig& rig)
                     {
                         std::string scale = "19 equal\n19\n";
                         for (int k = 1; k <= 19; ++k)
                             scale += std::to_string (1200.0 * k / 19.0) + "\n";
                         const auto tuning = Tuning::fromTexts (scale, "");
                         ASSERT_TRUE (tuning);
                         rig.engine.setTuning (tuning.value->getTable());
                         rig.set (P::glide, 150.0f);
                         rig.set (P::lfoPitch, 0.6f);
                         rig.set (P::spread, 1.0f);
                     }});

    // What the engine steps around the voices: LFO shapes, sync to a playing host, the fade-in,
    // the brightness glide, the wheel, and the arpeggiator's notes in the middle of a run.
    list.push_back ({"sine LFO with delay on pitch, AM and filter, brightness glide", [] (EngineRig& rig)
                     {
                         rig.set (P::lfoWave, 0.0f);
                         rig.set (P::lfoRate, 7.0f);
                         rig.set (P::lfoDelay, 0.3f);
                         rig.set (P::lfoPitch, 0.4f);
                         rig.set (P::lfoAmp, 0.5f);
                         rig.set (1, F::am, 1.0f);
                         rig.set (P::filterCutoff, 2000.0f);
                         rig.set (P::filterLfo, 0.5f);
                         rig.set (P::brightness, 0.6f);
                         rig.set (P::wheelBright, 0.7f);
                         rig.set (P::velBright, 0.5f);
                     }});
    list.push_back ({"random LFO synced to a playing host", [] (EngineRig& rig)
                     {
                         rig.playing = true;
                         rig.ppq = 3.7;
                         rig.set (P::lfoWave, 5.0f);
                         rig.set (P::lfoSync, 1.0f);
                         rig.set (P::lfoDivision, 6.0f);
                         rig.set (P::lfoPitch, 0.3f);
                     }});
    list.push_back ({"arpeggiator, square LFO", [] (EngineRig& rig)
                     {
                         rig.set (P::arpOn, 1.0f);
                         rig.set (P::arpRate, 5.0f);
                         rig.set (P::arpOctaves, 2.0f);
                         rig.set (P::lfoWave, 4.0f);
                         rig.set (P::lfoSync, 1.0f);
                         rig.set (P::lfoAmp, 0.6f);
                         rig.set (0, F::am, 1.0f);
                     }});

    for (int algorithm = 0; algorithm < 8; ++algorithm)
        list.push_back ({"every wave, feedback", [algorithm] (EngineRig& rig)
                         {
                             rig.set (P::algorithm, (float) algorithm);
                             rig.set (P::feedback, 1.0f);
                             everyWave (rig, algorithm);
                         }});
    return list;
}

using Score = void (*) (EngineRig&, int sample);

struct NamedScore
{
    const char* name;
    Score score;
};

const NamedScore scores[] = {
    // Sixteen notes started and released at odd positions (one more steals a voice), so that the
    // lane count changes between 4, 8 and 16 and voices end while others play.
    {"sixteen notes",
     [] (EngineRig& rig, int i)
     {
         if (i % 613 == 7 && i < 17 * 613)
             rig.noteOn (36 + (i / 613) * 5 % 48, 40 + (i / 613) * 5);
         if (i % 997 == 500)
             rig.noteOff (36 + (i / 997) * 10 % 48);
     }},
    // One note alone, then up to four, a fifth that starts while four sound and ends before them,
    // and the first four released one by one: the lane count goes from 4 to 8 and back mid-note.
    {"one to five notes",
     [] (EngineRig& rig, int i)
     {
         if (i % 1500 == 11 && i < 4 * 1500)
             rig.noteOn (48 + 7 * (i / 1500), 100 - 10 * (i / 1500));
         if (i == 7000)
             rig.noteOn (79, 90);
         if (i == 9000)
             rig.noteOff (79);
         if (i % 1700 == 0 && i >= 11900)
             rig.noteOff (48 + 7 * (i / 1700 - 7));
     }},
    // Bend, wheel and pedal moves between and during notes, several on one sample.
    {"controllers",
     [] (EngineRig& rig, int i)
     {
         if (i == 5 || i == 3005)
             rig.noteOn (i == 5 ? 57 : 64, 90);
         if (i % 700 == 350)
         {
             rig.send (juce::MidiMessage::pitchWheel (1, 8192 + ((i / 700) % 5 - 2) * 3000));
             rig.controller (1, (i / 7) % 128);
         }
         if (i == 9000)
             rig.controller (64, 127);
         if (i == 9001 || i == 12000)
             rig.noteOff (i == 9001 ? 57 : 64);
         if (i == 15000)
             rig.controller (64, 0);
     }},
};

std::vector<StereoSample> play (const Patch& patch, Score score, bool inRuns = false)
{
    EngineRig rig;
    rig.blockSize = 100;
    rig.inRuns = inRuns;
    patch.apply (rig);
    return rig.render (24000, [&rig, score] (int i) { score (rig, i); });
}

// The index of the first sample where the two differ bit for bit, or their size.
size_t firstDifference (const std::vector<StereoSample>& a, const std::vector<StereoSample>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (StereoSample)) != 0)
            return i;
    return std::min (a.size(), b.size());
}

struct PlainLoopOnly : ChosenKernels
{
    PlainLoopOnly()
        : ChosenKernels (InstructionSet::baseline)
    {
    }
};
} // namespace

TEST (VoiceLoop, WideAndPlainLoopsGiveTheSameSamples)
{
    if (! DspKernels::runsHere (InstructionSet::avx2))
        GTEST_SKIP() << "this processor or build has only the plain voice loop";

    for (const auto& [scoreName, score] : scores)
    {
        for (const auto& patch : patches())
        {
            SCOPED_TRACE (std::string (scoreName) + ", " + patch.name);
            const auto wide = play (patch, score);
            std::vector<StereoSample> plain;
            {
                const PlainLoopOnly plainOnly;
                plain = play (patch, score);
            }

            ASSERT_EQ (wide.size(), plain.size());
            size_t differing = 0, firstDifference = wide.size();
            bool heard = false;
            for (size_t i = 0; i < wide.size(); ++i)
            {
                heard = heard || wide[i].left != 0.0f;
                if (std::memcmp (&wide[i], &plain[i], sizeof (StereoSample)) != 0)
                {
                    firstDifference = std::min (firstDifference, i);
                    ++differing;
                }
            }
            EXPECT_TRUE (heard);
            EXPECT_EQ (differing, 0u) << "first at sample " << firstDifference;
        }
    }
}

// The processor renders the samples between two MIDI messages in one go; that must give the
// samples a render one sample at a time gives, on either loop.
TEST (VoiceLoop, RunsGiveTheSameSamplesAsSingleSamples)
{
    for (const bool wide : {true, false})
    {
        if (wide && ! DspKernels::runsHere (InstructionSet::avx2))
            continue;
        for (const auto& [scoreName, score] : scores)
        {
            for (const auto& patch : patches())
            {
                SCOPED_TRACE (std::string (wide ? "wide, " : "plain, ") + scoreName + ", " + patch.name);
                std::vector<StereoSample> single, runs;
                {
                    std::optional<PlainLoopOnly> plainOnly;
                    if (! wide)
                        plainOnly.emplace();
                    single = play (patch, score);
                    runs = play (patch, score, true);
                }
                ASSERT_EQ (single.size(), runs.size());
                EXPECT_TRUE (std::any_of (runs.begin(), runs.end(),
                                          [] (const StereoSample& x) { return x.left != 0.0f; }));
                EXPECT_EQ (firstDifference (single, runs), single.size());
            }
        }
    }
}

// The one table of kernels: the widest instruction set the processor runs unless a test chooses
// another, and objects prepared meanwhile take that one.
TEST (DspKernels, TestsChooseTheTableObjectsTake)
{
    const auto widest =
        DspKernels::runsHere (InstructionSet::avx2) ? InstructionSet::avx2 : InstructionSet::baseline;
    EXPECT_TRUE (DspKernels::runsHere (InstructionSet::baseline));
    EXPECT_EQ (DspKernels::chosen().instructionSet, widest);
    {
        const ChosenKernels baseline (InstructionSet::baseline);
        EXPECT_EQ (DspKernels::chosen().instructionSet, InstructionSet::baseline);
    }
    EXPECT_EQ (DspKernels::chosen().instructionSet, widest);
    {
        const ChosenKernels avx2 (InstructionSet::avx2); // the widest where AVX2 does not run here
        EXPECT_EQ (DspKernels::chosen().instructionSet, widest);
    }
}

// The lane type's position within a cycle, by truncation (the baseline's form) and by floor (where
// floor is one instruction), reads the same table entry and fraction, and gives the same wrapped
// position, at the edges too: just below a whole cycle, tiny negatives, infinity and NaN. (At −∞
// the two differ, −∞ against a NaN, as they did before the lane type; both are non-finite, which
// the output stage silences, and no finite setting leads there.)
TEST (LaneOps, BothFormsOfTheCyclePositionReadTheSameEntry)
{
    using Lane = BaselineKernels::LaneOps;
    const auto same = [] (double a, double b)
    { return std::memcmp (&a, &b, sizeof a) == 0 || (a != a && b != b); };
    const double inf = std::numeric_limits<double>::infinity();
    for (const double x : {0.0, 0.25, 0.5, 0.999, std::nextafter (1.0, 0.0), 1.0, 3.75, -0.25, -1.0e-20,
                           -3.0 + 1.0e-17, std::nextafter (-2.0, 0.0), 1.0e9 + 0.5, -1.0e9 - 0.25, inf,
                           std::numeric_limits<double>::quiet_NaN()})
    {
        SCOPED_TRACE (x);
        const double truncated = Lane::cyclePosition (x);
        const double floored = x - std::floor (x);
        EXPECT_TRUE (same (Lane::wrapped (truncated), floored * (double) (floored < 1.0)));
        for (const int size : {WaveTables::sineSize, WaveTables::bandLimitedSize})
        {
            int indexA = -1, indexB = -2;
            float fractionA = 0.0f, fractionB = 0.0f;
            WaveTables::tablePosition (truncated, size, indexA, fractionA);
            WaveTables::tablePosition (floored, size, indexB, fractionB);
            EXPECT_EQ (indexA, indexB);
            EXPECT_TRUE (same ((double) fractionA, (double) fractionB));
        }
    }
    for (const double p : {0.0, 0.5, std::nextafter (1.0, 0.0), 1.0, 1.5, std::nextafter (2.0, 0.0)})
        EXPECT_EQ (Lane::wrapBelowTwo (p), p - std::floor (p)) << p;
}

// Voices are rendered in 4, 8 or 16 lanes, up to the last group of four with a voice: with any
// number of notes, each voice must sound as it does alone (centred, so its slot does not matter).
TEST (VoiceLoop, EveryLaneCountRendersEachVoiceAsAlone)
{
    const auto setUp = [] (EngineRig& rig)
    {
        rig.set (P::spread, 0.0f);
        rig.set (P::algorithm, 5.0f);
        rig.set (P::feedback, 0.5f);
        everyWave (rig, 2);
    };
    const auto playNotes = [&setUp] (int first, int count)
    {
        EngineRig rig;
        setUp (rig);
        return rig.render (2400,
                           [&rig, first, count] (int i)
                           {
                               if (i == 0)
                                   for (int n = first; n < first + count; ++n)
                                       rig.noteOn (40 + 3 * n, 60 + 4 * n);
                           });
    };

    for (const int notes : {1, 4, 5, 8, 9, 12, 13, 16})
    {
        SCOPED_TRACE (std::to_string (notes) + " notes");
        const auto together = playNotes (0, notes);
        std::vector<float> alone (together.size(), 0.0f);
        for (int n = 0; n < notes; ++n)
        {
            const auto one = playNotes (n, 1);
            for (size_t i = 0; i < one.size(); ++i)
                alone[i] += one[i].left;
        }
        float largest = 0.0f, worst = 0.0f;
        for (size_t i = 0; i < together.size(); ++i)
        {
            largest = std::max (largest, std::abs (alone[i]));
            worst = std::max (worst, std::abs (together[i].left - alone[i]));
        }
        EXPECT_GT (largest, 0.01f);
        EXPECT_LT (worst, 1e-5f * (float) notes) << "of " << largest;
    }
}

// The choice of a compile-time constant: each candidate is reached by its value, and a value
// that is none of them takes the last candidate (the lane counts round 12 up to 16 that way).
TEST (ConstantDispatch, EachValueReachesItsCandidateAndOthersTheLast)
{
    const auto chosen = [] (int value)
    { return withConstant<4, 8, 16> (value, [] (auto c) { return decltype (c)::value; }); };
    for (const auto& [value, expected] :
         std::vector<std::pair<int, int>>{{4, 4}, {8, 8}, {16, 16}, {12, 16}, {0, 16}, {-4, 16}})
        EXPECT_EQ (chosen (value), expected) << value;

    const auto wave = [] (OperatorWave w)
    {
        return withConstant<OperatorWave::saw, OperatorWave::square, OperatorWave::triangle> (
            w, [] (auto c) { return decltype (c)::value; });
    };
    EXPECT_EQ (wave (OperatorWave::saw), OperatorWave::saw);
    EXPECT_EQ (wave (OperatorWave::square), OperatorWave::square);
    EXPECT_EQ (wave (OperatorWave::sine), OperatorWave::triangle);

    const auto index = [] (int i) { return withIndex<8> (i, [] (auto c) { return decltype (c)::value; }); };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (index (i), i);
    EXPECT_EQ (index (8), 7);
    EXPECT_EQ (index (-1), 7);
}

// The band-limited table level by the exponent bits is the level the loop over the limits finds,
// at every power of two where the level changes and on either side of it.
TEST (VoiceLanes, LevelByExponentIsTheLevelForTheIncrement)
{
    std::vector<double> increments{0.0,
                                   1.0e-12,
                                   0.00001,
                                   std::nextafter (0.00001, 1.0),
                                   0.5,
                                   1.0,
                                   3.0,
                                   1.0e308,
                                   std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN()};
    for (double limit = 1024.0; limit >= 0.5; limit *= 0.5)
    {
        const double atLimit = 0.45 / limit;
        for (const double x : {atLimit, std::nextafter (atLimit, 0.0), std::nextafter (atLimit, 1.0)})
            increments.push_back (x);
    }
    for (double x = 1.0e-6; x < 4.0; x *= 1.0001)
        increments.push_back (x);
    for (const double increment : increments)
        ASSERT_EQ ((int) VoiceLanes::levelForIncrementByExponent (increment),
                   WaveTables::levelForIncrement (increment))
            << increment;
}

// All lanes at once, from each lane's own exponential times a common one, give each lane to
// refresh what refreshing it alone gives (but where the library's float exponential is not the
// nearest float, within a rounding), the table level for the increment it holds, and
// leave the others as they were; over steps where the common part moves on every one and some lanes' own
// pitches move too.
TEST (VoiceLanes, RefreshingLanesTogetherMatchesOneAtATime)
{
    VoiceParams params;
    params.operators[0].wave = OperatorWave::saw;
    params.operators[2].wave = OperatorWave::triangle;
    VoiceLanes together;
    together.setSampleRate (44100.0);
    for (size_t k = 0; k < 4; ++k)
        for (size_t v = 0; v < (size_t) laneCount; ++v)
            together.operators[k].frequencyFactor[v] = 0.5f + 1.37f * (float) k + 0.013f * (float) v;
    // In lanes 0, 3, 6 and 9 one operator each (1, 2, 3, 4) goes past a cycle per sample.
    for (size_t k = 0; k < 4; ++k)
        together.operators[k].frequencyFactor[3 * k] = 20000.0f;

    alignas (64) Lanes<float> lanePitch;
    for (size_t v = 0; v < (size_t) laneCount; ++v)
        lanePitch[v] = (float) (8 * v) + 0.37f;
    // The common part: a bend and a vibrato moving on every step; lane pitches at 0 and below too.
    const struct
    {
        float common;
        std::vector<size_t> lanesMoving;
    } steps[] = {{0.1f, {}}, {0.35f, {}}, {-2.2f, {1, 5}}, {-2.21f, {5}}, {7.0f, {0, 14}}, {7.0f, {}}};
    int unlikeAlone = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.common);
        for (const size_t v : step.lanesMoving)
            lanePitch[v] = v == 0 ? 0.0f : lanePitch[v] - 17.25f;
        VoiceLanes alone = together;
        const VoiceLanes before = together;
        alignas (64) Lanes<float> exponent;
        alignas (64) Lanes<int> refresh;
        for (size_t v = 0; v < (size_t) laneCount; ++v)
        {
            exponent[v] = (lanePitch[v] - 69.0f + step.common) / 12.0f;
            refresh[v] =
                v % 3 != 1 || std::count (step.lanesMoving.begin(), step.lanesMoving.end(), v) != 0 ? -1 : 0;
            if (refresh[v] != 0)
                alone.refreshIncrements ((int) v, exponent[v], params);
        }
        together.refreshIncrementsWhere<BaselineKernels::LaneOps, (size_t) laneCount> (
            exponent, lanePitch, step.common, refresh, params);

        EXPECT_EQ (together.incrementsBelowOne, alone.incrementsBelowOne);
        for (const int v : {0, 3, 6, 9})
            EXPECT_EQ (together.incrementsBelowOne[(size_t) v], 0) << v;
        EXPECT_EQ (together.incrementsBelowOne[2], 1);
        for (size_t v = 0; v < (size_t) laneCount; ++v)
            EXPECT_EQ (std::memcmp (&together.pitchExponent[v], &alone.pitchExponent[v], sizeof (float)), 0)
                << v;
        for (size_t k = 0; k < 4; ++k)
            for (size_t v = 0; v < (size_t) laneCount; ++v)
            {
                SCOPED_TRACE (testing::Message() << "operator " << k << ", lane " << v);
                const auto& op = together.operators[k];
                if (refresh[v] == 0)
                {
                    EXPECT_EQ (op.increment[v], before.operators[k].increment[v]);
                    EXPECT_EQ (op.bandLevel[v], before.operators[k].bandLevel[v]);
                    continue;
                }
                const double expected = alone.operators[k].increment[v];
                EXPECT_NEAR (op.increment[v], expected, 2.5e-7 * expected);
                unlikeAlone += op.increment[v] != expected ? 1 : 0;
                if (k == 0 || k == 2)
                {
                    EXPECT_EQ (op.bandLevel[v], WaveTables::levelForIncrement (op.increment[v]));
                }
            }
    }
    EXPECT_LE (unlikeAlone, 4);
    EXPECT_NE (together.operators[0].bandLevel[0], together.operators[0].bandLevel[15]);
}

// Under a vibrato whose depth grows to three octaves each lane's table level stays the level for
// its increment as it swings back and forth across the limits, for all lanes at once and for one
// lane alone, also after the lane alone took another pitch and after it ended with its level
// cleared.
TEST (VoiceLanes, TableLevelsFollowIncrementsSwingingAcrossLimits)
{
    VoiceParams params;
    params.operators[0].wave = OperatorWave::saw;
    params.operators[3].wave = OperatorWave::square;
    VoiceLanes lanes;
    lanes.setSampleRate (48000.0);
    for (size_t k = 0; k < 4; ++k)
        for (size_t v = 0; v < (size_t) laneCount; ++v)
            lanes.operators[k].frequencyFactor[v] = 1.0f + 0.77f * (float) k + 0.31f * (float) v;

    alignas (64) Lanes<float> lanePitch;
    alignas (64) Lanes<int> refresh;
    for (size_t v = 0; v < (size_t) laneCount; ++v)
    {
        lanePitch[v] = 36.0f + 5.5f * (float) v;
        refresh[v] = -1;
    }
    std::vector<int> changes ((size_t) laneCount, 0);
    VoiceLanes alone = lanes;
    int aloneChanges = 0;
    int aloneBefore = 0;
    const auto refreshAndCheck = [&] (const Lanes<float>& exponent, float common, int step)
    {
        const auto before = lanes.operators[0].bandLevel;
        lanes.refreshIncrementsWhere<BaselineKernels::LaneOps, (size_t) laneCount> (exponent, lanePitch,
                                                                                    common, refresh, params);
        for (const size_t k : {size_t{0}, size_t{3}})
            for (size_t v = 0; v < (size_t) laneCount; ++v)
                ASSERT_EQ (lanes.operators[k].bandLevel[v],
                           WaveTables::levelForIncrement (lanes.operators[k].increment[v]))
                    << "step " << step << ", operator " << k << ", lane " << v;
        for (size_t v = 0; v < (size_t) laneCount; ++v)
            changes[v] += lanes.operators[0].bandLevel[v] != before[v] ? 1 : 0;
    };
    for (int step = 0; step < 4000; ++step)
    {
        const float depth = 36.0f * (float) step / 4000.0f;
        const float common = depth * std::sin (0.05f * (float) step);
        alignas (64) Lanes<float> exponent;
        for (size_t v = 0; v < (size_t) laneCount; ++v)
            exponent[v] = (lanePitch[v] - 69.0f + common) / 12.0f;
        refreshAndCheck (exponent, common, step);
        if (HasFatalFailure())
            return;
        // The same swing one lane at a time.
        alone.refreshIncrements (5, exponent[5], params);
        for (const size_t k : {size_t{0}, size_t{3}})
            ASSERT_EQ (alone.operators[k].bandLevel[5],
                       WaveTables::levelForIncrement (alone.operators[k].increment[5]))
                << "step " << step << ", operator " << k;
        aloneChanges += alone.operators[0].bandLevel[5] != aloneBefore ? 1 : 0;
        aloneBefore = alone.operators[0].bandLevel[5];

        // Lane 2 alone two octaves up, then lane 3 ends (its level cleared) and starts again, each
        // followed by all lanes at the increments they had just before.
        if (step == 3000)
        {
            lanes.refreshIncrements (2, exponent[2] + 2.0f, params);
            refreshAndCheck (exponent, common, step);
            if (HasFatalFailure())
                return;
        }
        if (step == 3100)
        {
            for (auto& op : lanes.operators)
                op.bandLevel[3] = 0;
            lanes.invalidateIncrements (3);
            refreshAndCheck (exponent, common, step);
            if (HasFatalFailure())
                return;
        }
    }
    for (size_t v = 0; v < (size_t) laneCount; ++v)
        EXPECT_GT (changes[v], 20) << v;
    EXPECT_GT (aloneChanges, 20);
}
