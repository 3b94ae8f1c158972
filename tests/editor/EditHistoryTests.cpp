// Through the editor's own controls: values typed into the value boxes, the Undo and Redo items
// of the background and control menus, and the preset name's modified mark.

#include "tests/editor/EditorTestSupport.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using P = ParamId;

juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

// The first item of a menu whose text starts with the given word, with its text and action.
const juce::PopupMenu::Item* itemStarting (const juce::PopupMenu& menu, const juce::String& word)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text.startsWith (word))
            return &it.getItem();
    return nullptr;
}

class EditHistory : public ::testing::Test
{
protected:
    EditHistory() { EditorTest::installQuietXErrorHandler(); }

    // Types the text into the control's value box and presses Return, as the user would.
    void type (P id, const juce::String& text)
    {
        auto* box = valueBoxOf (access.knob (id).slider);
        ASSERT_NE (box, nullptr);
        box->showEditor();
        auto* entry = box->getCurrentTextEditor();
        ASSERT_NE (entry, nullptr);
        entry->setText (text);
        box->hideEditor (false);
        EditorTest::runPendingMessages();
    }

    float raw (P id) { return processor.parameters.getRawParameterValue (ParameterSet::idOf (id))->load(); }

    // Chooses the menu's "Undo ..." or "Redo ..." item; its text, or empty when it is missing.
    juce::String choose (const juce::PopupMenu& menu, const juce::String& word)
    {
        const auto* item = itemStarting (menu, word);
        if (item == nullptr || ! item->isEnabled || item->action == nullptr)
            return {};
        const auto text = item->text;
        item->action();
        EditorTest::runPendingMessages();
        return text;
    }

    juce::String shownName() { return access.presetBar().getNameButton().getButtonText(); }

    const PresetTestSupport::ScopedTestHome home;
    OrvaneFMProcessor processor;
    std::unique_ptr<OrvaneFMEditor> editor = std::make_unique<OrvaneFMEditor> (
        processor, EditorSettings (home.getFolder().getChildFile ("S.xml")));
    EditorTestAccess access{*editor};
};

TEST_F (EditHistory, ValueBoxesReadUnitsAndLeaveTheValueAloneForAnythingElse)
{
    const struct
    {
        P id;
        const char* text;
        float value;
    } typed[] = {
        {ParameterSet::operatorParam (0, OperatorField::attack), "500 ms", 0.5f},
        {ParameterSet::operatorParam (1, OperatorField::release), "224ms", 0.224f},
        {P::filterCutoff, "4.5kHz", 4500.0f},
        {P::tone, "1 KHZ", 1000.0f},
        {ParameterSet::operatorParam (0, OperatorField::velocity), "50 %", 0.5f},
        {ParameterSet::operatorParam (0, OperatorField::ratio), "x0.5", 0.0f},
        {P::transpose, "-5 st", -5.0f},
        {P::output, "-6dB", -6.0f},
        {P::glide, "1.2 S", 1200.0f},
        {P::delayTime, "0.5 s", 500.0f},
    };
    for (const auto& row : typed)
    {
        type (row.id, row.text);
        EXPECT_NEAR (raw (row.id), row.value, 1e-4f * std::max (1.0f, std::abs (row.value)))
            << ParameterSet::idOf (row.id) << " \"" << row.text << "\"";
    }

    const auto steps = processor.getUndoHistory().getNumUndoSteps();
    EXPECT_EQ (steps, 10) << "each typed value is one step";
    for (const auto* junk : {"abc", "", "500 ms", "50 %%", "4.5 kHz kHz"})
    {
        type (P::filterCutoff, junk);
        EXPECT_NEAR (raw (P::filterCutoff), 4500.0f, 0.01f) << "\"" << junk << "\"";
        EXPECT_EQ (valueBoxOf (access.knob (P::filterCutoff).slider)->getText(), "4.5 kHz") << "shown again";
    }
    EXPECT_EQ (processor.getUndoHistory().getNumUndoSteps(), steps) << "junk is no step";
}

TEST_F (EditHistory, TheMenusUndoAndRedoEachControlsChangeAndTheNameShowsTheMark)
{
    ASSERT_TRUE (processor.getPresetManager().loadPreset ("Factory/Keys/Tine Piano"));
    EditorTest::runMessagesFor (50);
    EXPECT_EQ (shownName(), "Factory/Keys/Tine Piano");
    EXPECT_EQ (choose (editor->backgroundMenu(), "Redo"), "") << "nothing to redo yet";

    type (ParameterSet::operatorParam (0, OperatorField::level), "50");
    access.lfoWave().combo.setSelectedItemIndex (4, juce::sendNotificationSync);
    access.toggle (P::arpOn).button.triggerClick();
    EditorTest::runPendingMessages();
    access.algorithmSelector().getSegment (0).triggerClick();
    EditorTest::runMessagesFor (50);
    EXPECT_EQ (shownName(), "Factory/Keys/Tine Piano *");

    EXPECT_EQ (choose (editor->backgroundMenu(), "Undo"), "Undo Algorithm");
    EXPECT_EQ (choose (access.controlMenu (P::filterCutoff), "Undo"), "Undo Arp On");
    EXPECT_EQ (choose (access.controlMenu (P::lfoWave), "Undo"), "Undo LFO Wave");
    EXPECT_EQ (raw (P::lfoWave), 1.0f);
    EXPECT_EQ (raw (P::arpOn), 0.0f);
    EXPECT_EQ (choose (editor->backgroundMenu(), "Undo"), "Undo Op 1 Level");
    EXPECT_EQ (shownName(), "Factory/Keys/Tine Piano") << "the sound is the preset's again";

    EXPECT_EQ (choose (access.controlMenu (P::reverbMix), "Redo"), "Redo Op 1 Level");
    EXPECT_FLOAT_EQ (raw (ParameterSet::operatorParam (0, OperatorField::level)), 50.0f);
    EXPECT_EQ (shownName(), "Factory/Keys/Tine Piano *");

    EXPECT_EQ (choose (editor->backgroundMenu(), "Undo"), "Undo Op 1 Level");
    EXPECT_EQ (choose (editor->backgroundMenu(), "Undo"), "Undo Load Tine Piano");
    EXPECT_EQ (shownName(), "Init");
}

TEST_F (EditHistory, DoubleClickResetIsOneStep)
{
    editor->addToDesktop (0);
    editor->setVisible (true);
    EditorTest::runPendingMessages();
    const auto id = ParameterSet::operatorParam (1, OperatorField::level);
    type (id, "30");
    auto& slider = access.knob (id).slider;
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    // Two clicks on the knob itself, away from its value box, inside the double-click time.
    auto time = juce::Time::currentTimeMillis();
    const auto at =
        editor->getLocalPoint (&slider, juce::Point<float> ((float) slider.getWidth() / 2.0f, 20.0f));
    for (int i = 0; i < 4; ++i)
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                i % 2 == 0 ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time += 40);
    EditorTest::runPendingMessages();
    ASSERT_FLOAT_EQ (raw (id), 72.0f) << "back to the default";

    EXPECT_EQ (processor.getUndoHistory().getUndoName(), "Op 2 Level");
    EXPECT_EQ (choose (editor->backgroundMenu(), "Undo"), "Undo Op 2 Level");
    EXPECT_FLOAT_EQ (raw (id), 30.0f);
}
} // namespace
