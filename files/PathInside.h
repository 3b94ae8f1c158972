#pragma once

#include <juce_core/juce_core.h>

/** Whether a path really lies inside a folder, every link on the way followed: the one rule the
    preset manager and the SysEx import apply before reading, replacing or removing anything
    under the preset folder. */
namespace PathInside
{
/** The path with every link and "." or ".." resolved; empty when it does not exist. */
juce::String canonicalPath (const juce::File& file);

/** True when the canonical path is the canonical folder or lies below it; false when either is
    empty (a path that does not exist is inside nothing). */
bool isSameOrInside (const juce::String& path, const juce::String& folder);

/** The deepest part of the path that exists (a link to nothing counts as existing), going up
    no further than root: what must lie inside the root before a missing folder is created. */
juce::File deepestExisting (const juce::File& file, const juce::File& root);
} // namespace PathInside
