#pragma once

#include "engine/Envelope.h"

#include <array>
#include <cstddef>

/** The operator state of all sixteen voices, laid out operator by operator with one lane per voice
    slot, so that the per-sample work of one operator runs across voices in vector registers.
    Each lane of an operator holds its envelope, phase and increment and the note's gain. */
struct OperatorBank
{
    static constexpr int numLanes = 16;
    static constexpr int numOperators = 4;

    template <typename T> using Lanes = std::array<T, numLanes>;

    /** One operator of every voice: its envelopes, and its note gain, phase, increment and table
        level. */
    struct alignas (64) Operator : EnvelopeLanes
    {
        alignas (64) Lanes<float> noteGain{}; // velocity, level and level-scaling gain of the note
        alignas (64) Lanes<double> phase{};
        alignas (64) Lanes<double> increment{};
        Lanes<int> bandLevel{}; // band-limited table level for the increment
    };

    std::array<Operator, numOperators> ops{};
    alignas (64) Lanes<float> feedback0{}; // operator 4's output on the previous sample
    alignas (64) Lanes<float> feedback1{}; // and the one before

    // Per voice: the glided pitch and its note, the pitch exponent the increments were computed
    // for, the velocity part of the modulator scale, the pan gains, and 1 while every increment is
    // below one cycle per sample.
    alignas (64) Lanes<float> pitch{};
    alignas (64) Lanes<float> note{};
    alignas (64) Lanes<float> pitchExponent{};
    alignas (64) Lanes<float> velocityBrightness{};
    alignas (64) Lanes<float> leftGain{};
    alignas (64) Lanes<float> rightGain{};
    alignas (64) Lanes<int> incrementsBelowOne{};
    alignas (64) Lanes<float> activeLanes{}; // 1 while the voice is active
    unsigned activeMask = 0;                 // bit v set while voice v is active

    void setActive (int v, bool active) noexcept
    {
        activeLanes[(size_t) v] = active ? 1.0f : 0.0f;
        activeMask = active ? (activeMask | (1u << v)) : (activeMask & ~(1u << v));
    }
};
