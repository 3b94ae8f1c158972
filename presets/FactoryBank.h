#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** One factory preset: "Category/Name" and parameter values on top of the default state. */
struct FactoryPreset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
};

/** The factory bank in bank order, built once per process on first use. */
const std::vector<FactoryPreset>& getFactoryBank();
