#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Reading a whole file that must be small: every file the system reads (presets, the editor's
    settings, scales, keyboard mappings, SysEx banks) comes through here. */
namespace BoundedFile
{
/** The largest file the system reads as a whole: a preset, the editor's settings, a scale, a
    keyboard mapping, a SysEx bank. */
constexpr size_t largestFileBytes = 1 << 20;

/** Why a file was not read. */
enum class Problem
{
    none,
    missing,    // nothing under that name (or a link to nothing)
    notRegular, // a folder, named pipe, device or socket
    tooLarge,   // larger than the limit before reading
    grew,       // within the limit when checked, but more bytes than that came while reading
    unreadable  // cannot be opened (permissions) or a read failed
};

struct Read
{
    Problem problem = Problem::none;
    /** The size the file had when it was opened (0 when it could not be opened). */
    juce::int64 size = 0;
    /** The whole file when problem is none; empty otherwise. */
    juce::MemoryBlock bytes;

    explicit operator bool() const noexcept { return problem == Problem::none; }
};

/** Reads the whole file if it is a regular file of at most maximumBytes. It is opened without
    blocking, so a named pipe or device under the name is refused at once instead of waiting for
    a writer; its size is checked before anything is read, and a file that grows meanwhile is
    still read only up to one byte past the limit. Any thread but the audio thread. */
Read read (const juce::File& file, size_t maximumBytes);
} // namespace BoundedFile
