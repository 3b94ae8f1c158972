// A SysEx import on its own thread, read while it runs and deleted before its end, as the editor
// does; also run under ThreadSanitizer.

#include "plugin/PluginIdentity.h"
#include "presets/SysexImportJob.h"
#include "tests/presets/PresetTestSupport.h"
#include "tests/presets/SysexTestWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace PresetTestSupport;
using namespace SysexTestWriter;

namespace
{
// Joins copies of one playable bank into a single file. A bank holds 32 voices, so two banks give
// 64 and forty give 1280, which sets how long an import takes.
juce::File manyBanks (const juce::File& folder, int banks)
{
    Bytes bytes;
    for (int i = 0; i < banks; ++i)
    {
        const auto bank = bankMessage (playableBank());
        bytes.insert (bytes.end(), bank.begin(), bank.end());
    }
    return writeFile (folder, "many.syx", bytes);
}

TEST (SysexImportJob, RunsToItsEndWhileItsProgressIsRead)
{
    const ScopedTestHome home;
    const auto root = home.getFolder().getChildFile ("Presets");
    ASSERT_TRUE (root.createDirectory());
    SysexImportJob job (manyBanks (home.getFolder(), 2), root, {}, PluginIdentity::stateType,
                        PluginIdentity::presetExtension);
    job.start();

    double lastFraction = 0.0;
    while (! job.isFinished())
    {
        // Read while the import thread is writing its progress. The value may stand still between
        // two reads but must not go back.
        const auto fraction = job.getFraction();
        EXPECT_GE (fraction, lastFraction);
        lastFraction = fraction;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // Totals and result are read only after isFinished has returned true, when the import has
    // nothing left to change.
    EXPECT_EQ (job.getVoicesTotal(), 64);
    EXPECT_EQ (job.getVoicesDone(), 64);
    EXPECT_DOUBLE_EQ (job.getFraction(), 1.0);
    EXPECT_TRUE (job.getResult().complete());
    EXPECT_EQ (job.getResult().voices.size(), 64u);
}

TEST (SysexImportJob, DeletedBeforeItsEndItStopsAfterTheVoiceBeingWritten)
{
    const ScopedTestHome home;
    const auto root = home.getFolder().getChildFile ("Presets");
    ASSERT_TRUE (root.createDirectory());
    // The import folder is named after the source file, "many.syx" without its extension.
    const auto folder = root.getChildFile ("Imported/many");
    const auto written = [&folder]
    { return folder.findChildFiles (juce::File::findFiles, false, "*.ovfmpreset").size(); };

    {
        // Forty banks make the import long enough to be still running when the block ends and the
        // job is destroyed.
        SysexImportJob job (manyBanks (home.getFolder(), 40), root, {}, PluginIdentity::stateType,
                            PluginIdentity::presetExtension);
        job.start();
        // Waits until some voices are written, so the job is deleted in the middle of its work.
        // The test for isFinished keeps the loop from running forever if the import ends early.
        while (job.getVoicesDone() < 3 && ! job.isFinished())
            std::this_thread::yield();
    }

    // Counted after the destructor has returned. A second count after a pause shows whether a
    // thread was left behind that still writes.
    const auto count = written();
    EXPECT_GE (count, 3);
    EXPECT_LT (count, 1280);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (written(), count) << "nothing written after the job is gone";
}
} // namespace
