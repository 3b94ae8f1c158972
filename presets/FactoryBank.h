#pragma once

#include "parameters/ParameterDescription.h"

#include <juce_core/juce_core.h>

#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

/** One operator of a factory preset. Each field becomes the operator's parameter of that field. */
struct OperatorSpec
{
    // clang-format off
    float ratio = 1.0f;
    float fine = 0.0f;
    float detune = 0.0f;
    float level = 0.0f;     // 0..99
    float velocity = 0.4f;
    float attack = 0.001f;  // seconds
    float decay = 2.0f;     // seconds
    float sustain = 0.6f;
    float release = 0.3f;   // seconds
    float rateScale = 0.2f;
    float levelScale = 0.0f;
    OperatorWave wave = OperatorWave::sine;
    bool am = false;

    /** Ratio 1, level 0, decay 2 s, sustain 0.6, release 0.3 s and the record defaults. */
    constexpr OperatorSpec() = default;

    /** The five values every bank cell gives; the other fields keep the record defaults. */
    constexpr OperatorSpec (float ratioIn, float levelIn, float decaySeconds, float sustainIn,
                            float releaseSeconds)
        : ratio (ratioIn), level (levelIn), decay (decaySeconds), sustain (sustainIn),
          release (releaseSeconds)
    {
    }

    constexpr OperatorSpec withFine (float v) const { auto s = *this; s.fine = v; return s; }
    constexpr OperatorSpec withDetune (float v) const { auto s = *this; s.detune = v; return s; }
    constexpr OperatorSpec withVelocity (float v) const { auto s = *this; s.velocity = v; return s; }
    constexpr OperatorSpec withAttack (float seconds) const { auto s = *this; s.attack = seconds; return s; }
    constexpr OperatorSpec withRateScale (float v) const { auto s = *this; s.rateScale = v; return s; }
    constexpr OperatorSpec withLevelScale (float v) const { auto s = *this; s.levelScale = v; return s; }
    constexpr OperatorSpec withWave (OperatorWave w) const { auto s = *this; s.wave = w; return s; }
    constexpr OperatorSpec withAm (bool on) const { auto s = *this; s.am = on; return s; }
    // clang-format on
};

/** One factory preset: "Category/Name" and parameter values on top of the default state, in
    each parameter's own units (choices as index, switches as 0 or 1), stored as written. */
struct FactoryPreset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
};

/** Builds a bank entry: (algorithm, algorithmNumber - 1), the 13 values of each operator in
    field order, then the extra pairs. algorithmNumber is 1..8. */
FactoryPreset makeFactoryPreset (const juce::String& name, int algorithmNumber,
                                 const std::array<OperatorSpec, 4>& operators,
                                 std::initializer_list<std::pair<ParamId, float>> extraValues);

/** The factory bank in bank order, built once per process on first use (thread-safe) and never
    changed afterwards. */
const std::vector<FactoryPreset>& getFactoryBank();
