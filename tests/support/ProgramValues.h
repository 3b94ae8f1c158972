#pragma once

// What loading a program must give, worked out from the parameter descriptions and the factory
// bank alone: program 0 is every default, program n the bank's entry n on top of them, each
// value limited to its parameter's range. Header-only, for the host tests' own JUCE build too.

#include "parameters/ParameterDescription.h"
#include "presets/FactoryBank.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <map>

namespace ProgramValues
{
inline std::map<juce::String, float> expectedFor (int program)
{
    std::map<juce::String, float> values;
    for (const auto& description : ParameterSet::all())
        values[description.id] = description.defaultValue;

    if (program > 0)
        for (int i = 0; i < ParameterSet::numParameters; ++i)
            values[ParameterSet::idOf (static_cast<ParamId> (i))] =
                getFactoryBank().at ((size_t) program - 1).values.get (static_cast<ParamId> (i));

    for (const auto& description : ParameterSet::all())
        values[description.id] = description.range.getRange().clipValue (values[description.id]);
    return values;
}

/** The program's name as a host lists it: "Init", then the bank's names ("Keys/Tine Piano"). */
inline juce::String nameOf (int program)
{
    return program == 0 ? juce::String ("Init") : getFactoryBank().at ((size_t) program - 1).name;
}

/** The preset the program loads, named as the preset bar shows it once loaded. */
inline juce::String presetNameOf (int program)
{
    return program == 0 ? juce::String ("Init") : "Factory/" + nameOf (program);
}

/** Every parameter's "PARAM" child of a saved state holds the program's value. */
inline void expectStateHolds (const juce::XmlElement& state, int program)
{
    int checked = 0;
    for (const auto& [id, expected] : expectedFor (program))
    {
        const auto* child = state.getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr) << id;
        EXPECT_NEAR (child->getDoubleAttribute ("value"), expected,
                     1.0e-4 * juce::jmax (1.0f, std::abs (expected)))
            << id << " of program " << program;
        ++checked;
    }
    EXPECT_EQ (checked, ParameterSet::numParameters);
}
} // namespace ProgramValues
