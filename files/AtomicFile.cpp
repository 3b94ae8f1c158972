#include "files/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile
{
namespace
{
/** Moves the finished temporary file to the target without replacing anything there: a rename
    that refuses an existing target where the file system offers one, else a hard link (which
    refuses it too) and the removal of the temporary name. */
bool placeAsNew (const std::string& temporaryPath, const std::string& targetPath)
{
    if (::renameat2 (AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, targetPath.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link (temporaryPath.c_str(), targetPath.c_str()) != 0)
        return false;
    ::unlink (temporaryPath.c_str());
    return true;
}
} // namespace

class Writer::Stream : public juce::OutputStream
{
public:
    explicit Stream (Writer& w)
        : writer (w)
    {
    }
    void flush() override {} // the data reaches the disk in finish()
    bool setPosition (juce::int64 newPosition) override { return writer.setPosition (newPosition); }
    juce::int64 getPosition() override { return writer.position; }
    bool write (const void* data, size_t numBytes) override { return writer.write (data, numBytes); }

private:
    Writer& writer;
};

Writer::Writer (const juce::File& target, Placing placingToUse)
    : placing (placingToUse)
    , targetPath (target.getFullPathName().toStdString())
    , folderPath (target.getParentDirectory().getFullPathName().toStdString())
{
    struct stat existing
    {
    };
    const bool keepMode = placing == Placing::replace && ::stat (targetPath.c_str(), &existing) == 0 &&
                          S_ISREG (existing.st_mode);

    // Short, so any name that fits the folder also leaves room for it; hidden and with another
    // extension, so a file left by a crash is never taken for the real one.
    juce::Random random;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        const auto path =
            folderPath + "/." + juce::String::toHexString (random.nextInt()).toStdString() + ".tmp";
        do
            fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0)
            temporaryPath = path;
        else if (errno != EEXIST)
        {
            fail ("cannot create a file in the folder", errno);
            return;
        }
    }
    if (fd < 0)
    {
        fail ("cannot create a file in the folder", EEXIST);
        return;
    }

    if (keepMode && ::fchmod (fd, existing.st_mode & 07777) != 0)
        fail ("cannot set the file's permissions", errno);
}

Writer::~Writer()
{
    if (fd >= 0)
        ::close (fd);
    if (! finished && ! temporaryPath.empty())
        ::unlink (temporaryPath.c_str());
}

std::unique_ptr<juce::OutputStream> Writer::createStream() { return std::make_unique<Stream> (*this); }

bool Writer::fail (const char* what, int systemError)
{
    if (! failed())
    {
        cause = std::strerror (systemError);
        error = juce::String (what) + ": " + cause;
    }
    return false;
}

bool Writer::write (const void* data, size_t numBytes)
{
    if (failed())
        return false;
    if (bufferedBytes + numBytes > bufferSize && ! flushBuffer())
        return false;
    if (numBytes >= bufferSize)
    {
        if (! writeAt (data, numBytes, position))
            return false;
    }
    else if (numBytes > 0)
    {
        if (buffer.empty())
            buffer.resize (bufferSize);
        if (bufferedBytes == 0)
            bufferStart = position;
        std::memcpy (buffer.data() + bufferedBytes, data, numBytes);
        bufferedBytes += numBytes;
    }
    position += (juce::int64) numBytes;
    fileEnd = std::max (fileEnd, position);
    return true;
}

bool Writer::setPosition (juce::int64 newPosition)
{
    if (! flushBuffer() || newPosition < 0)
        return false;
    position = newPosition;
    return true;
}

bool Writer::flushBuffer()
{
    const auto bytes = bufferedBytes;
    bufferedBytes = 0;
    return ! failed() && (bytes == 0 || writeAt (buffer.data(), bytes, bufferStart));
}

// A stream's flush does not report a short write, so every write is checked here, in a loop
// that also takes the partial writes a nearly full disk gives.
bool Writer::writeAt (const void* data, size_t numBytes, juce::int64 offset)
{
    auto* bytes = static_cast<const char*> (data);
    while (numBytes > 0)
    {
        const auto count = ::pwrite (fd, bytes, numBytes, (off_t) offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return fail ("cannot write the file", count == 0 ? ENOSPC : errno);
        bytes += count;
        numBytes -= (size_t) count;
        offset += count;
    }
    return true;
}

Result<> Writer::finish (bool* alreadyExists)
{
    if (alreadyExists != nullptr)
        *alreadyExists = false;

    if (flushBuffer() && ::fsync (fd) != 0)
        fail ("cannot write the file to the disk", errno);

    if (! failed())
    {
        struct stat info
        {
        };
        if (::fstat (fd, &info) != 0)
            fail ("cannot check the written file", errno);
        else if (! S_ISREG (info.st_mode) || info.st_size != (off_t) fileEnd)
            error = cause = "the written file has " + juce::String ((juce::int64) info.st_size) +
                            " bytes instead of " + juce::String (fileEnd);
    }

    if (fd >= 0)
    {
        const auto closed = ::close (fd);
        fd = -1;
        if (closed != 0)
            fail ("cannot write the file", errno);
    }
    if (failed())
        return Result<>::fail (error);
    written = true;

    if (placing == Placing::mustBeNew)
    {
        if (! placeAsNew (temporaryPath, targetPath))
        {
            const auto systemError = errno;
            if (systemError == EEXIST && alreadyExists != nullptr)
                *alreadyExists = true;
            fail (systemError == EEXIST ? "the file exists already" : "cannot create the file", systemError);
            return Result<>::fail (error);
        }
    }
    else if (::rename (temporaryPath.c_str(), targetPath.c_str()) != 0)
    {
        fail ("cannot replace the file", errno);
        return Result<>::fail (error);
    }
    finished = true;

    // The rename is the point of no return; syncing the folder only makes the new name durable
    // sooner, so a folder that cannot be synced does not undo a completed replacement.
    if (const auto folder = ::open (folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0)
    {
        [[maybe_unused]] const auto synced = ::fsync (folder);
        ::close (folder);
    }

    return Result<>::ok();
}

namespace
{
Result<> writeFile (const juce::File& target, const void* data, size_t numBytes, Placing placing,
                    bool* alreadyExists)
{
    if (alreadyExists != nullptr)
        *alreadyExists = false;
    if (data == nullptr && numBytes > 0)
        return Result<>::fail ("nothing to write");

    Writer writer (target, placing);
    writer.write (data, numBytes);
    return writer.finish (alreadyExists);
}
} // namespace

Result<> write (const juce::File& target, const void* data, size_t numBytes)
{
    return writeFile (target, data, numBytes, Placing::replace, nullptr);
}

Result<> create (const juce::File& target, const void* data, size_t numBytes, bool* alreadyExists)
{
    return writeFile (target, data, numBytes, Placing::mustBeNew, alreadyExists);
}
} // namespace AtomicFile
