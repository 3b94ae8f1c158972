#pragma once

#include "parameters/ParameterChoices.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

/** Every parameter of the instrument, in host order. The operator parameters sit in four blocks
    of OperatorField::count, operator 1 first; operatorParam names one of them. */
enum class ParamId : int
{
    algorithm,
    feedback,
    transpose,
    tune,

    firstOperator,

    brightness = firstOperator + 4 * 13,
    velBright,
    wheelBright,
    tone,

    lfoWave,
    lfoRate,
    lfoSync,
    lfoDivision,
    lfoDelay,
    lfoPitch,
    lfoAmp,

    voiceMode,
    legato,
    glide,
    spread,
    bendRange,
    wheelVibrato,

    arpOn,
    arpMode,
    arpOctaves,
    arpRate,
    arpGate,
    arpHold,

    chorus,
    delaySync,
    delayDivision,
    delayTime,
    delayFeedback,
    delayTone,
    delayPingPong,
    delayMix,
    reverbSize,
    reverbDamping,
    reverbMix,
    output,

    filterCutoff,
    filterReso,
    filterSlope,
    filterEnv,
    filterKey,
    filterLfo,
    filterWheel,
    filterAttack,
    filterDecay,
    filterSustain,
    filterRelease,

    modWheel,
    pitchBend,

    count
};

/** The parameters each operator has, in their order within the operator's block. */
enum class OperatorField : int
{
    wave,
    ratio,
    fine,
    detune,
    level,
    velocity,
    attack,
    decay,
    sustain,
    release,
    rateScale,
    levelScale,
    am,
    count
};

namespace ParameterSet
{
constexpr int numParameters = static_cast<int> (ParamId::count);
constexpr int numOperators = 4;
constexpr int fieldsPerOperator = static_cast<int> (OperatorField::count);

/** The version hint every parameter ID carries for the host. */
constexpr int versionHint = 1;

static_assert (numParameters == 104);
static_assert (static_cast<int> (ParamId::brightness) ==
               static_cast<int> (ParamId::firstOperator) + numOperators * fieldsPerOperator);

/** A field of an operator; operatorIndex counts from 0 (operator 1) to 3 (operator 4). */
constexpr ParamId operatorParam (int operatorIndex, OperatorField field) noexcept
{
    return static_cast<ParamId> (static_cast<int> (ParamId::firstOperator) +
                                 operatorIndex * fieldsPerOperator + static_cast<int> (field));
}

constexpr int indexOf (ParamId id) noexcept { return static_cast<int> (id); }

/** The on-screen mod wheel and pitch bend: played, not part of the sound being edited. */
constexpr bool isPerformanceControl (ParamId id) noexcept
{
    return id == ParamId::modWheel || id == ParamId::pitchBend;
}
} // namespace ParameterSet

/** How one parameter looks to the host: ID, name, range, default and value texts. */
struct ParameterDescription
{
    enum class Kind
    {
        number,
        choice,
        toggle
    };

    juce::String id;
    juce::String name;
    Kind kind = Kind::number;
    /** In the parameter's own unit; a choice's range is its index, a toggle's 0 or 1. */
    juce::NormalisableRange<float> range;
    float defaultValue = 0.0f;
    /** The option texts of a choice, empty otherwise. */
    juce::StringArray choices;
    /** The value text of a number; choices and toggles show their own texts. */
    juce::String (*valueText) (float) = nullptr;
};

namespace ParameterSet
{
/** All parameters in host order, built once on first use (thread-safe). */
const std::array<ParameterDescription, numParameters>& all();

inline const ParameterDescription& describe (ParamId id) { return all()[(size_t) indexOf (id)]; }

inline const juce::String& idOf (ParamId id) { return describe (id).id; }
} // namespace ParameterSet

/** One value for every parameter, in each parameter's own unit (a choice as its index, a toggle as
    0 or 1): what the engine and the master chain are given for a block. Starts at the defaults. */
class ParameterValues
{
public:
    ParameterValues();

    float get (ParamId id) const noexcept { return values[(size_t) ParameterSet::indexOf (id)]; }

    /** Stores the value as a host parameter would hold it after being set to it: limited to the
        range, snapped to its step and passed through the normalised value once. */
    void set (ParamId id, float value);

    /** Stores the value as it is: one read from a live parameter, or one stored as written. */
    void assign (ParamId id, float value) noexcept { values[(size_t) ParameterSet::indexOf (id)] = value; }

    bool isOn (ParamId id) const noexcept { return get (id) >= 0.5f; }

    /** The nearest whole number, for choices and stepped numbers. */
    int index (ParamId id) const noexcept { return (int) std::lround (get (id)); }

    template <typename Choice> Choice choice (ParamId id) const noexcept
    {
        return choiceAt<Choice> (index (id));
    }

    float get (int operatorIndex, OperatorField field) const noexcept
    {
        return get (ParameterSet::operatorParam (operatorIndex, field));
    }

private:
    std::array<float, ParameterSet::numParameters> values{};
};
