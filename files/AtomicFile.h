#pragma once

#include "files/Result.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

/** Writing a file so that it holds either its old bytes or all of the new ones, never a part: the
    bytes go to a short hidden temporary file in the target's folder, every write, the sync to the
    disk and the close are checked, and only then does the temporary file take the target's name.
    On any failure the target is left as it was and the temporary file is removed. Any thread;
    blocks on the disk. */
namespace AtomicFile
{
enum class Placing
{
    replace,  // rename over whatever is at the target (a symbolic link there is replaced, not followed)
    mustBeNew // only when nothing has the target's name yet, checked and placed in one step
};

/** A file written piece by piece (buffered, and through a stream for a writer that owns one) and
    put in place by finish(). Writes may go back and rewrite earlier bytes (a header, say). */
class Writer
{
public:
    /** Creates the temporary file; with Placing::replace an existing target's permissions are
        given to it. A failure here shows in failed() and in finish(). */
    explicit Writer (const juce::File& target, Placing placing = Placing::replace);

    /** Removes the temporary file unless finish() placed it. */
    ~Writer();

    bool failed() const noexcept { return error.isNotEmpty(); }

    /** The first failure as the system words it ("No space left on device"); empty when none. */
    const juce::String& getCause() const noexcept { return cause; }

    /** True once finish() has every byte on the disk, whether or not the target's name then
        went to the file; tells a failed write from a failed placing. */
    bool isWritten() const noexcept { return written; }

    bool write (const void* data, size_t numBytes);

    /** A stream into this file; the writer must outlive it. */
    std::unique_ptr<juce::OutputStream> createStream();

    /** Writes out the buffer, syncs the file to the disk, checks that it holds every byte written,
        closes it and gives it the target's name. The result says what failed, in words such as
        "cannot write the file: No space left on device". With Placing::mustBeNew and something at
        the target, the result fails and alreadyExists (if given) is set. */
    Result<> finish (bool* alreadyExists = nullptr);

private:
    class Stream;

    bool fail (const char* what, int systemError);
    bool setPosition (juce::int64 newPosition);
    bool flushBuffer();
    bool writeAt (const void* data, size_t numBytes, juce::int64 offset);

    static constexpr size_t bufferSize = 1 << 16;

    Placing placing;
    std::string targetPath, folderPath, temporaryPath;
    int fd = -1;
    juce::int64 position = 0; // where the next byte goes
    juce::int64 fileEnd = 0;  // one past the furthest byte written
    juce::int64 bufferStart = 0;
    size_t bufferedBytes = 0;
    std::vector<char> buffer;
    juce::String error, cause;
    bool written = false, finished = false;

    JUCE_DECLARE_NON_COPYABLE (Writer)
};

/** Replaces the target with the bytes (Placing::replace). */
Result<> write (const juce::File& target, const void* data, size_t numBytes);

/** Like write, but only creates: the finished file takes the target's name only when nothing
    has that name yet, so a file another writer puts there meanwhile is never replaced. When
    something is there the result fails and alreadyExists (if given) is set. */
Result<> create (const juce::File& target, const void* data, size_t numBytes, bool* alreadyExists = nullptr);
} // namespace AtomicFile
