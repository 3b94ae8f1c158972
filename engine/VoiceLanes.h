#pragma once

#include "engine/Envelope.h"
#include "engine/Lanes.h"
#include "engine/VoiceParams.h"

#include <array>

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

    std::array<OperatorLanes, numOperators> operators{};
    alignas (64) Lanes<float> feedback0{}; // operator 4's output on the previous sample
    alignas (64) Lanes<float> feedback1{}; // and the one before

    alignas (64) Lanes<float> pitch{};
    alignas (64) Lanes<float> note{};
    alignas (64) Lanes<float> pitchExponent{}; // the exponent the increments were computed for
    alignas (64) Lanes<float> tunedPitch{};    // the tuning's pitch for the note position tunedFrom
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
