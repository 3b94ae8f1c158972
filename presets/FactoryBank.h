#pragma once

#include "parameters/ParameterDescription.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

/** One operator of a factory preset as a cell of the bank's table gives it: a value for each
    operator field, in the field's parameter's own units, starting at the record defaults. */
class OperatorSpec
{
public:
    using F = OperatorField;

    /** Ratio 1, level 0, decay 2 s, sustain 0.6, release 0.3 s and the record defaults. */
    constexpr OperatorSpec()
        : OperatorSpec (1.0f, 0.0f, 2.0f, 0.6f, 0.3f)
    {
    }

    /** The five values every bank cell gives (level 0..99, times in seconds); the other fields
        keep the record defaults. */
    constexpr OperatorSpec (float ratio, float level, float decaySeconds, float sustain, float releaseSeconds)
    {
        // The record defaults.
        fields[index (F::fine)] = 0.0f;
        fields[index (F::detune)] = 0.0f;
        fields[index (F::velocity)] = 0.4f;
        fields[index (F::attack)] = 0.001f;
        fields[index (F::rateScale)] = 0.2f;
        fields[index (F::levelScale)] = 0.0f;
        fields[index (F::wave)] = (float) indexOf (OperatorWave::sine);
        fields[index (F::am)] = 0.0f;

        fields[index (F::ratio)] = ratio;
        fields[index (F::level)] = level;
        fields[index (F::decay)] = decaySeconds;
        fields[index (F::sustain)] = sustain;
        fields[index (F::release)] = releaseSeconds;
    }

    /** The same operator with one field set. */
    constexpr OperatorSpec with (F field, float value) const
    {
        auto s = *this;
        s.fields[index (field)] = value;
        return s;
    }

    // clang-format off
    constexpr OperatorSpec withFine (float v) const { return with (F::fine, v); }
    constexpr OperatorSpec withDetune (float v) const { return with (F::detune, v); }
    constexpr OperatorSpec withVelocity (float v) const { return with (F::velocity, v); }
    constexpr OperatorSpec withAttack (float seconds) const { return with (F::attack, seconds); }
    constexpr OperatorSpec withRateScale (float v) const { return with (F::rateScale, v); }
    constexpr OperatorSpec withLevelScale (float v) const { return with (F::levelScale, v); }
    constexpr OperatorSpec withWave (OperatorWave w) const { return with (F::wave, (float) indexOf (w)); }
    constexpr OperatorSpec withAm (bool on) const { return with (F::am, on ? 1.0f : 0.0f); }
    // clang-format on

    /** The field's value; the wave as its index, AM as 1 or 0. */
    constexpr float get (F field) const { return fields[index (field)]; }

private:
    static constexpr size_t index (F field) { return (size_t) static_cast<int> (field); }

    std::array<float, (size_t) F::count> fields{};
};

/** One factory preset: "Category/Name" and a value for every parameter, in each parameter's own
    units (choices as index, switches as 0 or 1). The values the entry gives are stored as written,
    a value outside its parameter's range included (it is limited when the preset loads); every
    other parameter holds its default. */
struct FactoryPreset
{
    juce::String name;
    ParameterValues values;
};

/** Builds a bank entry: the algorithm (algorithmNumber 1..8, stored as its index), the fields of
    each operator, then the extra values, each stored as written. */
FactoryPreset makeFactoryPreset (const juce::String& name, int algorithmNumber,
                                 const std::array<OperatorSpec, 4>& operators,
                                 std::initializer_list<std::pair<ParamId, float>> extraValues);

/** The factory bank in bank order, built once per process on first use (thread-safe) and never
    changed afterwards. */
const std::vector<FactoryPreset>& getFactoryBank();
