// Replacing a file atomically: the whole new content or the old one, and a failure said in words.
// The full and the read-only disk are tested through the preset manager's save.

#include "files/AtomicFile.h"
#include "tests/presets/PresetTestSupport.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace PresetTestSupport;

namespace
{
// Exercises AtomicFile's write, create and Writer on small files in an "out" folder under a
// temporary test home, checking both the returned result and what is left on disk. Each test also
// counts the folder's entries afterwards, so a leftover temporary file fails it even when the
// content is right. The helper here passes a juce::String on as a pointer and its UTF-8 byte
// count, which leaves out the terminating zero.
Result<> writeText (const juce::File& target, const juce::String& text)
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
    // A mode narrower than the common 0644, so finding it again after the second write shows that
    // it was carried over to the new content.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (writeText (target, "second, longer").wasOk());
    EXPECT_EQ (target.loadFileAsString(), "second, longer");

    struct stat info
    {
    };
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file-type bits of st_mode, so a regular file compares as plain 0600.
    EXPECT_EQ (info.st_mode & 07777, 0600u);

    // A null pointer is accepted when the length is 0. The size check alone would also pass for a
    // missing file, as getSize gives 0 there; the count of 1 shows that the file still exists.
    ASSERT_TRUE (AtomicFile::write (target, nullptr, 0).wasOk());
    EXPECT_EQ (target.getSize(), 0);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file";

    // Failures leave what was there and say what failed.
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    const auto onFolder = writeText (folder.getChildFile ("sub"), "x");
    EXPECT_TRUE (onFolder.failed());
    EXPECT_TRUE (onFolder.getErrorMessage().contains ("cannot replace the file"))
        << onFolder.getErrorMessage();
    EXPECT_TRUE (folder.getChildFile ("sub").isDirectory());

    const auto inMissingFolder = writeText (folder.getChildFile ("missing/b.txt"), "x");
    EXPECT_TRUE (inMissingFolder.getErrorMessage().contains ("No such file or directory"))
        << inMissingFolder.getErrorMessage();
    // The two entries are a.txt and sub, so neither failed write left a temporary file and the
    // folder "missing" was not created to hold b.txt.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

TEST (AtomicFile, CreateNeverReplacesAnything)
{
    const ScopedTestHome home;
    const auto folder = home.getFolder().getChildFile ("out");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("a.txt");

    // Starts as true so that the check below proves that a successful create sets it to false.
    bool exists = true;
    ASSERT_TRUE (AtomicFile::create (target, "new", 3, &exists).wasOk());
    EXPECT_FALSE (exists);
    EXPECT_EQ (target.loadFileAsString(), "new");

    // A file, a folder or a dangling link of that name stays as it is, and is said to be there.
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    // The link's target does not exist, so a test for existence that follows links would call the
    // name free and could create "missing" through it.
    ASSERT_EQ (::symlink ("missing", folder.getChildFile ("link").getFullPathName().toRawUTF8()), 0);
    for (const auto* name : {"a.txt", "sub", "link"})
    {
        const auto taken = AtomicFile::create (folder.getChildFile (name), "other", 5, &exists);
        EXPECT_TRUE (taken.failed()) << name;
        EXPECT_TRUE (exists) << name;
        EXPECT_TRUE (taken.getErrorMessage().contains ("exists already"))
            << name << ": " << taken.getErrorMessage();
    }
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_TRUE (folder.getChildFile ("sub").isDirectory());
    EXPECT_FALSE (folder.getChildFile ("missing").exists());
    // The visible entries are a.txt, sub and link. Hidden names are counted separately below,
    // which catches a temporary file whose name starts with a dot.
    EXPECT_EQ (folder.getNumberOfChildFiles (
                   juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               3)
        << "no temporary file left";
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);
}
// The streamed writer buffers, may go back to rewrite a header, and leaves the old file alone
// until finish() succeeds.
TEST (AtomicFile, AStreamedFileIsPlacedWholeOnlyWhenFinished)
{
    const ScopedTestHome home;
    const auto folder = home.getFolder().getChildFile ("out");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("song.wav");
    ASSERT_TRUE (target.replaceWithText ("previous"));

    // Pieces that straddle the buffer's size, and one larger than it.
    std::string expected;
    // The pieces end at 1000, 71000, 71005, 271005 and 336541. Each is filled with a letter taken
    // from its start offset, a, m, u, z and h in turn, so a lost or misplaced piece changes the
    // content.
    for (size_t piece : {1000u, 70000u, 5u, 200000u, 65536u})
        expected += std::string (piece, (char) ('a' + expected.size() % 26));
    expected.replace (0, 4, "HEAD");
    expected.replace (71000, 3, "mid");

    {
        // Writer and stream go out of scope without finish(), which has to discard the partial
        // data and its temporary file.
        AtomicFile::Writer abandoned (target);
        auto stream = abandoned.createStream();
        ASSERT_TRUE (stream->write ("partial", 7));
    }
    EXPECT_EQ (target.loadFileAsString(), "previous");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file";

    AtomicFile::Writer writer (target);
    auto stream = writer.createStream();
    size_t offset = 0;
    for (size_t piece : {1000u, 70000u, 5u, 200000u, 65536u})
    {
        std::string bytes (piece, (char) ('a' + offset % 26));
        ASSERT_TRUE (stream->write (bytes.data(), bytes.size()));
        offset += piece;
    }
    // Offset 71000 is the start of the five-byte piece, which becomes "miduu". The stream is then
    // left at position 4 and not moved back to the end, so finish() must keep the full length
    // instead of cutting the file there.
    ASSERT_TRUE (stream->setPosition (71000));
    ASSERT_TRUE (stream->write ("mid", 3));
    ASSERT_TRUE (stream->setPosition (0));
    ASSERT_TRUE (stream->write ("HEAD", 4));
    EXPECT_EQ (target.loadFileAsString(), "previous");

    // The stream is still open here, so the bytes it still buffers have to reach the file before
    // it is put in place.
    ASSERT_TRUE (writer.finish().wasOk());
    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_EQ (std::string (static_cast<const char*> (written.getData()), written.getSize()), expected);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
} // namespace
