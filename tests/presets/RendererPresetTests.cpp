// The offline renderer's preset option and preset listing.

#include "tests/presets/PresetTestSupport.h"
#include "tools/render/Renderer.h"

using namespace PresetTestSupport;

namespace
{
/** Passes for a result that succeeded, and otherwise says its error. */
::testing::AssertionResult succeeded (const Result<>& result)
{
    if (result)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << result.getErrorMessage();
}

// The returned text holds stdout and stderr together, so the tests can search it for listings and
// error messages alike. When the process can't be started the text is empty and exitCode is left
// as the caller set it, so a caller has to preset a value that its own check will reject.
juce::String runRenderer (const juce::StringArray& args, int& exitCode)
{
    juce::StringArray command{ORVANE_RENDER_EXE};
    command.addArray (args);

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    // The output is read to its end before the wait. A child that writes more than its pipe can
    // hold blocks until someone reads, so waiting first could stall both sides until the 60 second
    // limit.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    exitCode = (int) process.getExitCode();
    return output;
}

TEST (RendererPresetOptions, ReadsThePresetAndTheListing)
{
    const auto options = OfflineRender::parseArguments ({"-p", "Keys/Tine Piano", "--list-presets"});
    ASSERT_TRUE (options) << options.getErrorMessage();
    EXPECT_EQ (options.value->preset, "Keys/Tine Piano");
    EXPECT_TRUE (options.value->listPresets);

    EXPECT_EQ (OfflineRender::parseArguments ({"--preset", "x.ovfmpreset"}).value->preset, "x.ovfmpreset");
    // An option that needs a value is refused both when nothing follows it and when the value is
    // an empty string.
    EXPECT_FALSE (OfflineRender::parseArguments ({"--preset"}));
    EXPECT_FALSE (OfflineRender::parseArguments ({"--preset", ""}));
    EXPECT_TRUE (OfflineRender::usage().contains ("--list-presets"));
}

class RendererPresets : public FreshProcessor
{
};

TEST_F (RendererPresets, FindsFactoryAndUserPresetsByNameAndFilesByPath)
{
    EXPECT_TRUE (succeeded (OfflineRender::applyPreset (manager(), "Factory/Arps/Saw FM Arp")));
    EXPECT_EQ (value ("output"), 6.0f);

    // The folder "Factory/" may be left out of the name. The manager still reports the full name,
    // as the next check shows.
    EXPECT_TRUE (succeeded (OfflineRender::applyPreset (manager(), "Keys/Rock Organ FM")));
    EXPECT_EQ (manager().getCurrentPresetName(), "Factory/Keys/Rock Organ FM");
    EXPECT_EQ (value ("algorithm"), 7.0f);

    set ("algorithm", 2);
    manager().savePreset ("Mine/Two");
    // Going back to the init state makes sure that the 2 read below comes from the saved preset
    // and not from the earlier set call.
    manager().resetToInit();
    EXPECT_TRUE (succeeded (OfflineRender::applyPreset (manager(), "Mine/Two")));
    EXPECT_EQ (value ("algorithm"), 2.0f);

    // A file anywhere, named by its path.
    const auto elsewhere = TestHelpers::testHome().getChildFile ("shared.ovfmpreset");
    ASSERT_TRUE (presetRoot().getChildFile ("Factory/Bass/Slap Bass.ovfmpreset").copyFileTo (elsewhere));
    EXPECT_TRUE (succeeded (OfflineRender::applyPreset (manager(), elsewhere.getFullPathName())));
    // The parameter was 2 after the previous load, so 0 can only come from the copied file. The
    // current name becomes the file's name without folder or extension.
    EXPECT_EQ (value ("algorithm"), 0.0f);
    EXPECT_EQ (manager().getCurrentPresetName(), "shared");
}

TEST_F (RendererPresets, RefusesUnknownNamesForeignFilesAndNamesOutsideTheFolder)
{
    const auto foreign = TestHelpers::testHome().getChildFile ("foreign.ovfmpreset");
    ASSERT_TRUE (foreign.replaceWithText ("<OtherSynth/>"));
    // This file holds the text of a real factory preset, so if "../../../../escape" is refused,
    // the reason is its name and not its content.
    ASSERT_TRUE (TestHelpers::testHome()
                     .getChildFile ("escape.ovfmpreset")
                     .replaceWithText (
                         presetRoot().getChildFile ("Factory/Bass/Slap Bass.ovfmpreset").loadFileAsString()));

    // Slap Bass has algorithm 0, so a start value of 3 reveals a load that should have been
    // refused.
    set ("algorithm", 3);
    for (const auto& preset : {juce::String ("No Such Preset"), juce::String ("../../../../escape"),
                               foreign.getFullPathName(), juce::String ("missing.ovfmpreset")})
    {
        const auto applied = OfflineRender::applyPreset (manager(), preset);
        EXPECT_FALSE (applied) << preset;
        EXPECT_FALSE (applied.getErrorMessage().isEmpty());
        EXPECT_EQ (value ("algorithm"), 3.0f);
    }
}

TEST (RendererPresetCommand, ListsThePresetsAndRendersWithOne)
{
    const ScopedTestHome home;
    // The start value of -1 makes the check for 0 fail if the process can't be started.
    int exitCode = -1;
    const auto listing = runRenderer ({"--list-presets"}, exitCode);
    EXPECT_EQ (exitCode, 0) << listing;
    juce::StringArray lines;
    lines.addLines (listing.trim());
    // Both output streams are in the listing, so an additional message line would break this count
    // as surely as an additional preset would.
    EXPECT_EQ (lines.size(), 27);
    EXPECT_TRUE (lines.contains ("Factory/Keys/Tine Piano"));

    const auto out = TestHelpers::testHome().getChildFile ("with-preset.wav");
    const auto rendered =
        runRenderer ({"-p", "Keys/Tine Piano", "-t", "0", "-o", out.getFullPathName()}, exitCode);
    EXPECT_EQ (exitCode, 0) << rendered;
    EXPECT_TRUE (rendered.contains ("with preset Factory/Keys/Tine Piano")) << rendered;
    EXPECT_TRUE (out.existsAsFile());

    // exitCode still holds 0 from the successful render, so a process that doesn't start can't
    // pass as a refusal.
    const auto refused =
        runRenderer ({"-p", "Nothing", "-o", out.getSiblingFile ("none.wav").getFullPathName()}, exitCode);
    EXPECT_NE (exitCode, 0);
    EXPECT_TRUE (refused.startsWith ("orvane-render: no preset named")) << refused;
    // A refused preset must stop the run before an output file is created.
    EXPECT_FALSE (out.getSiblingFile ("none.wav").exists());
}
} // namespace
