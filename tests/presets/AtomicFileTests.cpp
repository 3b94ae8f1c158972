// Replacing a file atomically: the whole new content or the old one, and a failure said in words.
// The full and the read-only disk are tested through the preset manager's save.

#include "presets/AtomicFile.h"
#include "tests/presets/PresetTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace PresetTestSupport;

namespace
{
juce::Result writeText (const juce::File& target, const juce::String& text)
{
    return AtomicFile::write (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

TEST (AtomicFile, ReplacesTheWholeFileKeepsItsPermissionsAndLeavesNothingElse)
{
    const ScopedTestHome home;
    const auto folder = home.getFolder().getChildFile ("out");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("a.txt");

    ASSERT_TRUE (writeText (target, "first").wasOk());
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (writeText (target, "second, longer").wasOk());
    EXPECT_EQ (target.loadFileAsString(), "second, longer");

    struct stat info {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0600u);

    ASSERT_TRUE (AtomicFile::write (target, nullptr, 0).wasOk());
    EXPECT_EQ (target.getSize(), 0);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file";

    // Failures leave what was there and say what failed.
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    const auto onFolder = writeText (folder.getChildFile ("sub"), "x");
    EXPECT_TRUE (onFolder.failed());
    EXPECT_TRUE (onFolder.getErrorMessage().contains ("cannot replace the file")) << onFolder.getErrorMessage();
    EXPECT_TRUE (folder.getChildFile ("sub").isDirectory());

    const auto inMissingFolder = writeText (folder.getChildFile ("missing/b.txt"), "x");
    EXPECT_TRUE (inMissingFolder.getErrorMessage().contains ("No such file or directory"))
        << inMissingFolder.getErrorMessage();
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

TEST (AtomicFile, CreateNeverReplacesAnything)
{
    const ScopedTestHome home;
    const auto folder = home.getFolder().getChildFile ("out");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("a.txt");

    bool exists = true;
    ASSERT_TRUE (AtomicFile::create (target, "new", 3, &exists).wasOk());
    EXPECT_FALSE (exists);
    EXPECT_EQ (target.loadFileAsString(), "new");

    // A file, a folder or a dangling link of that name stays as it is, and is said to be there.
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    ASSERT_EQ (::symlink ("missing", folder.getChildFile ("link").getFullPathName().toRawUTF8()), 0);
    for (const auto* name : { "a.txt", "sub", "link" })
    {
        const auto taken = AtomicFile::create (folder.getChildFile (name), "other", 5, &exists);
        EXPECT_TRUE (taken.failed()) << name;
        EXPECT_TRUE (exists) << name;
        EXPECT_TRUE (taken.getErrorMessage().contains ("exists already")) << name << ": " << taken.getErrorMessage();
    }
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_TRUE (folder.getChildFile ("sub").isDirectory());
    EXPECT_FALSE (folder.getChildFile ("missing").exists());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 3)
        << "no temporary file left";
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);
}
} // namespace
