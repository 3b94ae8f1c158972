#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Replacing a file so that it holds either its old bytes or all of the new ones, never a part. */
namespace AtomicFile
{
/** Writes the bytes to a short hidden temporary file in the target's folder, checks that every
    byte was written, syncs it to the disk, checks its size, and only then renames it over the
    target (a symbolic link at the target is replaced, not followed). On any failure the target
    is left as it was, the temporary file is removed, and the result carries a short text saying
    what failed. An existing target's permissions are kept. Any thread; blocks on the disk. */
juce::Result write (const juce::File& target, const void* data, size_t numBytes);

/** Like write, but only creates: the finished file takes the target's name only when nothing
    has that name yet, checked and placed in one step, so a file another writer puts there
    meanwhile is never replaced. When something is there the result fails and alreadyExists (if
    given) is set; nothing is written then. */
juce::Result create (const juce::File& target, const void* data, size_t numBytes, bool* alreadyExists = nullptr);
} // namespace AtomicFile
