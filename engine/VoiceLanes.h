#pragma once

#include "engine/Envelope.h"
#include "engine/FastMath.h"
#include "engine/Lanes.h"
#include "engine/VoiceParams.h"
#include "engine/WaveTables.h"

#include <array>
#include <cstdint>
#include <cstring>

/** One operator in every voice slot, a lane per slot: its envelopes, the note's gain, the phase
    and its increment in cycles, and the band-limited table level for that increment. */
struct OperatorLanes
{
    EnvelopeLanes envelope;
    alignas (64) Lanes<float> noteGain{}; // velocity, level and level-scaling gain of the note
    alignas (64) Lanes<double> phase{};
    alignas (64) Lanes<double> increment{};
    Lanes<int> bandLevel{};
    Lanes<float> frequencyFactor{}; // ratio with detune: the increment is f_voice × this / rate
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

    /** Makes lane v recompute its increments on its next sample. */
    void invalidateIncrements (int v) noexcept { pitchExponent[(size_t) v] = invalidExponent; }

    /** Makes every lane look its tuned pitch up again (the tuning changed). */
    void invalidateTunedPitches() noexcept { tunedFrom.fill (invalidPitch); }

    /** Lane v's operator increments and table levels for a pitch exponent, (pitch − 69) / 12 with
        every offset. */
    void refreshIncrements (int v, float exponent, const VoiceParams& params) noexcept;

    /** refreshIncrements for each of the first n lanes where refresh[v] ≠ 0, for all of them at
        once: 2^exponent by FastMath::exp2Nearest (the library's, but in rare cases), the rest as
        refreshIncrements computes it, in lane loops that vectorise. LaneOps: the lane type of the
        calling kernel (engine/LaneOps.h), so that each kernel has a copy of its own. */
    template <typename LaneOps, size_t n>
    void refreshIncrementsWhere (const Lanes<float>& exponent, const Lanes<int>& refresh,
                                 const VoiceParams& params) noexcept;

    /** WaveTables::levelForIncrement by the binary exponent of 0.45 / increment, without a loop
        or branch: the limits it compares with are the powers of two 2^(numLevels − 1) down to 2. */
    static int levelForIncrementByExponent (double increment) noexcept
    {
        const double harmonicsThatFit = 0.45 / (increment > 0.00001 ? increment : 0.00001);
        std::uint64_t bits;
        std::memcpy (&bits, &harmonicsThatFit, sizeof bits);
        // floor (log2 h) for a normal h ≥ 0; a subnormal or zero h gives −1023, below every limit.
        const int octave = (int) ((bits >> 52) & 0x7ff) - 1023;
        const int level = (WaveTables::numLevels - 1) - octave;
        const int atLeastZero = level > 0 ? level : 0;
        return atLeastZero < WaveTables::numLevels - 1 ? atLeastZero : WaveTables::numLevels - 1;
    }

    std::array<OperatorLanes, numOperators> operators{};
    alignas (64) Lanes<float> feedback0{}; // operator 4's output on the previous sample
    alignas (64) Lanes<float> feedback1{}; // and the one before

    alignas (64) Lanes<float> pitch{};
    alignas (64) Lanes<float> note{};
    alignas (64) Lanes<float> pitchExponent{}; // the exponent the increments were computed for
    alignas (64) Lanes<float> tunedPitch{};    // the tuning's pitch for the note position tunedFrom
    alignas (64) Lanes<float> tunedFrom{};
    alignas (64) Lanes<float> velocityBrightness{};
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
void VoiceLanes::refreshIncrementsWhere (const Lanes<float>& exponent, const Lanes<int>& refresh,
                                         const VoiceParams& params) noexcept
{
    static_assert (n <= (size_t) laneCount);
    // Every lane computes; only those to refresh keep the result. Pitch exponents stay far inside
    // ±64 octaves; the bound only keeps the exponential's argument in its range.
    alignas (64) Lanes<float> voiceFrequency;
    for (size_t v = 0; v < n; ++v)
    {
        const float x = exponent[v];
        const float bounded = x > -64.0f ? (x < 64.0f ? x : 64.0f) : -64.0f;
        voiceFrequency[v] = 440.0f * FastMath::exp2Nearest (bounded);
        pitchExponent[v] = refresh[v] != 0 ? x : pitchExponent[v];
    }

    alignas (64) Lanes<int> belowOne;
    for (size_t v = 0; v < n; ++v)
        belowOne[v] = 1;
    const double rateInverse = inverseSampleRate;
    for (size_t k = 0; k < (size_t) numOperators; ++k)
    {
        auto& op = operators[k];
        alignas (64) Lanes<double> increment;
        for (size_t v = 0; v < n; ++v)
        {
            const double computed = (double) (voiceFrequency[v] * op.frequencyFactor[v]) * rateInverse;
            increment[v] = refresh[v] != 0 ? computed : op.increment[v];
            op.increment[v] = increment[v];
            belowOne[v] &= (int) (computed < 1.0);
        }
        if (isBandLimited (params.operators[k].wave))
            for (size_t v = 0; v < n; ++v)
                op.bandLevel[v] =
                    refresh[v] != 0 ? levelForIncrementByExponent (increment[v]) : op.bandLevel[v];
    }
    for (size_t v = 0; v < n; ++v)
        incrementsBelowOne[v] = refresh[v] != 0 ? belowOne[v] : incrementsBelowOne[v];
}
