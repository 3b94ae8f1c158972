// Everything the editor opens takes the editor's zoom: menus, tooltips, dialogs and alerts; and
// the dialogs and alerts open over the editor.

#include "tests/editor/EditorTestSupport.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using P = ParamId;

juce::Component* visibleDesktopWindow (const juce::String& name)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == name && c->isVisible())
            return c;
    return nullptr;
}

juce::MouseEvent mouseEvent (juce::Component& component, juce::ModifierKeys mods, juce::Point<float> position)
{
    return EditorTest::mouseEventAt (component, position, mods, position);
}

void rightClick (juce::Component& component)
{
    const auto event = mouseEvent (component, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                                   component.getLocalBounds().getCentre().toFloat());
    component.mouseDown (event);
    component.mouseUp (event);
}

// The scale a window is shown at on the screen, and whether its size on the screen is its own
// size times that scale.
struct OnScreen
{
    float scale;
    bool sizeMatches;
    juce::Point<int> centre;
};

OnScreen onScreen (juce::Component& window)
{
    const float scale = juce::Component::getApproximateScaleFactorForComponent (&window);
    const auto screen = window.getScreenBounds();
    const bool matches = std::abs (screen.getWidth() - window.getWidth() * scale) <= 1.0f &&
                         std::abs (screen.getHeight() - window.getHeight() * scale) <= 1.0f;
    return {scale, matches, screen.getCentre()};
}

class OpenedAtTheZoom : public ::testing::Test
{
protected:
    OpenedAtTheZoom()
    {
        EditorTest::installQuietXErrorHandler();
        editor = std::make_unique<OrvaneFMEditor> (processor,
                                                   EditorSettings (home.getFolder().getChildFile ("S.xml")));
        editor->addToDesktop (0);
        editor->setTopLeftPosition (20, 30);
        editor->setVisible (true);
        EditorTest::focusWindowOf (*editor);
    }

    ~OpenedAtTheZoom() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
        EditorTest::runMessagesFor (20);
    }

    void setZoom (float zoom)
    {
        editor->setZoom (zoom, false);
        EditorTest::runPendingMessages();
    }

    const PresetTestSupport::ScopedTestHome home;
    OrvaneFMProcessor processor;
    std::unique_ptr<OrvaneFMEditor> editor;
};

TEST_F (OpenedAtTheZoom, EveryMenuTakesTheEditorsZoom)
{
    EditorTestAccess access (*editor);

    const std::vector<std::pair<const char*, std::function<void()>>> openers{
        {"a knob's menu", [&] { rightClick (access.knob (P::filterReso).slider); }},
        {"a switch's menu", [&] { rightClick (access.toggle (P::lfoSync).button); }},
        {"the background menu", [&] { rightClick (access.scene()); }},
        {"the zoom button's menu", [&] { access.zoomButton().triggerClick(); }},
        {"the preset menu", [&] { access.presetBar().getNameButton().triggerClick(); }},
        {"a choice box", [&] { access.lfoWave().combo.showPopup(); }},
    };

    for (const float zoom : {0.75f, 1.0f, 2.0f})
    {
        setZoom (zoom);
        for (const auto& [what, open] : openers)
        {
            open();
            EditorTest::runMessagesFor (20);
            auto* menu = visibleDesktopWindow ("menu");
            ASSERT_NE (menu, nullptr) << what << " at " << zoom;
            const auto shown = onScreen (*menu);
            EXPECT_NEAR (shown.scale, zoom, 0.001f) << what;
            EXPECT_TRUE (shown.sizeMatches)
                << what << " at " << zoom << ": " << menu->getScreenBounds().toString();
            juce::PopupMenu::dismissAllActiveMenus();
            EditorTest::runMessagesFor (20);
        }
    }
}

TEST_F (OpenedAtTheZoom, TooltipsTakeTheEditorsZoom)
{
    EditorTestAccess access (*editor);
    auto& tooltip = access.tooltipWindow();
    auto& cutoff = access.knob (P::filterCutoff).slider;

    std::optional<juce::Rectangle<int>> canvasBounds;
    for (const float zoom : {0.75f, 1.0f, 2.0f})
    {
        setZoom (zoom);
        tooltip.displayTip (cutoff.localPointToGlobal (cutoff.getLocalBounds().getCentre()),
                            cutoff.getTooltip());
        ASSERT_TRUE (tooltip.isVisible());
        EXPECT_NEAR (juce::Component::getApproximateScaleFactorForComponent (&tooltip), zoom, 0.001f);

        // The same tip in canvas units at every zoom, so zoom times as large on the screen.
        const auto bounds = tooltip.getBounds();
        if (canvasBounds)
        {
            EXPECT_EQ (bounds.getWidth(), canvasBounds->getWidth()) << zoom;
        }
        canvasBounds = bounds;
        EXPECT_NEAR (editor->getLocalArea (&tooltip, tooltip.getLocalBounds().toFloat()).getWidth(),
                     (float) bounds.getWidth() * zoom, 0.01f);
        tooltip.hideTip();
    }
}

TEST_F (OpenedAtTheZoom, DialogsAndAlertsOpenOverTheEditorAtItsZoom)
{
    EditorTestAccess access (*editor);
    auto& bar = access.presetBar();
    ASSERT_TRUE (processor.getPresetManager().savePreset ("Mine").wasOk());
    bar.refresh();
    const auto missingScale = home.getFolder().getChildFile ("missing.scl");

    const std::vector<std::pair<const char*, std::function<juce::AlertWindow*()>>> openers{
        {"Save",
         [&]
         {
             bar.getSaveButton().triggerClick();
             EditorTest::runPendingMessages();
             return bar.getOpenDialog();
         }},
        {"Delete",
         [&]
         {
             bar.getDeleteButton().triggerClick();
             EditorTest::runPendingMessages();
             return bar.getOpenDialog();
         }},
        {"a failed load",
         [&]
         {
             bar.choosePreset ("Gone");
             EditorTest::runPendingMessages();
             return bar.getOpenDialog();
         }},
        {"a tuning alert",
         [&]
         {
             editor->loadScaleFrom (missingScale);
             EditorTest::runPendingMessages();
             return access.tuningAlert();
         }},
    };

    for (const float zoom : {0.75f, 1.0f, 2.0f})
    {
        setZoom (zoom);
        const auto editorCentre = editor->getScreenBounds().getCentre();
        const bool editorFitsTheScreen = zoom <= 1.0f;

        for (const auto& [what, open] : openers)
        {
            auto* dialog = open();
            ASSERT_NE (dialog, nullptr) << what;
            const auto shown = onScreen (*dialog);
            EXPECT_NEAR (shown.scale, zoom, 0.001f) << what;
            EXPECT_TRUE (shown.sizeMatches) << what << " at " << zoom;
            if (editorFitsTheScreen)
            {
                EXPECT_LE (shown.centre.getDistanceFrom (editorCentre), 2)
                    << what << " at " << zoom << ": " << dialog->getScreenBounds().toString() << " over "
                    << editor->getScreenBounds().toString();
            }
            dialog->exitModalState (0);
            EditorTest::runMessagesFor (20);
        }
    }
}
} // namespace
