/*
 * Decides containment on paths the file system has resolved, compared as text, while the climb to
 * an existing ancestor uses lstat so that a dangling link counts as existing.
 */
#include "files/PathInside.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace PathInside
{
juce::String canonicalPath (const juce::File& file)
{
    char resolved[PATH_MAX];
    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};
    return juce::String::fromUTF8 (resolved);
}

bool isSameOrInside (const juce::String& path, const juce::String& folder)
{
    // The added slash keeps /a/bc from counting as inside /a/b.
    return path.isNotEmpty() && folder.isNotEmpty() && (path == folder || path.startsWith (folder + "/"));
}

juce::File deepestExisting (const juce::File& file, const juce::File& root)
{
    auto existing = file;
    struct stat info
    {
    };
    while (::lstat (existing.getFullPathName().toRawUTF8(), &info) != 0 && existing != root)
        existing = existing.getParentDirectory();
    return existing;
}
} // namespace PathInside
