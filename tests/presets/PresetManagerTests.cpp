// Preset files: the folder tree, listing and sorting, load, save, delete, stepping, Init, the
// factory installation and names that try to leave the preset root.

#include "presets/NameOrder.h"
#include "presets/StateFormat.h"
#include "tests/presets/PresetTestSupport.h"

#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

using namespace PresetTestSupport;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{
// Drives the preset manager against real files in a temporary home and compares results, live
// parameter values, the current preset name and the files on disk. The fixture maps a preset name
// to its file, so tests can damage, link or replace files without the manager. Several tests
// delete the Factory folder first to get a short, known list, and making another OrvaneFMProcessor
// runs the factory installation again. Tests of refusals set the name to "Kept" beforehand and
// expect it afterwards. This helper copies a StringArray into a vector for gmock's container
// matchers.
std::vector<juce::String> list (const juce::StringArray& strings) { return {strings.begin(), strings.end()}; }

// Adds short forms for the preset files and the manager's calls. save, next and previous pass the
// manager's result on unchanged, so a test can check it.
class Presets : public FreshProcessor
{
protected:
    // The extension is appended and does not replace one already there: "notes.txt.bak" becomes
    // "notes.txt.bak.ovfmpreset". A slash in the name leads into a folder. None of the manager's
    // own name checks apply here.
    juce::File fileFor (const juce::String& name) { return presetRoot().getChildFile (name + ".ovfmpreset"); }

    // Puts any text under a preset's name without going through the manager. It has to return
    // void, because a failing ASSERT_TRUE leaves by a plain return, and that ends this helper but
    // not the calling test.
    void writePreset (const juce::String& name, const juce::String& text)
    {
        fileFor (name).getParentDirectory().createDirectory();
        ASSERT_TRUE (fileFor (name).replaceWithText (text));
    }

    juce::File factoryFolder() { return presetRoot().getChildFile ("Factory"); }

    std::vector<juce::String> names() const { return list (processor->getPresetManager().getPresetNames()); }

    Result<> save (const juce::String& name) { return manager().savePreset (name); }
    bool next() { return manager().loadNextPreset(); }
    bool previous() { return manager().loadPreviousPreset(); }

    // Reads the file without touching line ends, so two results can be compared for unchanged
    // content. A file that cannot be read gives an empty string.
    juce::String bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes.toString();
    }
};

/** A symbolic link at link pointing to target, which may be relative to the link's folder. */
bool makeLink (const juce::File& link, const juce::String& target)
{
    // symlink does not look at the target, so the tests can also make links to nothing and links
    // that lead back to their own folder.
    return ::symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
}

/** Runs the call; should it still block on one of the pipes after a while, a helper thread
    opens the pipes for writing, which lets a blocked reader go, and false is returned. */
template <typename Call> bool finishesWithoutBlocking (Call&& call, const std::vector<juce::File>& pipes)
{
    // The mutex guards both flags while the two threads run. The last read of released needs no
    // lock, because join has ended the other thread by then.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false, released = false;

    std::thread watchdog (
        [&]
        {
            std::unique_lock<std::mutex> lock (mutex);
            // The predicate is checked before waiting, so a call that finished before this thread
            // got here is not missed. Only after 20 seconds without done does the rescue below
            // start.
            if (finished.wait_for (lock, std::chrono::seconds (20), [&] { return done; }))
                return;
            released = true;
            while (! done)
            {
                // Opening a pipe for writing wakes a reader that is blocked in open, and closing
                // it again gives that reader end of file. O_NONBLOCK makes the open fail at once
                // when nobody is reading, so the watchdog cannot hang on the pipe itself.
                for (const auto& pipe : pipes)
                    if (const auto fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                        fd >= 0)
                        ::close (fd);
                // Tries again every 100 ms, as the call may open a pipe more than once. The wait
                // also gives up the mutex, which the calling thread needs in order to set done.
                finished.wait_for (lock, std::chrono::milliseconds (100), [&] { return done; });
            }
        });

    // Runs on the calling thread without holding the mutex. If it blocks on a pipe, the watchdog
    // frees it, so the test fails instead of hanging the whole run.
    call();
    {
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    return ! released;
}

TEST_F (Presets, TheRootLiesInTheApplicationDataFolder)
{
    EXPECT_EQ (manager().getPresetFolder(), presetRoot());
    EXPECT_TRUE (presetRoot().isAChildOf (TestHelpers::testHome()));

    // With the whole tree gone, the next line shows that asking for the folder creates it on
    // demand and not just when the processor is built.
    presetRoot().deleteRecursively();
    EXPECT_TRUE (manager().getPresetFolder().isDirectory()) << "created again when missing";
}

TEST_F (Presets, AFreshInstallationWritesTheWholeBankInCategoryFolders)
{
    const auto listed = manager().getPresetNames();
    ASSERT_EQ (listed.size(), 27);
    for (const auto& name : listed)
        EXPECT_TRUE (name.startsWith ("Factory/")) << name;
    EXPECT_TRUE (listed.contains ("Factory/Keys/Tine Piano"));
    EXPECT_TRUE (factoryFolder().getChildFile ("Keys").getChildFile ("Tine Piano.ovfmpreset").existsAsFile());

    // Folder names are paths from the preset root. "Factory" itself holds only folders and is not
    // in the list.
    EXPECT_THAT (list (manager().getFolderNames()),
                 ElementsAre ("Factory/Arps", "Factory/Bass", "Factory/Bells", "Factory/Brass", "Factory/FX",
                              "Factory/Keys", "Factory/Leads", "Factory/Mallets", "Factory/Pads"));
}

TEST_F (Presets, FactoryFilesHaveThePresetFileLayoutAndTheEntryValues)
{
    const auto file = factoryFolder().getChildFile ("Arps/Saw FM Arp.ovfmpreset");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n  <PARAM id="));
    // Once the CR LF pairs are taken out, a CR or LF that is still there must have stood alone.
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n")) << "every line ends in CR LF";

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("factoryVersion"), 2);
    // One PARAM element for each parameter, including those still at their defaults; the reset
    // test below counts the same 104.
    EXPECT_EQ (xml->getNumChildElements(), 104);

    // Returns the stored text and not a number, so the checks also cover how floats are written:
    // 0.7 must not turn into something like 0.699999988. An id that is not found gives
    // "(missing)", which matches no expected value.
    const auto stored = [&xml] (const char* id)
    {
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == id)
                return child->getStringAttribute ("value");
        return juce::String ("(missing)");
    };

    EXPECT_EQ (stored ("output"), "7") << "stored as written, limited only when loaded";
    EXPECT_EQ (stored ("filterCutoff"), "800");
    EXPECT_EQ (stored ("op1Wave"), "4");
    EXPECT_EQ (stored ("filterSlope"), "1") << "a parameter no list names keeps its default";
    EXPECT_EQ (stored ("op2Velocity"), "0.7");
    EXPECT_EQ (stored ("delaySync"), "1");

    ASSERT_TRUE (manager().loadPreset ("Factory/Arps/Saw FM Arp"));
    // The file says 7; loading limits it to the top of the range.
    EXPECT_EQ (value ("output"), 6.0f);
    EXPECT_EQ (value ("arpOn"), 1.0f);
    EXPECT_FLOAT_EQ (value ("op2Velocity"), 0.7f);
    EXPECT_EQ (manager().getCurrentPresetName(), "Factory/Arps/Saw FM Arp");
}

TEST_F (Presets, InstallationKeepsCurrentFactoryFilesAndRewritesOlderOnes)
{
    const auto fileOf = [this] (const char* name)
    { return factoryFolder().getChildFile (juce::String (name) + ".ovfmpreset"); };
    const auto edit = [&] (const char* name, const juce::String& from, const juce::String& to)
    {
        const auto text = fileOf (name).loadFileAsString();
        ASSERT_TRUE (text.contains (from));
        ASSERT_TRUE (fileOf (name).replaceWithText (text.replace (from, to)));
    };

    // A user's edit of a factory file keeps the version and must survive.
    edit ("Keys/Tine Piano", "id=\"reverbMix\" value=\"0.2\"", "id=\"reverbMix\" value=\"0.9\"");
    // The version edits cover an older number, no number at all and a newer number. Only the older
    // one marks a file that the installation should replace.
    edit ("Keys/Bright EP", "factoryVersion=\"2\"", "factoryVersion=\"1\"");
    edit ("Bass/Solid Bass", " factoryVersion=\"2\"", "");
    edit ("Bass/Slap Bass", "factoryVersion=\"2\"", "factoryVersion=\"3\"");
    // The text still contains the current version number but is cut off. It has to count as
    // unreadable, so finding the number in the text is not enough to keep the file.
    ASSERT_TRUE (fileOf ("Bass/Wood Bass").replaceWithText ("<OrvaneFM factoryVersion=\"2\""));
    ASSERT_TRUE (fileOf ("Bells/Tubular Bells").deleteFile());
    // Takes three presets and their folder away at once, so the installation has to create the
    // folder again as well.
    ASSERT_TRUE (factoryFolder().getChildFile ("Mallets").deleteRecursively());

    const auto before = snapshotFiles (factoryFolder());
    // Building a second processor on the same home runs the installation again, and its work has
    // to be done before the next snapshot.
    OrvaneFMProcessor secondInstance;
    const auto after = snapshotFiles (factoryFolder());

    const auto changed = [&] (const char* name)
    {
        const auto path = fileOf (name).getFullPathName();
        // A path absent from the first snapshot counts as changed, which covers the files that
        // were deleted and come back.
        return before.count (path) == 0 || before.at (path) != after.at (path);
    };

    EXPECT_FALSE (changed ("Keys/Tine Piano"));
    EXPECT_FALSE (changed ("Bass/Slap Bass")) << "a newer version stays";
    EXPECT_TRUE (changed ("Keys/Bright EP")) << "version 1 is rewritten";
    EXPECT_FALSE (changed ("Bass/Solid Bass")) << "a file without a version is a user's";
    EXPECT_TRUE (changed ("Bass/Wood Bass")) << "an unreadable file is rewritten";
    EXPECT_TRUE (changed ("Bells/Tubular Bells")) << "a deleted file comes back";
    EXPECT_TRUE (changed ("Mallets/Vibes"));
    EXPECT_TRUE (fileOf ("Keys/Bright EP").loadFileAsString().contains ("factoryVersion=\"2\""));

    const auto untouchedCount =
        std::count_if (after.begin(), after.end(),
                       [&] (const auto& entry)
                       { return before.count (entry.first) > 0 && before.at (entry.first) == entry.second; });
    // The sum adds one for the Mallets folder, so it relies on snapshotFiles listing folders as
    // well as files.
    EXPECT_EQ (after.size(), before.size() + 1 + 3 + 1)
        << "Tubular Bells, the three mallets and their folder";
    // The two existing files that differ are Bright EP and Wood Bass. Files that came back are not
    // in the first snapshot and do not count here.
    EXPECT_EQ (untouchedCount, (long) before.size() - 2);
}

// A later instance in the same process does not read the factory files again while each is as
// the check left it (size, modification time, file); a changed stamp brings the full check back.
// The probe is an in-place edit to an older version with the old modification time restored.
TEST_F (Presets, ALaterInstanceChecksOnlyFactoryFilesChangedSinceTheLastCheck)
{
    const auto file = factoryFolder().getChildFile ("Keys/Bright EP.ovfmpreset");
    const auto path = file.getFullPathName();
    struct stat before
    {
    };
    ASSERT_EQ (::stat (path.toRawUTF8(), &before), 0);

    const auto text = file.loadFileAsString().toStdString();
    const auto at = text.find ("factoryVersion=\"2\"");
    ASSERT_NE (at, std::string::npos);
    {
        // Opened without truncation and written in place, so the file keeps its size and its
        // inode. replaceWithText would put a new file there and change the stamp by itself.
        const int fd = ::open (path.toRawUTF8(), O_WRONLY);
        ASSERT_GE (fd, 0);
        const char older[] = "factoryVersion=\"1\"";
        // The length leaves out the terminating zero, which would otherwise overwrite the
        // character after the attribute. The new text is as long as the old one, with a 1 in place
        // of the 2.
        ASSERT_EQ (::pwrite (fd, older, sizeof (older) - 1, (off_t) at), (ssize_t) sizeof (older) - 1);
        ::close (fd);
    }
    const auto setModified = [&] (const timespec& modified)
    {
        // utimensat takes the access time first and the modification time second. The times from
        // stat carry nanoseconds, so the old modification time is put back in full.
        const timespec times[2] = {before.st_atim, modified};
        ASSERT_EQ (::utimensat (AT_FDCWD, path.toRawUTF8(), times, 0), 0);
    };
    setModified (before.st_mtim);

    {
        // Building the processor is the whole action: its installation check runs and it is gone
        // again before the file is read.
        OrvaneFMProcessor unchangedStamp;
    }
    EXPECT_TRUE (file.loadFileAsString().contains ("factoryVersion=\"1\"")) << "not read again";

    // Ten seconds earlier and not later: a stamp that merely differs has to bring the check back,
    // even when the file looks older than before.
    setModified (timespec{before.st_mtim.tv_sec - 10, before.st_mtim.tv_nsec});
    {
        OrvaneFMProcessor changedStamp;
    }
    EXPECT_TRUE (file.loadFileAsString().contains ("factoryVersion=\"2\"")) << "checked and rewritten";
}

TEST_F (Presets, NamesAndFoldersAreListedRecursivelyAndSortedWithoutCase)
{
    factoryFolder().deleteRecursively();
    const auto anyState = manager().getPresetFolder().getChildFile ("A.ovfmpreset");

    for (const auto* name : {"A", "Pads/B", "Factory/Keys/C"})
        manager().savePreset (name);
    ASSERT_TRUE (anyState.existsAsFile());

    // "A" lies directly in the root and adds no folder. Factory holds only the folder Keys, so
    // "Factory/Keys" is listed and "Factory" is not.
    EXPECT_THAT (names(), ElementsAre ("A", "Factory/Keys/C", "Pads/B"));
    EXPECT_THAT (list (manager().getFolderNames()), ElementsAre ("Factory/Keys", "Pads"));

    presetRoot().deleteRecursively();
    for (const auto* name : {"Keys/z", "bass/x", "Arps/y", "a_b", "aab", "notes.txt.bak"})
        manager().savePreset (name);
    // This file lacks the preset extension and must not be listed. "notes.txt.bak" is listed,
    // because saving added the extension to it.
    presetRoot().getChildFile ("readme.txt").replaceWithText ("not a preset");

    // Upper-cased comparison: "A" (65) comes before "_" (95).
    EXPECT_THAT (names(), ElementsAre ("aab", "Arps/y", "a_b", "bass/x", "Keys/z", "notes.txt.bak"));
}

TEST (PresetNameOrder, NumbersCountAsNumbers)
{
    // Each pair in order: the first before the second.
    const std::vector<std::pair<const char*, const char*>> ordered{
        {"INIT VOICE 2", "INIT VOICE 10"},
        {"Bank 9/x", "Bank 10/a"},
        {"a2b", "a10"},
        {"7", "007"}, // the same number: fewer leading zeros first
        {"007", "8"},
        {"0", "00"},
        {"x", "x1"},
        {"bass", "Keys"}, // case ignored ...
        {"A", "a"},       // ... but same texts in different case keep one order
        {"aab", "a_b"},   // upper-cased: "A" before "_"
        {"V9 1", "V10 0"},
        {"12 E.PIANO", "101 BASS"},
    };
    // Each pair is compared both ways round, as sorting needs the sign to flip when the arguments
    // are swapped. In "a2b" and "a10" the numbers 2 and 10 decide the order before the letter
    // after the 2 is looked at.
    for (const auto& [first, second] : ordered)
    {
        EXPECT_LT (NameOrder::compare (first, second), 0) << first << " < " << second;
        EXPECT_GT (NameOrder::compare (second, first), 0) << second << " > " << first;
    }
    EXPECT_EQ (NameOrder::compare ("Same 12", "Same 12"), 0);

    // The manager lists in this order, folders too.
    const ScopedTestHome home;
    // Declared after the test home, so it is destroyed first, while its folder still exists.
    OrvaneFMProcessor processor;
    auto& presets = processor.getPresetManager();
    presets.getPresetFolder().getChildFile ("Factory").deleteRecursively();
    // Saved out of order, so the lists below come out right only if the manager sorts them.
    for (const auto* name : {"INIT VOICE 10", "INIT VOICE 2", "Bank 10/A", "Bank 9/B", "INIT VOICE 1"})
        presets.savePreset (name);
    EXPECT_EQ (presets.getPresetNames(),
               (juce::StringArray{"Bank 9/B", "Bank 10/A", "INIT VOICE 1", "INIT VOICE 2", "INIT VOICE 10"}));
    EXPECT_EQ (presets.getFolderNames(), (juce::StringArray{"Bank 9", "Bank 10"}));
}

TEST_F (Presets, NextAndPreviousStepThroughTheListAndWrap)
{
    factoryFolder().deleteRecursively();
    // The first element is spelled out as std::pair so that the list's type can be deduced; the
    // others convert to it. Each preset gets its own algorithm value, which later tells which one
    // was really loaded.
    for (const auto& [name, algorithm] : {std::pair ("One", 1.0f), {"Pads/Two", 2.0f}, {"Three", 3.0f}})
    {
        set ("algorithm", algorithm);
        manager().savePreset (name);
    }
    ASSERT_THAT (names(), ElementsAre ("One", "Pads/Two", "Three"));

    // Returns the name together with a loaded value, so a step that changed the name but not the
    // sound would fail.
    const auto step = [this] (bool forward)
    {
        forward ? manager().loadNextPreset() : manager().loadPreviousPreset();
        return std::pair (manager().getCurrentPresetName(), value ("algorithm"));
    };

    manager().resetToInit();
    EXPECT_EQ (step (true), std::pair (juce::String ("One"), 1.0f)) << "from Init, next is the first";
    EXPECT_EQ (step (true), std::pair (juce::String ("Pads/Two"), 2.0f));
    EXPECT_EQ (step (true), std::pair (juce::String ("Three"), 3.0f));
    EXPECT_EQ (step (true), std::pair (juce::String ("One"), 1.0f)) << "wraps to the first";
    EXPECT_EQ (step (false), std::pair (juce::String ("Three"), 3.0f)) << "wraps to the last";

    manager().resetToInit();
    EXPECT_EQ (step (false), std::pair (juce::String ("Three"), 3.0f)) << "from Init, previous is the last";

    // Now there is no entry to step or wrap to, so both calls have to leave the name as it was.
    presetRoot().deleteRecursively();
    manager().setCurrentPresetName ("Gone");
    manager().loadNextPreset();
    manager().loadPreviousPreset();
    EXPECT_EQ (manager().getCurrentPresetName(), "Gone") << "an empty list does nothing";
}

TEST_F (Presets, SavingUnderANewFolderCreatesItAndLoadingRestores)
{
    // The saved values must differ from the defaults, or loading them after the reset would prove
    // nothing. The ASSERT_NE below makes sure of that.
    scrambleParameters (*processor, 21);
    const auto saved = parameterValues (*processor);
    manager().savePreset ("Leads/New");

    EXPECT_TRUE (presetRoot().getChildFile ("Leads").isDirectory());
    EXPECT_EQ (manager().getCurrentPresetName(), "Leads/New");
    // The pattern "*" takes in files of any extension, so a leftover temporary file is counted
    // whatever it is called.
    EXPECT_EQ (presetRoot().getChildFile ("Leads").findChildFiles (juce::File::findFiles, false, "*").size(),
               1)
        << "no temporary file is left behind";

    manager().resetToInit();
    EXPECT_EQ (manager().getCurrentPresetName(), "Init");
    ASSERT_NE (parameterValues (*processor), saved);

    ASSERT_TRUE (manager().loadPreset ("Leads/New"));
    EXPECT_EQ (parameterValues (*processor), saved);
    EXPECT_EQ (manager().getCurrentPresetName(), "Leads/New");

    // Saving again replaces the file without asking.
    set ("algorithm", 7);
    manager().savePreset ("Leads/New");
    manager().resetToInit();
    ASSERT_TRUE (manager().loadPreset ("Leads/New"));
    EXPECT_EQ (value ("algorithm"), 7.0f);
}

TEST_F (Presets, AUserCopyOfAFactoryPresetKeepsItsVersion)
{
    ASSERT_TRUE (manager().loadPreset ("Factory/Keys/Tine Piano"));
    manager().savePreset ("My Tine");
    EXPECT_TRUE (fileFor ("My Tine").loadFileAsString().contains ("factoryVersion=\"2\""));

    // A host restore leaves its name on the live tree; preset files then carry it too.
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    processor->setStateInformation (blob.getData(), (int) blob.getSize());
    manager().savePreset ("After Restore");
    // The file is called "After Restore" but holds the name that was current when the host state
    // was taken, since that attribute came back with the restored tree.
    EXPECT_TRUE (fileFor ("After Restore").loadFileAsString().contains ("presetName=\"My Tine\""));
}

TEST_F (Presets, DeleteRemovesOnlyExistingFilesAndKeepsTheName)
{
    manager().savePreset ("Doomed");
    manager().setCurrentPresetName ("Doomed");

    EXPECT_TRUE (manager().deletePreset ("Doomed"));
    EXPECT_FALSE (fileFor ("Doomed").exists());
    EXPECT_EQ (manager().getCurrentPresetName(), "Doomed");

    EXPECT_FALSE (manager().deletePreset ("Doomed"));
    EXPECT_FALSE (manager().deletePreset ("Factory")) << "a folder is not a preset";

    // A folder can carry the preset extension, so a check on the name alone would accept it.
    // Deleting has to look at what is really there.
    presetRoot().getChildFile ("Folder.ovfmpreset").createDirectory();
    EXPECT_FALSE (manager().deletePreset ("Folder"));
    EXPECT_TRUE (presetRoot().getChildFile ("Folder.ovfmpreset").isDirectory());
}

TEST_F (Presets, FilesThatAreNotThisPluginsStateFailToLoadAndChangeNothing)
{
    // Opens 200000 elements without closing one. A parser that calls itself for each level could
    // run out of stack here, so the load has to refuse the text and return.
    juce::MemoryOutputStream deep;
    deep << "<OrvaneFM>";
    for (int i = 0; i < 200000; ++i)
        deep << "<PARAM>";

    // Well-formed text with the right root element, just over 3 MiB long, so its size is what sets
    // it apart from a file that loads.
    juce::MemoryOutputStream huge;
    huge << "<OrvaneFM>";
    while (huge.getDataSize() < 3 * 1024 * 1024)
        huge << "<PARAM id=\"unknown\" value=\"0\"/>\r\n";
    huge << "</OrvaneFM>";

    // The first half of a real preset makes the truncated case, so that text begins like a good
    // file and breaks off in the middle.
    const auto validText = fileFor ("Factory/Keys/Tine Piano").loadFileAsString();

    const std::pair<const char*, juce::String> cases[] = {
        {"another product",
         "<?xml version=\"1.0\"?><OtherSynth><PARAM id=\"algorithm\" value=\"1\"/></OtherSynth>"},
        {"empty", ""},
        {"not XML", "algorithm = 1"},
        {"truncated", validText.substring (0, validText.length() / 2)},
        {"deeply nested", deep.toString()},
        {"huge", huge.toString()},
        {"external entity",
         "<!DOCTYPE OrvaneFM [<!ENTITY e SYSTEM \"/etc/hostname\">]><OrvaneFM presetName=\"&e;\"/>"},
    };

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        writePreset ("Broken", text);
        // Puts the parameters away from their defaults for each case, so that a reset or a partly
        // applied file would show in the comparison below.
        scrambleParameters (*processor, 9);
        manager().setCurrentPresetName ("Kept");
        const auto before = parameterValues (*processor);

        EXPECT_FALSE (manager().loadPreset ("Broken"));
        EXPECT_EQ (parameterValues (*processor), before);
        EXPECT_EQ (manager().getCurrentPresetName(), "Kept");
    }

    // Latin-1 bytes where UTF-8 belongs.
    const char* latin1 = "<OrvaneFM presetName=\"\xe9\"/>";
    // The byte E9 followed by a quote is not valid UTF-8. It is written as raw data, because going
    // through a juce::String could encode it anew.
    fileFor ("Broken").replaceWithData (latin1, std::strlen (latin1));
    EXPECT_FALSE (manager().loadPreset ("Broken"));

    EXPECT_FALSE (manager().loadPreset ("Missing"));
    EXPECT_FALSE (manager().loadPreset ("Factory")) << "a folder";

    // A leading byte-order mark is harmless.
    const char* withMark = "\xef\xbb\xbf<OrvaneFM><PARAM id=\"algorithm\" value=\"6\"/></OrvaneFM>";
    // EF BB BF is the UTF-8 byte-order mark. The text after it has no XML declaration, which is
    // accepted as well.
    fileFor ("With Mark").replaceWithData (withMark, std::strlen (withMark));
    EXPECT_TRUE (manager().loadPreset ("With Mark"));
    EXPECT_EQ (value ("algorithm"), 6.0f);
}

TEST_F (Presets, APresetNeverBringsTheSessionsMapOrTuningIntoTheLiveTree)
{
    // A preset file that holds a MIDI learn map or a tuning (written by hand or by another
    // program) loads its sound, but neither element enters the live tree, so presets saved
    // afterwards never carry them.
    writePreset ("Session", "<OrvaneFM><PARAM id=\"algorithm\" value=\"5\"/>"
                            "<MidiLearn><Map cc=\"74\" param=\"filterCutoff\"/></MidiLearn>"
                            "<Tuning scale=\"x\n1\n2/1\n\"/></OrvaneFM>");
    EXPECT_TRUE (manager().loadPreset ("Session"));
    EXPECT_EQ (value ("algorithm"), 5.0f);
    // The live tree is inspected directly as well as through a saved file, because a load could
    // set the algorithm correctly and still bring the extra elements along.
    const auto live = processor->parameters.copyState();
    EXPECT_FALSE (live.getChildWithName ("MidiLearn").isValid());
    EXPECT_FALSE (live.getChildWithName ("Tuning").isValid());
    EXPECT_TRUE (save ("Session Again").wasOk());
    EXPECT_THAT (bytesOf (fileFor ("Session Again")).toStdString(),
                 ::testing::Not (::testing::HasSubstr ("MidiLearn")));
}

TEST_F (Presets, NamesAreResolvedOnlyInsideThePresetRoot)
{
    const auto testHome = TestHelpers::testHome();
    const auto configFolder = presetRoot().getParentDirectory();

    // Files just outside the root that a crafted name could reach.
    const auto outsideFiles = {testHome.getChildFile ("outside.ovfmpreset"),
                               configFolder.getChildFile ("sibling.ovfmpreset"),
                               testHome.getChildFile ("Presets.ovfmpreset")};
    // The files outside hold a valid preset, so a load that reached one would succeed and change
    // the sound. A refusal must therefore come from the path and not from the content.
    const auto validState = fileFor ("Factory/Keys/Tine Piano").loadFileAsString();
    for (const auto& file : outsideFiles)
        ASSERT_TRUE (file.replaceWithText (validState));

    // The names try to get out by "..", by an absolute path and by "~". An absolute path is
    // refused even when it points into the preset root, as the "Inside" entry shows.
    const juce::String refused[] = {
        "",
        "../sibling",
        "../../../outside",
        "../../../../outside",
        "Pads/../../sibling",
        "./../sibling",
        "Factory/../../sibling",
        testHome.getChildFile ("outside").getFullPathName(),
        presetRoot().getChildFile ("Inside").getFullPathName(),
        "~/outside",
        testHome.getChildFile ("escape-test").getFullPathName(),
    };

    // Two snapshots with different uses: the home outside the root has to stay identical, while
    // the root's own one only gives the count of entries to compare at the end.
    const auto before = snapshotFiles (testHome, presetRoot());
    const auto insideBefore = snapshotFiles (presetRoot());
    set ("algorithm", 3);

    for (const auto& name : refused)
    {
        SCOPED_TRACE (name.toStdString());
        manager().setCurrentPresetName ("Kept");

        EXPECT_FALSE (manager().loadPreset (name));
        EXPECT_EQ (value ("algorithm"), 3.0f);
        EXPECT_FALSE (manager().deletePreset (name));
        manager().savePreset (name);
        EXPECT_EQ (manager().getCurrentPresetName(), "Kept") << "a refused save does nothing";
    }

    EXPECT_EQ (snapshotFiles (testHome, presetRoot()), before)
        << "nothing outside the root was created, changed or deleted";
    EXPECT_FALSE (testHome.getChildFile ("escape-test.ovfmpreset").exists());

    // ".." that stays inside the root is an ordinary name, and so is "..." as a file name.
    manager().savePreset ("Pads/../Inside");
    EXPECT_TRUE (fileFor ("Inside").existsAsFile());
    EXPECT_TRUE (manager().loadPreset ("Pads/../Inside"));
    // Exactly one entry more, the file "Inside". A folder "Pads" would add another, so the ".."
    // has to be resolved before any folder is created.
    EXPECT_EQ (snapshotFiles (presetRoot()).size(), insideBefore.size() + 1);
}

TEST_F (Presets, ResetToInitSetsEveryDefaultAndTellsTheHost)
{
    struct CountingListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        int changes = 0;
    } listener;

    scrambleParameters (*processor, 4);
    manager().setCurrentPresetName ("Something");
    // Added after the scrambling, so only the reset's changes are counted, and removed again
    // before the local listener goes away.
    processor->addListener (&listener);
    manager().resetToInit();
    processor->removeListener (&listener);

    EXPECT_EQ (listener.changes, 104);
    EXPECT_EQ (manager().getCurrentPresetName(), "Init");
    // Both calls give the normalised value from 0 to 1, so they can be compared directly whatever
    // the parameter's range is.
    for (auto* parameter : processor->getParameters())
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (32);
}
// Makes user files under factory names in three ways and factory files that may be replaced in
// three others, then runs the installation once over all six. The algorithm values 2, 3 and 6 mark
// the user's saves, so the end of the test shows that they still load with their own sound, not
// just that their files were left alone.
TEST_F (Presets, TheInstallationNeverReplacesAPresetAUserSaved)
{
    const auto factoryFile = [this] (const char* name) { return fileFor (juce::String ("Factory/") + name); };
    const auto edit = [&] (const char* name, const juce::String& from, const juce::String& to)
    {
        const auto text = factoryFile (name).loadFileAsString();
        ASSERT_TRUE (text.contains (from));
        ASSERT_TRUE (factoryFile (name).replaceWithText (text.replace (from, to)));
    };

    // A new save under a factory name, from Init.
    manager().resetToInit();
    set ("algorithm", 2);
    ASSERT_TRUE (save ("Factory/Keys/Tine Piano").wasOk());

    // The re-save of a loaded factory preset, here one an older installation wrote.
    edit ("Keys/Bright EP", "factoryVersion=\"2\"", "factoryVersion=\"1\"");
    // The loaded state comes from a version 1 file. If saving wrote the same marks back unchanged,
    // the installation would take the file for its own older one and replace it, as it does with
    // Tubular Bells below.
    ASSERT_TRUE (manager().loadPreset ("Factory/Keys/Bright EP"));
    set ("algorithm", 3);
    ASSERT_TRUE (save ("Factory/Keys/Bright EP").wasOk());

    // A save under a factory name from a state the host restored.
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    processor->setStateInformation (blob.getData(), (int) blob.getSize());
    set ("algorithm", 6);
    ASSERT_TRUE (save ("Factory/Bass/Solid Bass").wasOk());

    // What the installation may replace: its own older file and files that are no preset of ours.
    edit ("Bells/Tubular Bells", "factoryVersion=\"2\"", "factoryVersion=\"1\"");
    ASSERT_TRUE (factoryFile ("Bass/Slap Bass").replaceWithText ("<OtherSynth factoryVersion=\"1\"/>"));
    ASSERT_TRUE (factoryFile ("Bass/Wood Bass").replaceWithText ("not XML"));

    const auto before = snapshotFiles (factoryFolder());
    // All six files were written after the first instance's check, so their stamps have changed
    // and this instance examines them again.
    OrvaneFMProcessor secondInstance;
    const auto after = snapshotFiles (factoryFolder());
    const auto kept = [&] (const char* name)
    {
        const auto path = factoryFile (name).getFullPathName();
        return before.at (path) == after.at (path);
    };

    EXPECT_TRUE (kept ("Keys/Tine Piano"));
    EXPECT_TRUE (kept ("Keys/Bright EP"));
    EXPECT_TRUE (kept ("Bass/Solid Bass"));
    EXPECT_FALSE (kept ("Bells/Tubular Bells"));
    EXPECT_FALSE (kept ("Bass/Slap Bass"));
    EXPECT_FALSE (kept ("Bass/Wood Bass"));
    for (const auto* replaced : {"Bells/Tubular Bells", "Bass/Slap Bass", "Bass/Wood Bass"})
        EXPECT_TRUE (factoryFile (replaced).loadFileAsString().contains ("factoryVersion=\"2\"")) << replaced;

    auto& second = secondInstance.getPresetManager();
    for (const auto& [name, algorithm] : {std::pair ("Factory/Keys/Tine Piano", 2.0f),
                                          {"Factory/Keys/Bright EP", 3.0f},
                                          {"Factory/Bass/Solid Bass", 6.0f}})
    {
        ASSERT_TRUE (second.loadPreset (name)) << name;
        EXPECT_EQ (valueOf (secondInstance, "algorithm"), algorithm) << name;
    }
}

TEST_F (Presets, PipesAndOtherFilesThatAreNotRegularAreNeverRead)
{
    const auto pipe = fileFor ("Pipe");
    const auto factoryPipe = fileFor ("Factory/Keys/Tine Piano");
    // mkfifo fails on a name that is taken, so the installed file has to go first.
    ASSERT_TRUE (factoryPipe.deleteFile());
    for (const auto& file : {pipe, factoryPipe})
        ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
    // Reading /dev/zero never reaches an end, so the load has to refuse it before trying to read
    // the whole content.
    ASSERT_TRUE (makeLink (fileFor ("Zero"), "/dev/zero"));

    manager().setCurrentPresetName ("Kept");
    bool loaded = true;
    // A load freed by the watchdog would probably return false as well. It is the helper's own
    // result that tells a real refusal from a rescue.
    ASSERT_TRUE (finishesWithoutBlocking ([&] { loaded = manager().loadPreset ("Pipe"); }, {pipe}));
    EXPECT_FALSE (loaded);
    EXPECT_FALSE (manager().loadPreset ("Zero"));
    EXPECT_EQ (manager().getCurrentPresetName(), "Kept");
    EXPECT_THAT (names(), ::testing::Not (::testing::Contains (juce::String ("Pipe"))));

    // A new instance installs the bank over the pipe instead of waiting on it.
    ASSERT_TRUE (finishesWithoutBlocking ([] { OrvaneFMProcessor another; }, {factoryPipe}));
    // This can load only if a regular preset file has taken the pipe's place.
    EXPECT_TRUE (manager().loadPreset ("Factory/Keys/Tine Piano"));
}

TEST_F (Presets, SteppingPassesOverPresetsThatFailToLoad)
{
    factoryFolder().deleteRecursively();
    for (const auto& [name, algorithm] : {std::pair ("A", 1.0f), {"B", 2.0f}, {"C", 3.0f}, {"D", 4.0f}})
    {
        set ("algorithm", algorithm);
        ASSERT_TRUE (save (name).wasOk());
    }
    // B and C are neighbours, so a step from A has to get past two failures in a row before it
    // reaches D.
    for (const auto* broken : {"B", "C"})
        ASSERT_TRUE (fileFor (broken).replaceWithText ("<OrvaneFM"));

    ASSERT_TRUE (manager().loadPreset ("A"));
    EXPECT_TRUE (next());
    EXPECT_EQ (manager().getCurrentPresetName(), "D");
    EXPECT_EQ (value ("algorithm"), 4.0f);
    // Going back from D passes C and B and arrives at A. From there the next step back wraps to D,
    // which is the last entry and loads at once.
    EXPECT_TRUE (previous());
    EXPECT_EQ (manager().getCurrentPresetName(), "A");
    EXPECT_TRUE (previous());
    EXPECT_EQ (manager().getCurrentPresetName(), "D") << "wraps";

    // From a name outside the list, the first loadable one forward and the last one backward.
    ASSERT_TRUE (fileFor ("A").replaceWithText ("<OrvaneFM"));
    // Init is not in the list, so the search starts at the first entry and has to pass A, B and C
    // before D loads.
    manager().resetToInit();
    EXPECT_TRUE (next());
    EXPECT_EQ (manager().getCurrentPresetName(), "D");

    // Nothing loadable: every entry is tried once and nothing changes.
    ASSERT_TRUE (fileFor ("D").replaceWithText ("<OrvaneFM"));
    set ("algorithm", 6);
    manager().setCurrentPresetName ("Kept");
    // A search that ended only on success would run for ever here; it has to stop after one round
    // in either direction.
    EXPECT_FALSE (next());
    EXPECT_FALSE (previous());
    EXPECT_EQ (manager().getCurrentPresetName(), "Kept");
    EXPECT_EQ (value ("algorithm"), 6.0f);
}

TEST_F (Presets, SavedNamesAreTidiedSoThatEveryListedNameLoads)
{
    // A backslash counts as a separator, empty parts and "." are dropped, and ".." removes the
    // part before it. "Leads/../x" therefore becomes "x", and the current name is the tidied one.
    const std::pair<const char*, const char*> cases[] = {
        {"X\\Y/Z", "X/Y/Z"},      {"Pads//x", "Pads/x"},       {"Leads/../x", "x"},
        {"./Keys/./y", "Keys/y"}, {"Bass\\\\Low", "Bass/Low"},
    };

    for (const auto& [typed, saved] : cases)
    {
        SCOPED_TRACE (typed);
        ASSERT_TRUE (save (typed).wasOk());
        EXPECT_EQ (manager().getCurrentPresetName(), juce::String (saved));
        EXPECT_THAT (names(), ::testing::Contains (juce::String (saved)));
    }

    // Names of the full length a file name can take, in a folder of that length too.
    const auto longest = juce::String::repeatedString ("n", 255 - 11);
    for (const auto& name : {longest, juce::String::repeatedString ("f", 255) + "/" + longest})
    {
        // A temporary file named by adding something to this name would go over the limit, so the
        // save must not depend on a longer name.
        ASSERT_TRUE (save (name).wasOk());
        EXPECT_THAT (names(), ::testing::Contains (name));
    }

    // The factory bank is still installed in this test, so it is loaded along with the names saved
    // above.
    for (const auto& name : manager().getPresetNames())
        EXPECT_TRUE (manager().loadPreset (name)) << name;
}

TEST_F (Presets, RefusedSavesSayWhyAndChangeNothing)
{
    const auto outside = TestHelpers::testHome().getChildFile ("Elsewhere");
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (makeLink (presetRoot().getChildFile ("Away"), outside.getFullPathName()));
    // A folder link to nothing counts as what it is, not as a folder still to be made.
    ASSERT_TRUE (
        makeLink (presetRoot().getChildFile ("Gone"), outside.getChildFile ("Gone").getFullPathName()));

    // The first two names are one character over the limits of the previous test: 245 and 11 make
    // 256, and a folder of 256 is too long by itself. "Pads/" and "Pads/." have nothing left as a
    // file name. In "Away/New/x" the folder New does not exist yet, so the link before it has to
    // be noticed before anything is created.
    const std::pair<juce::String, const char*> cases[] = {
        {juce::String::repeatedString ("n", 255 - 10), "too long"},
        {juce::String::repeatedString ("f", 256) + "/x", "too long"},
        {"Pads/", "empty"},
        {"Pads/.", "empty"},
        {"..", "empty"},
        {"../x", "leads out"},
        {"Away/x", "leads out"},
        {"Away/New/x", "leads out"},
        {"Gone/x", "leads out"},
        {"Gone/New/x", "leads out"},
    };

    // Covers the whole home and not just the root, so a folder made through one of the links, such
    // as Elsewhere/New or Elsewhere/Gone, would show.
    const auto before = snapshotFiles (TestHelpers::testHome());
    for (const auto& [name, reason] : cases)
    {
        SCOPED_TRACE (name.toStdString());
        manager().setCurrentPresetName ("Kept");
        const auto result = save (name);
        EXPECT_TRUE (result.failed());
        EXPECT_THAT (result.getErrorMessage().toStdString(), HasSubstr (reason));
        EXPECT_EQ (manager().getCurrentPresetName(), "Kept");
    }
    EXPECT_EQ (snapshotFiles (TestHelpers::testHome()), before);
}

TEST_F (Presets, SavingOverALinkWritesItsTargetInsideTheRootOnly)
{
    factoryFolder().deleteRecursively();
    set ("algorithm", 1);
    ASSERT_TRUE (save ("Pads/Real").wasOk());
    // The target is relative to the link's own folder, here the preset root.
    ASSERT_TRUE (makeLink (fileFor ("Link"), "Pads/Real.ovfmpreset"));

    set ("algorithm", 5);
    ASSERT_TRUE (save ("Link").wasOk());
    // Renaming a new file onto the link's path would replace the link and leave Pads/Real with its
    // old value of 1. The save has to find the target first and write there.
    EXPECT_TRUE (fileFor ("Link").isSymbolicLink()) << "the link stays a link";
    ASSERT_TRUE (manager().loadPreset ("Pads/Real"));
    EXPECT_EQ (value ("algorithm"), 5.0f) << "the target was written";

    const auto outside = TestHelpers::testHome().getChildFile ("outside.ovfmpreset");
    // A valid preset, so that its content gives no reason to refuse the save; only its place
    // outside the root does.
    ASSERT_TRUE (outside.replaceWithText (bytesOf (fileFor ("Pads/Real"))));
    ASSERT_TRUE (makeLink (fileFor ("Out"), outside.getFullPathName()));
    const auto outsideBefore = bytesOf (outside);

    set ("algorithm", 7);
    EXPECT_THAT (save ("Out").getErrorMessage().toStdString(), HasSubstr ("leads out"));
    EXPECT_EQ (bytesOf (outside), outsideBefore);
    EXPECT_TRUE (fileFor ("Out").isSymbolicLink());
}

// Loading and deleting follow the rule saving follows: a preset whose real place, through a link
// to the file or to a folder on the way, lies outside the root is refused, with the reason.
TEST_F (Presets, LoadAndDeleteFollowNoLinkOutOfTheRootAndSayWhy)
{
    factoryFolder().deleteRecursively();
    set ("algorithm", 2);
    ASSERT_TRUE (save ("Pads/Real").wasOk());
    const auto valid = bytesOf (fileFor ("Pads/Real"));

    const auto outsideFolder = TestHelpers::testHome().getChildFile ("Elsewhere");
    ASSERT_TRUE (outsideFolder.createDirectory());
    const auto outside = outsideFolder.getChildFile ("x.ovfmpreset");
    ASSERT_TRUE (outside.replaceWithText (valid));
    ASSERT_TRUE (makeLink (fileFor ("Out"), outside.getFullPathName()));
    ASSERT_TRUE (makeLink (presetRoot().getChildFile ("OutFolder"), outsideFolder.getFullPathName()));
    ASSERT_TRUE (makeLink (fileFor ("Dangling"), "nowhere.ovfmpreset"));
    ASSERT_TRUE (makeLink (fileFor ("In"), "Pads/Real.ovfmpreset"));
    presetRoot().getChildFile ("Folder.ovfmpreset").createDirectory();

    // The reasons have to match word for word. Those that begin with "the name" are about the text
    // alone, and those that begin with "the preset" depend on what lies on disk under that name.
    const std::pair<const char*, const char*> refused[] = {
        {"Out", "the preset leads out of the preset folder through a link"},
        {"OutFolder/x", "the preset leads out of the preset folder through a link"},
        {"Dangling", "the preset is a link to nothing"},
        {"Missing", "the preset does not exist"},
        {"Folder", "the preset is not a file"},
        {"", "the name is empty"},
        {"../outside", "the name leads out of the preset folder"},
    };
    // The preset outside the root holds 2, so a load that went through a link would change this 6.
    set ("algorithm", 6);
    for (const auto& [name, why] : refused)
    {
        SCOPED_TRACE (name);
        manager().setCurrentPresetName ("Kept");
        // Loading is tried before deleting. After a delete that wrongly worked, the load would
        // fail merely because the file was gone.
        EXPECT_FALSE (manager().loadPreset (name));
        EXPECT_EQ (value ("algorithm"), 6.0f);
        EXPECT_EQ (manager().deletePreset (name).getErrorMessage(), why);
        EXPECT_EQ (manager().getCurrentPresetName(), "Kept");
    }
    EXPECT_EQ (bytesOf (outside), valid) << "nothing outside the root was deleted";
    EXPECT_TRUE (fileFor ("Out").isSymbolicLink());

    // A link that stays inside the root loads its target, and deleting it removes the link only.
    ASSERT_TRUE (manager().loadPreset ("In"));
    // The 2 saved in Pads/Real at the start, read through the link.
    EXPECT_EQ (value ("algorithm"), 2.0f);
    EXPECT_TRUE (manager().deletePreset ("In").wasOk());
    EXPECT_FALSE (fileFor ("In").isSymbolicLink());
    EXPECT_TRUE (fileFor ("Pads/Real").existsAsFile());
}

TEST_F (Presets, ListingFollowsNoFolderLinkThatLeavesTheRootOrLoops)
{
    factoryFolder().deleteRecursively();
    const auto bigTree = TestHelpers::testHome().getChildFile ("Big");
    ASSERT_TRUE (bigTree.getChildFile ("deep").createDirectory());
    ASSERT_TRUE (bigTree.getChildFile ("deep/a.ovfmpreset").replaceWithText ("<OrvaneFM/>"));

    ASSERT_TRUE (save ("Pads/p").wasOk());
    ASSERT_TRUE (makeLink (presetRoot().getChildFile ("usr"), bigTree.getFullPathName()));
    ASSERT_TRUE (makeLink (presetRoot().getChildFile ("Loop"), presetRoot().getFullPathName()));
    ASSERT_TRUE (makeLink (presetRoot().getChildFile ("Pads/Up"), "../Pads"));
    ASSERT_TRUE (makeLink (presetRoot().getChildFile ("Mine"), "Pads"));

    // Mine points to another folder inside the root, so it is followed and p appears under two
    // names. The link usr leaves the root. Loop and Pads/Up lead back to a folder they lie in, and
    // following them would give paths such as Loop/Loop/Pads/p without end.
    EXPECT_THAT (names(), ElementsAre ("Mine/p", "Pads/p"));
}

TEST_F (Presets, ASaveThatTheDiskCannotTakeLeavesTheOldFileAndSaysSo)
{
    const auto folder = presetRoot().getChildFile ("Small");
    // Mounting a file system may not be possible where the tests run; the test is then skipped
    // with the reason and does not fail.
    ScopedTinyFilesystem disk (folder);
    if (! disk.isMounted())
        GTEST_SKIP() << disk.getSkipReason();

    set ("algorithm", 2);
    ASSERT_TRUE (save ("Small/Pad").wasOk());
    const auto good = bytesOf (fileFor ("Small/Pad"));
    ASSERT_GT (good.length(), 4096) << "the new file needs more than the one page left";

    // Everything but one page taken.
    struct statvfs space
    {
    };
    ASSERT_EQ (::statvfs (folder.getFullPathName().toRawUTF8(), &space), 0);
    // f_bavail counts the free blocks open to ordinary users and f_frsize is the size of one, so
    // their product is in bytes. The filler takes all of that except 4096 bytes.
    juce::MemoryBlock filler ((size_t) (space.f_bavail * space.f_frsize - 4096), true);
    ASSERT_TRUE (folder.getChildFile ("filler").replaceWithData (filler.getData(), filler.getSize()));
    // Measured again because storing the filler could itself use up space, and the test depends on
    // exactly one page being left.
    ASSERT_EQ (::statvfs (folder.getFullPathName().toRawUTF8(), &space), 0);
    ASSERT_EQ (space.f_bavail * space.f_frsize, 4096u);

    // The full disk comes first, while it can still be written to. The filler stays for the second
    // round, where the message must name the read-only state and not the missing space.
    for (const bool readOnly : {false, true})
    {
        SCOPED_TRACE (readOnly ? "read-only" : "full");
        if (readOnly)
        {
            ASSERT_TRUE (disk.remount (true));
        }

        set ("algorithm", 5);
        manager().setCurrentPresetName ("Kept");
        const auto result = save ("Small/Pad");
        EXPECT_TRUE (result.failed());
        EXPECT_THAT (result.getErrorMessage().toStdString(),
                     HasSubstr (readOnly ? "Read-only file system" : "No space left on device"));
        EXPECT_EQ (manager().getCurrentPresetName(), "Kept");
        EXPECT_EQ (bytesOf (fileFor ("Small/Pad")), good) << "the old file byte for byte";
        // The two files are the filler and the old preset.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2) << "no temporary file left";

        // Loading still works on the full and on the read-only disk. It brings back the 2 from the
        // old file in place of the 5 that could not be saved.
        ASSERT_TRUE (manager().loadPreset ("Small/Pad"));
        EXPECT_EQ (value ("algorithm"), 2.0f);
    }
}
} // namespace
