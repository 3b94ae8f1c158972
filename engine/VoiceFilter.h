#pragma once

#include "engine/Envelope.h"
#include "engine/FastMath.h"
#include "engine/ModulationFrame.h"
#include "engine/VoiceParams.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

/** The low-pass filters of all voices with their filter envelopes, one lane per voice slot, laid
    out like the operator lanes so that the per-sample work runs across voices in vector registers.
    Each lane is a 24 dB four-stage ladder with resonance feedback solved within the sample, or a
    12 dB state-variable filter; each structure keeps its own state. Audio thread only. */
struct VoiceFilterBank
{
    static constexpr float minimumCutoffHz = 15.0f;

    VoiceFilterBank();

    /** Sets the rate in Hz; the cutoff ceiling is 0.45 of it. Every lane's coefficients are
        recomputed on its next sample. */
    void setSampleRate (double newSampleRate) noexcept;

    /** Clears both structures' state of lane v. */
    void reset (int v) noexcept;

    /** log2 of the filter cutoff in Hz: envelope 0..1 times the envelope octaves, base cutoff, LFO,
        mod wheel and key follow around middle C, summed in that order. */
    static float cutoffOctaves (float envelopeLevel, float note, const VoiceParams& params,
                                const ModulationFrame& frame) noexcept
    {
        return envelopeLevel * params.filterEnvOctaves + params.cutoffLog2 +
               frame.lfoValue * params.filterLfoOctaves + frame.filterWheelOctaves +
               (note - 60.0f) * params.keyFollow / 12.0f;
    }

    /** Cutoff in Hz for log2 of a cutoff, limited to 15 Hz..0.45 × sample rate. Without branches,
        so that a loop over lanes vectorises. */
    float cutoffForOctaves (float octaves) const noexcept
    {
        return cutoffForOctaves (octaves, maximumCutoffHz);
    }

    /** The same with the ceiling given. LaneOps: see FastMath::exp2InRange. */
    template <typename LaneOps = FastMath::PortableFloor>
    static float cutoffForOctaves (float octaves, float ceiling) noexcept
    {
        // 2^−125 and 2^127 are beyond both limits, so limiting the exponent first (a NaN to the
        // lower end) changes no result. Each limit is written as a comparison that picks its left
        // operand where it holds, the form of a single max or min instruction: a NaN fails the
        // first and becomes −125, which the second keeps. 15 Hz as the lower limit with > in place
        // of ≥ differs only where the cutoff is 15, which gives 15 either way.
        const float aboveLowest = octaves > -125.0f ? octaves : -125.0f;
        const float bounded = aboveLowest < 127.0f ? aboveLowest : 127.0f;
        const float cutoff = FastMath::exp2InRange<LaneOps> (bounded);
        const float floored = cutoff > minimumCutoffHz ? cutoff : minimumCutoffHz;
        return floored < ceiling ? floored : ceiling;
    }

    /** One sample of the first n lanes: steps the filter envelope of every heard lane (heard ≠ 0),
        derives its cutoff, moved by the lane's own offset in octaves, and filters y in place. Lanes
        that are not heard keep their envelope and state; their y is left as it is. LaneOps is the
        lane type of the calling kernel (engine/LaneOps.h), so that a kernel built for another
        instruction set has copies of its own. */
    template <int n, typename LaneOps>
    void render (Lanes<float>& y, const Lanes<float>& heard, const Lanes<float>& notes,
                 const Lanes<float>& offsetOctaves, const VoiceParams& params,
                 const ModulationFrame& frame) noexcept;

    /** The filter alone: one sample of the first n lanes at the given log2 cutoffs. */
    template <int n, typename LaneOps>
    void filter (Lanes<float>& y, const Lanes<float>& octaves, const Lanes<float>& heard, bool steep,
                 float resonance) noexcept;

    // The filter envelope of each lane (no rate scaling).
    EnvelopeLanes envelope;

    // Ladder stages s0..s3 and state-variable integrators s1, s2 of each lane.
    alignas (64) std::array<Lanes<float>, 4> ladder{};
    alignas (64) Lanes<float> svf1{};
    alignas (64) Lanes<float> svf2{};

    // What follows from the tan of each lane's cutoff for the structure in use, cached until that
    // lane's cutoff exponent changes. A change of the resonance or the structure makes every lane
    // recompute when it is next heard; the resonance's own terms are the same for every lane.
    alignas (64) Lanes<float> cachedOctaves{};
    float cachedResonance = -1.0f;
    int cachedSteep = -1;
    alignas (64) Lanes<float> ladderOneMinusG{};
    alignas (64) Lanes<float> ladderNormalise{};
    alignas (64) Lanes<float> svfH{};
    alignas (64) Lanes<float> svfFeedback{};
    alignas (64) Lanes<float> g{};
    alignas (64) Lanes<float> ladderG{};
    alignas (64) Lanes<float> ladderG2{};
    alignas (64) Lanes<float> ladderG3{};

    double sampleRate = 48000.0;
    float maximumCutoffHz = 21600.0f;

private:
    // Lanes whose coefficients are checked and recomputed together.
    static constexpr size_t coefficientGroup = 8;

    // The coefficients of one group of lanes as computed, before they are cached.
    template <size_t count> struct GroupCoefficients
    {
        alignas (32) std::array<float, count> t;
        alignas (32) std::array<float, count> ladderG;
        alignas (32) std::array<float, count> ladderG2;
        alignas (32) std::array<float, count> ladderG3;
        alignas (32) std::array<float, count> ladderOneMinusG;
        alignas (32) std::array<float, count> ladderNormalise;
        alignas (32) std::array<float, count> svfH;
        alignas (32) std::array<float, count> svfFeedback;
    };

    template <size_t first, size_t count, typename LaneOps>
    GroupCoefficients<count> computeCoefficients (const Lanes<float>& octaves, bool steep,
                                                  float resonance) const noexcept;
    template <size_t first, size_t count>
    void cacheCoefficients (const GroupCoefficients<count>& c, const Lanes<float>& octaves,
                            const Lanes<int>& update, bool steep) noexcept;
    void invalidateCoefficients() noexcept;
};

template <int n, typename LaneOps>
void VoiceFilterBank::render (Lanes<float>& y, const Lanes<float>& heard, const Lanes<float>& notes,
                              const Lanes<float>& offsetOctaves, const VoiceParams& params,
                              const ModulationFrame& frame) noexcept
{
    envelope.stepWhere<LaneOps, (size_t) n> (heard);

    // Without an envelope amount or key follow, that term is an exact zero (levels and notes are
    // finite): leaving it out of the sum changes at most the sign of a zero sum, and a cutoff
    // exponent of −0 gives what +0 gives, and compares equal to it. The same holds for a lane's
    // offset of +0, added last.
    alignas (64) Lanes<float> octaves;
    const auto sum = [&] (auto withEnvelope, auto withKey)
    {
        for (size_t v = 0; v < (size_t) n; ++v)
        {
            float o = params.cutoffLog2;
            if constexpr (decltype (withEnvelope)::value)
                o = envelope.level[v] * params.filterEnvOctaves + o;
            o = o + frame.lfoValue * params.filterLfoOctaves + frame.filterWheelOctaves;
            if constexpr (decltype (withKey)::value)
                o = o + (notes[v] - 60.0f) * params.keyFollow / 12.0f;
            octaves[v] = o + offsetOctaves[v];
        }
    };
    const bool envelopeTerm = params.filterEnvOctaves != 0.0f;
    const bool keyTerm = params.keyFollow != 0.0f;
    if (envelopeTerm && keyTerm)
        for (size_t v = 0; v < (size_t) n; ++v)
            octaves[v] = cutoffOctaves (envelope.level[v], notes[v], params, frame) + offsetOctaves[v];
    else if (envelopeTerm)
        sum (std::true_type{}, std::false_type{});
    else if (keyTerm)
        sum (std::false_type{}, std::true_type{});
    else
        sum (std::false_type{}, std::false_type{});

    filter<n, LaneOps> (y, octaves, heard, params.filterSteep, params.resonance);
}

template <int n, typename LaneOps>
void VoiceFilterBank::filter (Lanes<float>& y, const Lanes<float>& octaves, const Lanes<float>& heard,
                              bool steep, float resonance) noexcept
{
    // Coefficients only for groups of lanes with a heard lane whose cutoff changed; within a
    // group, the other lanes keep theirs. A render of fewer lanes than a group checks and updates
    // only its own lanes.
    constexpr size_t group = (size_t) n < coefficientGroup ? (size_t) n : coefficientGroup;
    static_assert (n % group == 0 && n <= laneCount);
    const int steepLane = steep ? 1 : 0;
    if (resonance != cachedResonance || steepLane != cachedSteep)
    {
        invalidateCoefficients();
        cachedResonance = resonance;
        cachedSteep = steepLane;
    }

    alignas (64) Lanes<int> update;
    for (size_t v = 0; v < (size_t) n; ++v)
        update[v] = -((int) (heard[v] != 0.0f) & (int) (octaves[v] != cachedOctaves[v]));
    const bool firstChanged = LaneOps::template any<0, group> (update);
    if constexpr (n > group)
    {
        static_assert (n == 2 * group);
        const bool secondChanged = LaneOps::template any<group, group> (update);

        // Where both groups have the same exponents lane by lane (one cutoff for every voice, as
        // without envelope amount or key follow), the first group's coefficients are the second's:
        // the same operations on the same bits.
        alignas (64) Lanes<int> differs{};
        for (size_t v = 0; v < group; ++v)
        {
            std::uint32_t a, b;
            std::memcpy (&a, &octaves[v], sizeof (a));
            std::memcpy (&b, &octaves[v + group], sizeof (b));
            differs[v] = (int) (a ^ b);
        }
        if (firstChanged && secondChanged && ! LaneOps::template any<0, group> (differs))
        {
            const auto c = computeCoefficients<0, group, LaneOps> (octaves, steep, resonance);
            cacheCoefficients<0, group> (c, octaves, update, steep);
            cacheCoefficients<group, group> (c, octaves, update, steep);
        }
        else
        {
            if (firstChanged)
                cacheCoefficients<0, group> (
                    computeCoefficients<0, group, LaneOps> (octaves, steep, resonance), octaves, update,
                    steep);
            if (secondChanged)
                cacheCoefficients<group, group> (
                    computeCoefficients<group, group, LaneOps> (octaves, steep, resonance), octaves, update,
                    steep);
        }
    }
    else if (firstChanged)
    {
        cacheCoefficients<0, group> (computeCoefficients<0, group, LaneOps> (octaves, steep, resonance),
                                     octaves, update, steep);
    }

    // The argument of the structure's tanh stage. For the ladder: the part of the last stage's
    // output that does not depend on this sample's input, with the resonance feedback solved
    // within the sample. The feedback amount and the input gain follow from the resonance alone.
    alignas (64) Lanes<float> drive;
    if (steep)
    {
        const float k = resonance * 4.1f;
        const float inputGain = 1.0f + k / 2.0f;
        for (size_t v = 0; v < (size_t) n; ++v)
        {
            const float S = ladderOneMinusG[v] * (ladderG3[v] * ladder[0][v] + ladderG2[v] * ladder[1][v] +
                                                  ladderG[v] * ladder[2][v] + ladder[3][v]);
            drive[v] = (y[v] * inputGain - k * S) * ladderNormalise[v];
        }
    }
    else
    {
        for (size_t v = 0; v < (size_t) n; ++v)
            drive[v] = y[v];
    }

    // The tanh stage of every lane by its series; where a heard lane lies outside its range, every
    // lane is computed again from the exponential and takes that where it is outside.
    alignas (64) Lanes<float> saturated;
    alignas (64) Lanes<int> outside;
    for (size_t v = 0; v < (size_t) n; ++v)
    {
        saturated[v] = FastMath::tanhSeries (drive[v]);
        outside[v] = -((int) (heard[v] != 0.0f) & (int) ! (std::abs (drive[v]) < 0.55f));
    }
    if (LaneOps::template any<0, (size_t) n> (outside))
        for (size_t v = 0; v < (size_t) n; ++v)
        {
            const float beyond = FastMath::tanhBeyondSeries<LaneOps> (drive[v]);
            saturated[v] = FastMath::select (std::abs (drive[v]) < 0.55f, saturated[v], beyond);
        }

    // Where every lane is heard, each choice below takes its first operand: the same values
    // without the choices.
    alignas (64) Lanes<int> quiet;
    for (size_t v = 0; v < (size_t) n; ++v)
        quiet[v] = -(int) (heard[v] == 0.0f);
    const bool everyLaneHeard = ! LaneOps::template any<0, (size_t) n> (quiet);
    const auto structure = [&] (auto allHeard)
    {
        constexpr bool all = decltype (allHeard)::value;
        if (steep)
        {
            for (size_t v = 0; v < (size_t) n; ++v)
            {
                const bool on = all || heard[v] != 0.0f;
                const float G = ladderG[v];
                float u = saturated[v];
                for (size_t j = 0; j < 4; ++j)
                {
                    const float s = ladder[j][v];
                    const float step = (u - s) * G;
                    const float out = step + s;
                    ladder[j][v] = all ? out + step : FastMath::select (on, out + step, s);
                    u = out;
                }
                y[v] = all ? u : FastMath::select (on, u, y[v]);
            }
            return;
        }

        for (size_t v = 0; v < (size_t) n; ++v)
        {
            const bool on = all || heard[v] != 0.0f;
            const float s1 = svf1[v];
            const float s2 = svf2[v];
            const float high = (saturated[v] - svfFeedback[v] * s1 - s2) * svfH[v];
            const float band = g[v] * high + s1;
            const float low = g[v] * band + s2;
            svf1[v] = all ? g[v] * high + band : FastMath::select (on, g[v] * high + band, s1);
            svf2[v] = all ? g[v] * band + low : FastMath::select (on, g[v] * band + low, s2);
            y[v] = all ? low : FastMath::select (on, low, y[v]);
        }
    };
    if (everyLaneHeard)
        structure (std::true_type{});
    else
        structure (std::false_type{});
}

template <size_t first, size_t count, typename LaneOps>
VoiceFilterBank::GroupCoefficients<count>
VoiceFilterBank::computeCoefficients (const Lanes<float>& octaves, bool steep, float resonance) const noexcept
{
    const float rate = (float) sampleRate;
    const float ceiling = maximumCutoffHz;

    // Every lane of the group is computed; cacheCoefficients keeps what its lanes need.
    GroupCoefficients<count> c;
    for (size_t v = 0; v < count; ++v)
    {
        // π·fc/fs stays below 0.45 π.
        c.t[v] = FastMath::tanBelowHalfPi (3.14159265358979f *
                                           cutoffForOctaves<LaneOps> (octaves[first + v], ceiling) / rate);
    }

    if (! steep)
    {
        // Resonance 0..1 maps to a damping of 0.975 down to 0.025 (a Q of 20).
        const float R = (1.0f - resonance) * 0.95f + 0.025f;
        for (size_t v = 0; v < count; ++v)
        {
            const float t = c.t[v];
            c.svfH[v] = 1.0f / (1.0f + 2.0f * R * t + t * t);
            c.svfFeedback[v] = 2.0f * R + t;
        }
        return c;
    }

    const float k = resonance * 4.1f;
    for (size_t v = 0; v < count; ++v)
    {
        const float t = c.t[v];
        const float G = t / (1.0f + t);
        const float G2 = G * G;
        c.ladderG[v] = G;
        c.ladderG2[v] = G2;
        c.ladderG3[v] = G2 * G;
        c.ladderOneMinusG[v] = 1.0f - G;
        c.ladderNormalise[v] = 1.0f / (1.0f + k * (G2 * G2));
    }
    return c;
}

template <size_t first, size_t count>
void VoiceFilterBank::cacheCoefficients (const GroupCoefficients<count>& c, const Lanes<float>& octaves,
                                         const Lanes<int>& update, bool steep) noexcept
{
    // A lane takes the new coefficients only where it is heard and its cutoff changed. The
    // structure in use is the only one whose coefficients are kept: a change of structure makes
    // every lane recompute.
    constexpr size_t end = first + count;
    for (size_t v = first; v < end; ++v)
        cachedOctaves[v] = FastMath::select (update[v] != 0, octaves[v], cachedOctaves[v]);

    if (! steep)
    {
        for (size_t v = first; v < end; ++v)
        {
            const bool on = update[v] != 0;
            g[v] = FastMath::select (on, c.t[v - first], g[v]);
            svfH[v] = FastMath::select (on, c.svfH[v - first], svfH[v]);
            svfFeedback[v] = FastMath::select (on, c.svfFeedback[v - first], svfFeedback[v]);
        }
        return;
    }

    for (size_t v = first; v < end; ++v)
    {
        const bool on = update[v] != 0;
        ladderG[v] = FastMath::select (on, c.ladderG[v - first], ladderG[v]);
        ladderG2[v] = FastMath::select (on, c.ladderG2[v - first], ladderG2[v]);
        ladderG3[v] = FastMath::select (on, c.ladderG3[v - first], ladderG3[v]);
        ladderOneMinusG[v] = FastMath::select (on, c.ladderOneMinusG[v - first], ladderOneMinusG[v]);
        ladderNormalise[v] = FastMath::select (on, c.ladderNormalise[v - first], ladderNormalise[v]);
    }
}
