#pragma once

// Temporary folders for tests: one made unique under the system's temporary folder (TMPDIR or
// /tmp), removed with everything in it when it goes, also when a test fails or a folder in it
// was made unwritable. Header-only and without GoogleTest, because the host tests link a JUCE
// build of their own and the fuzzer links no GoogleTest; the fixture base is in
// TempFolderTest.h.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace TestSupport
{
/** A fresh, empty folder of its own for as long as it lives (made in one step, so tests running
    in parallel processes never share one). exists() is false when it could not be made. */
class TempFolder
{
public:
    explicit TempFolder (const char* prefix = "orvane-test")
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile (juce::String (prefix) + "-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (pattern);
    }

    ~TempFolder()
    {
        if (folder == juce::File())
            return;
        allowRemoving (folder);
        folder.deleteRecursively (false);
    }

    bool exists() const { return folder != juce::File() && folder.isDirectory(); }
    const juce::File& getFolder() const noexcept { return folder; }
    juce::String getPath() const { return folder.getFullPathName(); }

    /** A path inside the folder ("a.scl", "sub/b.kbm"); nothing is made. */
    juce::File path (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

    /** Writes a file of exactly these bytes (an empty one for none), making the folders above it;
        false when it could not. */
    static bool writeBytes (const juce::File& file, const void* data, size_t size)
    {
        if (! file.getParentDirectory().createDirectory().wasOk())
            return false;
        if (size == 0) // replaceWithData removes the file for no bytes
            return file.deleteFile() && file.create().wasOk();
        return file.replaceWithData (data, size);
    }

    /** The file at relativePath inside the folder, written with these bytes. */
    juce::File write (const juce::String& relativePath, const void* data, size_t size) const
    {
        const auto file = path (relativePath);
        writeBytes (file, data, size);
        return file;
    }

    juce::File write (const juce::String& relativePath, const std::string& bytes) const
    {
        return write (relativePath, bytes.data(), bytes.size());
    }

    juce::File write (const juce::String& relativePath, const std::vector<juce::uint8>& bytes) const
    {
        return write (relativePath, bytes.data(), bytes.size());
    }

    /** A subfolder, made (with the folders above it) if it is not there. */
    juce::File makeFolder (const juce::String& relativePath) const
    {
        const auto made = path (relativePath);
        made.createDirectory();
        return made;
    }

private:
    // A test may have taken the permissions from a folder inside; they are given back, each
    // before what it holds is listed, so that everything can go. Links are neither followed nor
    // changed.
    static void allowRemoving (const juce::File& directory)
    {
        ::chmod (directory.getFullPathName().toRawUTF8(), 0700);
        for (const auto& child : directory.findChildFiles (juce::File::findDirectories, false, "*",
                                                           juce::File::FollowSymlinks::no))
            if (! child.isSymbolicLink())
                allowRemoving (child);
    }

    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};

/** A temporary folder that is the home folder while it lives: HOME and XDG_CONFIG_HOME point into
    it (so the user settings and the preset folder are the test's own), and their previous values
    are back when it goes. Made before any thread or processor that reads them. */
class ScopedHome : public TempFolder
{
public:
    explicit ScopedHome (const char* prefix = "orvane-test-home")
        : TempFolder (prefix)
        , previousHome (valueOf ("HOME"))
        , previousConfig (valueOf ("XDG_CONFIG_HOME"))
    {
        if (! exists())
            return;
        ::setenv ("HOME", getPath().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", (getPath() + "/.config").toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        restore ("HOME", previousHome);
        restore ("XDG_CONFIG_HOME", previousConfig);
    }

private:
    static std::optional<std::string> valueOf (const char* name)
    {
        if (const auto* value = std::getenv (name))
            return std::string (value);
        return {};
    }

    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value.has_value())
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    std::optional<std::string> previousHome, previousConfig;
};
} // namespace TestSupport
