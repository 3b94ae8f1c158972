// The offline renderer's preset option and preset listing.

#include "tests/presets/PresetTestSupport.h"
#include "tools/render/Renderer.h"

using namespace PresetTestSupport;

namespace
{
juce::String runRenderer (const juce::StringArray& args, int& exitCode)
{
    juce::StringArray command{ORVANE_RENDER_EXE};
    command.addArray (args);

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    exitCode = (int) process.getExitCode();
    return output;
}

TEST (RendererPresetOptions, ReadsThePresetAndTheListing)
{
    juce::String error;
    const auto options = OfflineRender::parseArguments ({"-p", "Keys/Tine Piano", "--list-presets"}, error);
    ASSERT_TRUE (options.has_value()) << error;
    EXPECT_EQ (options->preset, "Keys/Tine Piano");
    EXPECT_TRUE (options->listPresets);

    EXPECT_EQ (OfflineRender::parseArguments ({"--preset", "x.ovfmpreset"}, error)->preset, "x.ovfmpreset");
    EXPECT_FALSE (OfflineRender::parseArguments ({"--preset"}, error).has_value());
    EXPECT_FALSE (OfflineRender::parseArguments ({"--preset", ""}, error).has_value());
    EXPECT_TRUE (OfflineRender::usage().contains ("--list-presets"));
}

class RendererPresets : public FreshProcessor
{
};

TEST_F (RendererPresets, FindsFactoryAndUserPresetsByNameAndFilesByPath)
{
    juce::String error;

    EXPECT_TRUE (OfflineRender::applyPreset (manager(), "Factory/Arps/Saw FM Arp", error)) << error;
    EXPECT_EQ (value ("output"), 6.0f);

    EXPECT_TRUE (OfflineRender::applyPreset (manager(), "Keys/Rock Organ FM", error)) << error;
    EXPECT_EQ (manager().getCurrentPresetName(), "Factory/Keys/Rock Organ FM");
    EXPECT_EQ (value ("algorithm"), 7.0f);

    set ("algorithm", 2);
    manager().savePreset ("Mine/Two");
    manager().resetToInit();
    EXPECT_TRUE (OfflineRender::applyPreset (manager(), "Mine/Two", error)) << error;
    EXPECT_EQ (value ("algorithm"), 2.0f);

    // A file anywhere, named by its path.
    const auto elsewhere = TestHelpers::testHome().getChildFile ("shared.ovfmpreset");
    ASSERT_TRUE (presetRoot().getChildFile ("Factory/Bass/Slap Bass.ovfmpreset").copyFileTo (elsewhere));
    EXPECT_TRUE (OfflineRender::applyPreset (manager(), elsewhere.getFullPathName(), error)) << error;
    EXPECT_EQ (value ("algorithm"), 0.0f);
    EXPECT_EQ (manager().getCurrentPresetName(), "shared");
}

TEST_F (RendererPresets, RefusesUnknownNamesForeignFilesAndNamesOutsideTheFolder)
{
    const auto foreign = TestHelpers::testHome().getChildFile ("foreign.ovfmpreset");
    ASSERT_TRUE (foreign.replaceWithText ("<OtherSynth/>"));
    ASSERT_TRUE (TestHelpers::testHome()
                     .getChildFile ("escape.ovfmpreset")
                     .replaceWithText (
                         presetRoot().getChildFile ("Factory/Bass/Slap Bass.ovfmpreset").loadFileAsString()));

    set ("algorithm", 3);
    for (const auto& preset : {juce::String ("No Such Preset"), juce::String ("../../../../escape"),
                               foreign.getFullPathName(), juce::String ("missing.ovfmpreset")})
    {
        juce::String error;
        EXPECT_FALSE (OfflineRender::applyPreset (manager(), preset, error)) << preset;
        EXPECT_FALSE (error.isEmpty());
        EXPECT_EQ (value ("algorithm"), 3.0f);
    }
}

TEST (RendererPresetCommand, ListsThePresetsAndRendersWithOne)
{
    const ScopedTestHome home;
    int exitCode = -1;
    const auto listing = runRenderer ({"--list-presets"}, exitCode);
    EXPECT_EQ (exitCode, 0) << listing;
    juce::StringArray lines;
    lines.addLines (listing.trim());
    EXPECT_EQ (lines.size(), 27);
    EXPECT_TRUE (lines.contains ("Factory/Keys/Tine Piano"));

    const auto out = TestHelpers::testHome().getChildFile ("with-preset.wav");
    const auto rendered =
        runRenderer ({"-p", "Keys/Tine Piano", "-t", "0", "-o", out.getFullPathName()}, exitCode);
    EXPECT_EQ (exitCode, 0) << rendered;
    EXPECT_TRUE (rendered.contains ("with preset Factory/Keys/Tine Piano")) << rendered;
    EXPECT_TRUE (out.existsAsFile());

    const auto refused =
        runRenderer ({"-p", "Nothing", "-o", out.getSiblingFile ("none.wav").getFullPathName()}, exitCode);
    EXPECT_NE (exitCode, 0);
    EXPECT_TRUE (refused.startsWith ("orvane-render: no preset named")) << refused;
    EXPECT_FALSE (out.getSiblingFile ("none.wav").exists());
}
} // namespace
