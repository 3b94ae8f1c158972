#pragma once

#include <juce_core/juce_core.h>

/** The one order in which preset and folder names are listed: without regard to case, character
    by character after upper-casing, except that a run of digits counts as the number it spells
    ("INIT VOICE 2" before "INIT VOICE 10"; "007" and "7" are the same number, the one with fewer
    leading zeros first). Names that differ only in case are told apart by their exact
    characters, so the order never depends on the order found. */
namespace NameOrder
{
/** Negative when a comes first, positive when b does, 0 only for the same text. */
int compare (const juce::String& a, const juce::String& b);

/** Sorts the names in this order. */
void sort (juce::StringArray& names);
} // namespace NameOrder
