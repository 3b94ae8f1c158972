#include "presets/AtomicFile.h"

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
juce::Result failure (const char* what, int error)
{
    return juce::Result::fail (juce::String (what) + ": " + juce::String (std::strerror (error)));
}

/** Closes the descriptor and removes the temporary file unless the write got to the rename. */
struct TemporaryFile
{
    ~TemporaryFile()
    {
        if (fd >= 0)
            ::close (fd);
        if (! path.empty())
            ::unlink (path.c_str());
    }

    int fd = -1;
    std::string path;
};

// A stream's flush does not report a short write, so every write is checked here, in a loop
// that also takes the partial writes a nearly full disk gives.
bool writeAll (int fd, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        numBytes -= (size_t) written;
    }
    return true;
}

enum class Placing
{
    replace,  // rename over whatever is at the target
    mustBeNew // only when nothing is there; an existing target is never touched
};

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

juce::Result writeFile (const juce::File& target, const void* data, size_t numBytes, Placing placing,
                        bool* alreadyExists)
{
    if (alreadyExists != nullptr)
        *alreadyExists = false;
    if (data == nullptr && numBytes > 0)
        return juce::Result::fail ("nothing to write");

    const auto targetPath = target.getFullPathName().toStdString();
    const auto folderPath = target.getParentDirectory().getFullPathName().toStdString();

    struct stat existing {};
    const bool keepMode = placing == Placing::replace && ::stat (targetPath.c_str(), &existing) == 0
                          && S_ISREG (existing.st_mode);

    // Short, so any name that fits the folder also leaves room for it; hidden and with another
    // extension, so a file left by a crash is never taken for the real one.
    TemporaryFile temporary;
    juce::Random random;
    for (int attempt = 0; attempt < 16 && temporary.fd < 0; ++attempt)
    {
        const auto path = folderPath + "/." + juce::String::toHexString (random.nextInt()).toStdString() + ".tmp";
        temporary.fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (temporary.fd >= 0)
            temporary.path = path;
        else if (errno != EEXIST)
            return failure ("cannot create a file in the folder", errno);
    }
    if (temporary.fd < 0)
        return failure ("cannot create a file in the folder", EEXIST);

    if (keepMode && ::fchmod (temporary.fd, existing.st_mode & 07777) != 0)
        return failure ("cannot set the file's permissions", errno);

    if (! writeAll (temporary.fd, static_cast<const char*> (data), numBytes))
        return failure ("cannot write the file", errno);

    if (::fsync (temporary.fd) != 0)
        return failure ("cannot write the file to the disk", errno);

    struct stat written {};
    if (::fstat (temporary.fd, &written) != 0)
        return failure ("cannot check the written file", errno);
    if (! S_ISREG (written.st_mode) || written.st_size != (off_t) numBytes)
        return juce::Result::fail ("the written file has " + juce::String ((juce::int64) written.st_size)
                                   + " bytes instead of " + juce::String ((juce::uint64) numBytes));

    const auto fd = temporary.fd;
    temporary.fd = -1;
    if (::close (fd) != 0)
        return failure ("cannot write the file", errno);

    if (placing == Placing::mustBeNew)
    {
        if (! placeAsNew (temporary.path, targetPath))
        {
            const auto error = errno;
            if (error == EEXIST && alreadyExists != nullptr)
                *alreadyExists = true;
            return failure (error == EEXIST ? "the file exists already" : "cannot create the file", error);
        }
    }
    else if (::rename (temporary.path.c_str(), targetPath.c_str()) != 0)
    {
        return failure ("cannot replace the file", errno);
    }
    temporary.path.clear();

    // The rename is the point of no return; syncing the folder only makes the new name durable
    // sooner, so a folder that cannot be synced does not undo a completed replacement.
    if (const auto folder = ::open (folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0)
    {
        [[maybe_unused]] const auto synced = ::fsync (folder);
        ::close (folder);
    }

    return juce::Result::ok();
}
} // namespace

juce::Result write (const juce::File& target, const void* data, size_t numBytes)
{
    return writeFile (target, data, numBytes, Placing::replace, nullptr);
}

juce::Result create (const juce::File& target, const void* data, size_t numBytes, bool* alreadyExists)
{
    return writeFile (target, data, numBytes, Placing::mustBeNew, alreadyExists);
}
} // namespace AtomicFile
