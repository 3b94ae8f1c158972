#include "files/BoundedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BoundedFile
{
namespace
{
/** Closes the descriptor on every way out. */
struct Descriptor
{
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }

    int fd = -1;
};
} // namespace

Read read (const juce::File& file, size_t maximumBytes)
{
    Read result;
    const auto fail = [&result] (Problem problem)
    {
        result.problem = problem;
        result.bytes.reset();
        return std::move (result);
    };

    Descriptor descriptor;
    do
        descriptor.fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (descriptor.fd < 0 && errno == EINTR);
    if (descriptor.fd < 0)
        return fail (errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? Problem::missing
                                                                           : Problem::unreadable);

    struct stat info
    {
    };
    if (::fstat (descriptor.fd, &info) != 0)
        return fail (Problem::unreadable);
    if (! S_ISREG (info.st_mode))
        return fail (Problem::notRegular);
    result.size = (juce::int64) info.st_size;
    if (info.st_size < 0 || (juce::uint64) info.st_size > maximumBytes)
        return fail (Problem::tooLarge);

    // Read until the end, but never more than one byte past the limit, so that a file that grew
    // since its size was taken is caught; one that shrank is read as it is now.
    result.bytes.setSize (juce::jmin ((size_t) info.st_size, maximumBytes) + 1);
    size_t done = 0;
    for (;;)
    {
        if (done == result.bytes.getSize())
        {
            if (done > maximumBytes)
                break;
            result.bytes.setSize (juce::jmin (2 * done, maximumBytes + 1));
        }
        auto* bytes = static_cast<char*> (result.bytes.getData());
        const auto got = ::read (descriptor.fd, bytes + done, result.bytes.getSize() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail (Problem::unreadable);
        if (got == 0)
            break;
        done += (size_t) got;
    }
    if (done > maximumBytes)
        return fail (Problem::grew);

    result.bytes.setSize (done);
    return result;
}
} // namespace BoundedFile
