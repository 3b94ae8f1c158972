/*
 * Carries the MPE settings between a saved tree, plain structs and a set of atomics shared by
 * threads. Reading a tree replaces or limits bad values, while the shared object stores what it is
 * given.
 */
#include "presets/MpeState.h"

#include <cmath>

namespace MpeState
{
namespace
{
// Checks the text first because getFloatValue turns unreadable text into 0, which would pass for a
// real setting. With a maximum of 96, "200" gives 96, "-3" gives 0 and "abc" gives the fallback.
float valueOf (const juce::ValueTree& tree, const juce::Identifier& property, float fallback, float maximum)
{
    if (! tree.hasProperty (property))
        return fallback;
    const auto text = tree.getProperty (property).toString().trim();
    if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE"))
        return fallback;
    const float value = text.getFloatValue();
    return std::isfinite (value) ? juce::jlimit (0.0f, maximum, value) : fallback;
}
} // namespace

juce::ValueTree toValueTree (const MpeSettings& settings)
{
    juce::ValueTree tree (treeType);
    tree.setProperty (lowerZoneProperty, settings.lowerMembers, nullptr);
    tree.setProperty (upperZoneProperty, settings.upperMembers, nullptr);
    tree.setProperty (memberBendRangeProperty, settings.memberBendRange, nullptr);
    tree.setProperty (pressureProperty, settings.pressureAmount, nullptr);
    tree.setProperty (timbreProperty, settings.timbreOctaves, nullptr);
    return tree;
}

MpeSettings fromValueTree (const juce::ValueTree& tree)
{
    MpeSettings settings;
    if (! tree.isValid() || ! tree.hasType (treeType))
        return settings;

    const float maximumMembers = (float) MpeSettings::maximumMembers;
    const int upper = (int) valueOf (tree, upperZoneProperty, 0.0f, maximumMembers);
    const int lower = (int) valueOf (tree, lowerZoneProperty, 0.0f, maximumMembers);
    // The order matters when zones overlap: the lower zone is configured last, onto a layout that
    // already holds the upper one.
    settings.configureZone (MpeSettings::numChannels - 1, upper);
    settings.configureZone (0, lower);
    settings.memberBendRange =
        valueOf (tree, memberBendRangeProperty, MpeSettings::defaultMemberBendRange, maximumMemberBendRange);
    settings.pressureAmount = valueOf (tree, pressureProperty, MpeSettings::defaultPressureAmount, 1.0f);
    settings.timbreOctaves =
        valueOf (tree, timbreProperty, MpeSettings::defaultTimbreOctaves, maximumTimbreOctaves);
    return settings;
}
} // namespace MpeState

// Only the two zones are sure to come from the same store; the other values are separate atomics.
MpeSettings SharedMpeSettings::load() const noexcept
{
    MpeSettings settings;
    const int both = zones.load();
    settings.lowerMembers = both & 0xff;
    settings.upperMembers = (both >> 8) & 0xff;
    settings.memberBendRange = memberBendRange.load();
    settings.pressureAmount = pressureAmount.load();
    settings.timbreOctaves = timbreOctaves.load();
    return settings;
}

void SharedMpeSettings::store (const MpeSettings& settings) noexcept
{
    pressureAmount.store (settings.pressureAmount);
    timbreOctaves.store (settings.timbreOctaves);
    // Finishes with the shared part, which also counts the change once.
    storeFromMidi (settings);
}

void SharedMpeSettings::storeFromMidi (const MpeSettings& settings) noexcept
{
    memberBendRange.store (settings.memberBendRange);
    // Lower 7 and upper 5 pack into 7 + 5 * 256 = 1287, which load splits again.
    zones.store ((settings.lowerMembers & 0xff) | ((settings.upperMembers & 0xff) << 8));
    changes.fetch_add (1, std::memory_order_relaxed);
}
