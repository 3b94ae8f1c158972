// The tests' temporary folders: unique, written as asked, and gone with everything in them, and
// the home override put back as it was.

#include "tests/support/TempFolderTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using TestSupport::ScopedHome;
using TestSupport::TempFolder;

std::optional<std::string> environment (const char* name)
{
    if (const auto* value = std::getenv (name))
        return std::string (value);
    return {};
}

TEST (TempFolder, IsAFreshFolderOfItsOwnAndGoesWithAllItHolds)
{
    const TempFolder outside ("orvane-link-target");
    outside.write ("kept.txt", std::string ("kept"));

    juce::File first, second;
    {
        const TempFolder a, b, named ("orvane-other");
        ASSERT_TRUE (a.exists() && b.exists() && named.exists());
        first = a.getFolder();
        second = b.getFolder();
        EXPECT_NE (first.getFullPathName(), second.getFullPathName());
        EXPECT_TRUE (first.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));
        EXPECT_TRUE (named.getFolder().getFileName().startsWith ("orvane-other-"));
        EXPECT_EQ (first.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

        // Exactly the bytes given, none included, with the folders above made.
        const std::string bytes ("a\0b\r\n", 5);
        juce::MemoryBlock read;
        ASSERT_TRUE (a.write ("x/y/bytes.bin", bytes).loadFileAsData (read));
        EXPECT_EQ (std::string ((const char*) read.getData(), read.getSize()), bytes);
        const auto empty = a.write ("empty", std::string());
        EXPECT_TRUE (empty.existsAsFile());
        EXPECT_EQ (empty.getSize(), 0);
        EXPECT_EQ (a.path ("x/y"), first.getChildFile ("x").getChildFile ("y"));

        // Folders a test made unreadable or unwritable, and a link out of it.
        const auto locked = a.makeFolder ("locked/inner");
        a.write ("locked/inner/file", std::string ("x"));
        ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0), 0);
        ASSERT_EQ (::chmod (locked.getParentDirectory().getFullPathName().toRawUTF8(), 0500), 0);
        ASSERT_TRUE (outside.getFolder().createSymbolicLink (a.path ("link"), true));
    }
    EXPECT_FALSE (first.exists());
    EXPECT_FALSE (second.exists());
    EXPECT_EQ (outside.path ("kept.txt").loadFileAsString(), "kept") << "a link is not followed";
}

TEST (TempFolder, AHomeOfItsOwnIsUsedWhileItLivesAndThePreviousOneIsBackAfter)
{
    const auto home = environment ("HOME");
    const auto config = environment ("XDG_CONFIG_HOME");
    ASSERT_EQ (::unsetenv ("XDG_CONFIG_HOME"), 0);
    {
        const ScopedHome scoped;
        ASSERT_TRUE (scoped.exists());
        EXPECT_EQ (environment ("HOME"), scoped.getPath().toStdString());
        EXPECT_EQ (environment ("XDG_CONFIG_HOME"), (scoped.getPath() + "/.config").toStdString());
        EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), scoped.getFolder());
    }
    EXPECT_EQ (environment ("HOME"), home);
    EXPECT_EQ (environment ("XDG_CONFIG_HOME"), std::nullopt) << "an unset variable stays unset";
    if (config.has_value())
        ::setenv ("XDG_CONFIG_HOME", config->c_str(), 1);
}

using TempFolderFixture = TestSupport::TempFolderTest;

TEST_F (TempFolderFixture, GivesEveryTestAFolder)
{
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (write ("a.txt", "text").getParentDirectory(), folder);
    EXPECT_EQ (path ("a.txt").loadFileAsString(), "text");
}
} // namespace
