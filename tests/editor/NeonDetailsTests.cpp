// Details of the neon look: the bar's value text over its fill, alerts drawn whole in the neon
// style, long preset names on one line, and "Del" dimmed when it has nothing to delete.

#include "tests/editor/EditorTestSupport.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using P = ParamId;

int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) +
           std::abs (a.getBlue() - b.getBlue());
}

class NeonDetails : public ::testing::Test
{
protected:
    NeonDetails() { EditorTest::installQuietXErrorHandler(); }

    const PresetTestSupport::ScopedTestHome home;
    OrvaneFMProcessor processor;
    std::unique_ptr<OrvaneFMEditor> editor = std::make_unique<OrvaneFMEditor> (
        processor, EditorSettings (home.getFolder().getChildFile ("S.xml")));
    EditorTestAccess access{*editor};
};

// The pixel of the bar's text area that stands out most from what lies under the text.
juce::Colour mostDistinct (const juce::Image& image, juce::Colour under)
{
    juce::Colour found = under;
    for (int y = 4; y < image.getHeight() - 4; ++y)
        for (int x = 8; x < image.getWidth() - 8; ++x)
            if (const auto c = image.getPixelAt (x, y); distance (c, under) > distance (found, under))
                found = c;
    return found;
}

TEST_F (NeonDetails, TheBarsValueTextReadsOnItsFillAndBesideIt)
{
    auto& bend = access.bendRange().slider;

    // All fill: the text in the dark ink, which on the bright cyan stands out far more than white.
    bend.setValue (bend.getMaximum());
    const auto fill = NeonLookAndFeel::barFillColour (bend);
    const auto onFill = mostDistinct (EditorTest::snapshot (bend), fill);
    EXPECT_LT (onFill.getPerceivedBrightness(), fill.getPerceivedBrightness() - 0.3f)
        << onFill.toDisplayString (false);

    // No fill under the text: light text on the dark face, as before.
    bend.setValue (bend.getMinimum());
    const auto beside = mostDistinct (EditorTest::snapshot (bend), juce::Colour (NeonPalette::Surface));
    EXPECT_GT (beside.getPerceivedBrightness(), 0.7f) << beside.toDisplayString (false);
}

TEST_F (NeonDetails, AlertsAreDrawnWholeInTheNeonStyle)
{
    const struct
    {
        juce::MessageBoxIconType type;
        NeonColour colour;
    } cases[] = {
        {juce::MessageBoxIconType::WarningIcon, NeonPalette::Yellow},
        {juce::MessageBoxIconType::InfoIcon, NeonPalette::Cyan},
        {juce::MessageBoxIconType::QuestionIcon, NeonPalette::Violet},
    };

    for (const auto& c : cases)
    {
        juce::AlertWindow alert ("Scale Not Loaded", "bad.scl: Scale line 4: not a number", c.type);
        alert.setLookAndFeel (&editor->getLookAndFeel());
        alert.addButton ("OK", 0);
        const auto image = EditorTest::snapshot (alert);

        // The icon's own colour, all of it inside the icon's place (with its glow), none cut off
        // at the window's edge.
        int iconPixels = 0;
        juce::Rectangle<int> spread;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (distance (image.getPixelAt (x, y), juce::Colour (c.colour)) < 60)
                {
                    ++iconPixels;
                    spread =
                        spread.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : spread.getUnion ({x, y, 1, 1});
                }
        EXPECT_GT (iconPixels, 40) << (int) c.type;
        EXPECT_TRUE (NeonLookAndFeel::alertIconArea().expanded (3.0f).toNearestInt().contains (spread))
            << (int) c.type << ": " << spread.toString();

        // The face and the pink frame.
        EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() - 60),
                   juce::Colour (NeonPalette::PopupFace));
        EXPECT_LT (distance (image.getPixelAt (image.getWidth() / 2, 3), juce::Colour (NeonPalette::Pink)),
                   60);
    }
}

TEST (PresetNames, ALongPathGivesUpItsLeadingFoldersFirst)
{
    const juce::Font font (11.5f, juce::Font::bold);
    const juce::String path ("Factory/Keys/Tine Piano");
    const juce::String dropped (juce::CharPointer_UTF8 ("\xe2\x80\xa6/"));
    const auto width = [&font] (const juce::String& text) { return font.getStringWidthFloat (text); };

    const struct
    {
        juce::String text;
        float width;
        juce::String expected;
    } cases[] = {
        {path, width (path), path},                                                 // fits
        {path, width (dropped + "Keys/Tine Piano"), dropped + "Keys/Tine Piano"},   // the top folder goes
        {path, width (dropped + "Keys/Tine Piano") - 1.0f, dropped + "Tine Piano"}, // then the next
        {path, width (dropped + "Tine Piano") - 1.0f, "Tine Piano"},                // the name alone
        {"A very long preset name", 20.0f, "A very long preset name"},              // no folders
    };

    for (const auto& c : cases)
        EXPECT_EQ (fitPathToWidth (c.text, font, c.width), c.expected) << c.width;
}

TEST_F (NeonDetails, TheNameButtonShowsALongNameOnOneLineWithoutItsFolders)
{
    auto& name = access.presetBar().getNameButton();
    ASSERT_EQ (name.getWidth(), 160);
    ASSERT_TRUE (processor.getPresetManager().savePreset ("Factory Sounds/Electric Keys/Tine Piano").wasOk());
    access.presetBar().refresh();
    ASSERT_EQ (name.getButtonText(), "Factory Sounds/Electric Keys/Tine Piano") << "the name itself is kept";

    // Drawn exactly as a button showing the shortened name would be.
    const auto shown = EditorTest::snapshot (name);
    juce::TextButton expected (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6/Tine Piano")));
    expected.setLookAndFeel (&editor->getLookAndFeel());
    expected.setBounds (name.getBounds());
    const auto reference = EditorTest::snapshot (expected);
    int differing = 0;
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
            differing += shown.getPixelAt (x, y) != reference.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST_F (NeonDetails, DelIsDimmedWhenItHasNothingToDelete)
{
    auto& bar = access.presetBar();
    auto& manager = processor.getPresetManager();
    EXPECT_FLOAT_EQ (bar.getDeleteButton().getAlpha(), 0.4f) << "Init";

    ASSERT_TRUE (manager.savePreset ("Pads/Mine").wasOk());
    bar.refresh();
    EXPECT_FLOAT_EQ (bar.getDeleteButton().getAlpha(), 1.0f);

    // Deleted: the sound plays on under its marked name, with nothing left to delete.
    ASSERT_TRUE (manager.deletePreset ("Pads/Mine"));
    manager.setCurrentPresetName ("Pads/Mine (unsaved)");
    bar.refresh();
    EXPECT_FLOAT_EQ (bar.getDeleteButton().getAlpha(), 0.4f);
    EXPECT_TRUE (bar.getDeleteButton().isEnabled()) << "dimmed, not disabled";

    ASSERT_TRUE (manager.savePreset ("Pads/Mine").wasOk());
    bar.refresh();
    EXPECT_FLOAT_EQ (bar.getDeleteButton().getAlpha(), 1.0f);
    manager.resetToInit();
    bar.refresh();
    EXPECT_FLOAT_EQ (bar.getDeleteButton().getAlpha(), 0.4f);
}
} // namespace
