#pragma once

#include "engine/Envelope.h"
#include "engine/FastMath.h"
#include "engine/Lanes.h"
#include "engine/VoiceParams.h"
#include "engine/WaveTables.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

/** One operator in every voice slot, a lane per slot: its envelopes, the note's gain, the phase
    and its increment in cycles, and the band-limited table level for that increment. */
struct OperatorLanes
{
    EnvelopeLanes envelope;
    alignas (64) Lanes<float> noteGain{}; // velocity, level and level-scaling gain of the note
    alignas (64) Lanes<double> phase{};
    alignas (64) Lanes<double> increment{};
    Lanes<int> bandLevel{};
    // Two increments whose table level is bandLevel, or an empty pair (low above high): the level
    // only rises with the increment, so every increment between them has that level too.
    alignas (64) Lanes<double> levelLow{};
    alignas (64) Lanes<double> levelHigh{};
    Lanes<float> frequencyFactor{}; // ratio with detune: the increment is f_voice × this / rate

    /** Empties lane v's pair of increments of its table level. */
    void forgetLevelIncrements (int v) noexcept
    {
        levelLow[(size_t) v] = INFINITY;
        levelHigh[(size_t) v] = -INFINITY;
    }
};

/** Everything the voice loop reads and writes per voice slot, a lane per slot: the four
    operators, operator 4's feedback history, the glided pitch and its note, the pan gains, the
    velocity part of the modulator scale, and which lanes are active. Audio thread only. */
struct VoiceLanes
{
    static constexpr int numOperators = 4;

    VoiceLanes() noexcept;

    /** Sets the rate in Hz the increments are computed for. */
    void setSampleRate (double sampleRate) noexcept { inverseSampleRate = 1.0 / sampleRate; }

    bool isActive (int v) const noexcept { return (activeMask & (1u << v)) != 0; }
    void setActive (int v, bool active) noexcept
    {
        activeLanes[(size_t) v] = active ? 1.0f : 0.0f;
        activeMask = active ? (activeMask | (1u << v)) : (activeMask & ~(1u << v));
    }

    /** Makes lane v recompute its increments and table levels on its next sample. */
    void invalidateIncrements (int v) noexcept
    {
        pitchExponent[(size_t) v] = invalidExponent;
        for (auto& op : operators)
            op.forgetLevelIncrements (v);
    }

    /** Makes every lane look its tuned pitch up again (the tuning changed). */
    void invalidateTunedPitches() noexcept { tunedFrom.fill (invalidPitch); }

    /** Lane v's operator increments and table levels for a pitch exponent, (pitch − 69) / 12 with
        every offset. */
    void refreshIncrements (int v, float exponent, const VoiceParams& params) noexcept;

    /** refreshIncrements for each of the first n lanes where refresh[v] ≠ 0, for all of them at
        once, in lane loops that vectorise, with 2^exponent from one exponential per sample for
        all lanes while their pitches stay. lanePitch[v] is a lane's own pitch in semitones (its
        note position, tuned, with the note's bend) and commonSemitones what every lane adds
        (transpose, fine tune, bend, vibrato), so that exponent[v] is (lanePitch[v] − 69 +
        commonSemitones) / 12 but for the float roundings of those sums. A lane keeps
        2^((lanePitch − 69) / 12) until its lanePitch changes; times the common
        2^(commonSemitones / 12) that is 2^exponent but for those roundings, and a second-order
        series of 2^r in the small remainder r supplies them. All in double, rounded once to float:
        the float nearest 2^exponent, as std::exp2 gives it but in rare cases. The rest as
        refreshIncrements computes it. LaneOps: the lane type of the calling kernel
        (engine/LaneOps.h), so that each kernel has a copy of its own. */
    template <typename LaneOps, size_t n>
    void refreshIncrementsWhere (const Lanes<float>& exponent, const Lanes<float>& lanePitch,
                                 float commonSemitones, const Lanes<int>& refresh,
                                 const VoiceParams& params) noexcept;

    /** WaveTables::levelForIncrement by the binary exponent of 0.45 / increment, without a loop
        or branch: the limits it compares with are the powers of two 2^(numLevels − 1) down to 2.
        In 64 bits throughout, so that a loop over lanes of doubles vectorises. */
    static std::int64_t levelForIncrementByExponent (double increment) noexcept
    {
        const double harmonicsThatFit = 0.45 / (increment > 0.00001 ? increment : 0.00001);
        std::uint64_t bits;
        std::memcpy (&bits, &harmonicsThatFit, sizeof bits);
        // floor (log2 h) for a normal h ≥ 0; a subnormal or zero h gives −1023, below every limit.
        const auto octave = (std::int64_t) ((bits >> 52) & 0x7ff) - 1023;
        constexpr std::int64_t top = WaveTables::numLevels - 1;
        const std::int64_t level = top - octave;
        const std::int64_t atLeastZero = level > 0 ? level : 0;
        return atLeastZero < top ? atLeastZero : top;
    }

    std::array<OperatorLanes, numOperators> operators{};
    alignas (64) Lanes<float> feedback0{}; // operator 4's output on the previous sample
    alignas (64) Lanes<float> feedback1{}; // and the one before

    alignas (64) Lanes<float> pitch{};
    alignas (64) Lanes<float> note{};
    alignas (64) Lanes<float> pitchExponent{}; // the exponent the increments were computed for
    // 2^((basePitch − 69) / 12) and its exponent for each lane's own pitch basePitch, in
    // semitones (see refreshIncrementsWhere).
    alignas (64) Lanes<double> baseExponential{};
    alignas (64) Lanes<double> baseExponent{};
    alignas (64) Lanes<float> basePitch{};
    alignas (64) Lanes<float> tunedPitch{}; // the tuning's pitch for the note position tunedFrom
    alignas (64) Lanes<float> tunedFrom{};
    alignas (64) Lanes<float> velocityBrightness{};
    // The note's own expression: its bend in semitones (after the tuning), the gain its pressure
    // gives the modulators and the octaves its timbre moves the filter cutoff; 0, 1 and 0 leave
    // the note as it is.
    alignas (64) Lanes<float> noteBend{};
    alignas (64) Lanes<float> pressureGain{};
    alignas (64) Lanes<float> cutoffOffset{};
    alignas (64) Lanes<float> leftGain{};
    alignas (64) Lanes<float> rightGain{};
    alignas (64) Lanes<int> incrementsBelowOne{}; // 1 while every increment is below one cycle per sample
    alignas (64) Lanes<float> activeLanes{};      // 1 while the voice is active
    unsigned activeMask = 0;                      // bit v set while voice v is active

    // Every lane's increments below one cycle per sample, as of the last refresh.
    bool allIncrementsBelowOne = true;
    double inverseSampleRate = 1.0 / 48000.0;

private:
    // A pitch exponent and a note position no voice reaches.
    static constexpr float invalidExponent = -1.0e30f;
    static constexpr float invalidPitch = -1.0e30f;
};

static_assert (laneCount <= 32, "the active lanes are the bits of an unsigned mask");

template <typename LaneOps, size_t n>
void VoiceLanes::refreshIncrementsWhere (const Lanes<float>& exponent, const Lanes<float>& lanePitch,
                                         float commonSemitones, const Lanes<int>& refresh,
                                         const VoiceParams& params) noexcept
{
    static_assert (n <= (size_t) laneCount);
    // A lane's own exponential only where its pitch moved (a new note, a glide, its bend, a new
    // tuning); compared by bits, so that the invalid start value and a NaN always recompute.
    alignas (64) Lanes<int> moved;
    for (size_t v = 0; v < n; ++v)
    {
        std::uint32_t now, before;
        std::memcpy (&now, &lanePitch[v], sizeof now);
        std::memcpy (&before, &basePitch[v], sizeof before);
        moved[v] = -(int) (now != before) & -(int) (refresh[v] != 0);
    }
    if (LaneOps::template any<0, n> (moved))
        for (size_t v = 0; v < n; ++v)
            if (moved[v] != 0)
            {
                basePitch[v] = lanePitch[v];
                baseExponent[v] = ((double) lanePitch[v] - 69.0) / 12.0;
                baseExponential[v] = std::exp2 (baseExponent[v]);
            }

    // Where every lane refreshes (every voice sounding under vibrato), the same values without
    // the choices of the lanes to keep.
    alignas (64) Lanes<int> kept;
    for (size_t v = 0; v < n; ++v)
        kept[v] = -(int) (refresh[v] == 0);
    const auto refreshLanes = [&] (auto allLanes)
    {
        constexpr bool all = decltype (allLanes)::value;
        // 2^x = 2^base · 2^common · 2^r with r = x − base − common, of the order of the float
        // roundings in x (a few millionths): 1 + r ln 2 + (r ln 2)² / 2 leaves out below 1e-17 there.
        // Every lane computes; only those to refresh keep the result.
        constexpr double ln2 = 0.6931471805599453;
        const double commonExponent = (double) commonSemitones / 12.0;
        const double common = std::exp2 (commonExponent);
        alignas (64) Lanes<float> voiceFrequency;
        for (size_t v = 0; v < n; ++v)
        {
            const double r = ((double) exponent[v] - baseExponent[v] - commonExponent) * ln2;
            const double correction = 1.0 + r * (1.0 + r * 0.5);
            voiceFrequency[v] = 440.0f * (float) (baseExponential[v] * common * correction);
            pitchExponent[v] = (all || refresh[v] != 0) ? exponent[v] : pitchExponent[v];
        }

        // The lane loops are outermost (none inside a loop over the operators), so that each
        // vectorises as a loop.
        const double rateInverse = inverseSampleRate;
        auto& op0 = operators[0];
        auto& op1 = operators[1];
        auto& op2 = operators[2];
        auto& op3 = operators[3];
        alignas (64) Lanes<double> belowOne;
        for (size_t v = 0; v < n; ++v)
        {
            const bool refreshing = (all || refresh[v] != 0);
            const float f = voiceFrequency[v];
            const double computed0 = (double) (f * op0.frequencyFactor[v]) * rateInverse;
            const double computed1 = (double) (f * op1.frequencyFactor[v]) * rateInverse;
            const double computed2 = (double) (f * op2.frequencyFactor[v]) * rateInverse;
            const double computed3 = (double) (f * op3.frequencyFactor[v]) * rateInverse;
            op0.increment[v] = refreshing ? computed0 : op0.increment[v];
            op1.increment[v] = refreshing ? computed1 : op1.increment[v];
            op2.increment[v] = refreshing ? computed2 : op2.increment[v];
            op3.increment[v] = refreshing ? computed3 : op3.increment[v];
            belowOne[v] =
                ((computed0 < 1.0) & (computed1 < 1.0) & (computed2 < 1.0) & (computed3 < 1.0)) ? 1.0 : 0.0;
        }
        for (size_t v = 0; v < n; ++v)
            incrementsBelowOne[v] =
                (all || refresh[v] != 0) ? (int) (belowOne[v] != 0.0) : incrementsBelowOne[v];

        // Under vibrato an increment swings within a range that mostly keeps its level: a lane's
        // level is computed only where its increment lies outside the pair known to have its level,
        // and the pair widens to take in each increment found to have it (a NaN never lies inside).
        const auto bandLevels = [&refresh] (OperatorLanes& op)
        {
            alignas (64) Lanes<int> outside;
            for (size_t v = 0; v < n; ++v)
            {
                const double x = op.increment[v];
                outside[v] = -(int) ((all || refresh[v] != 0)) &
                             -(int) ! ((x >= op.levelLow[v]) & (x <= op.levelHigh[v]));
            }
            if (! LaneOps::template any<0, n> (outside))
                return;
            alignas (64) Lanes<std::int64_t> level;
            for (size_t v = 0; v < n; ++v)
                level[v] = levelForIncrementByExponent (op.increment[v]);
            for (size_t v = 0; v < n; ++v)
            {
                const double x = op.increment[v];
                const bool same = (int) level[v] == op.bandLevel[v];
                const bool changing = outside[v] != 0;
                const double low = same ? (x < op.levelLow[v] ? x : op.levelLow[v]) : x;
                const double high = same ? (x > op.levelHigh[v] ? x : op.levelHigh[v]) : x;
                op.levelLow[v] = changing ? low : op.levelLow[v];
                op.levelHigh[v] = changing ? high : op.levelHigh[v];
                op.bandLevel[v] = changing ? (int) level[v] : op.bandLevel[v];
            }
        };
        if (isBandLimited (params.operators[0].wave))
            bandLevels (op0);
        if (isBandLimited (params.operators[1].wave))
            bandLevels (op1);
        if (isBandLimited (params.operators[2].wave))
            bandLevels (op2);
        if (isBandLimited (params.operators[3].wave))
            bandLevels (op3);
    };
    if (LaneOps::template any<0, n> (kept))
        refreshLanes (std::false_type{});
    else
        refreshLanes (std::true_type{});
}
