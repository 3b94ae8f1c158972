// What assistive technology learns of the controls: each one's title (its section and caption)
// and its value; and still no control takes the keyboard focus.

#include "tests/editor/EditorTestSupport.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using P = ParamId;

// Runs a real editor on a real processor and reads its controls through their JUCE accessibility
// handlers, the way a screen reader would. The fixture builds the editor and puts it on the
// desktop before each test; the tests then reach controls by parameter through `access`. One test
// walks the whole control table for titles and values, one follows a click on a segmented control
// through to the reported state, and one walks the component tree for keyboard focus.
class Accessibility : public ::testing::Test
{
protected:
    Accessibility()
    {
        EditorTest::installQuietXErrorHandler();
        editor->addToDesktop (0); // handlers exist only for components in a window
        editor->setVisible (true);
    }

    // Declaration order matters: members are built top to bottom and destroyed in reverse. The
    // settings path comes from `home`, the editor is built on `processor`, and `access` is built
    // from `*editor`, so each must come after what it uses.
    const PresetTestSupport::ScopedTestHome home;
    OrvaneFMProcessor processor;
    std::unique_ptr<OrvaneFMEditor> editor = std::make_unique<OrvaneFMEditor> (
        processor, EditorSettings (home.getFolder().getChildFile ("S.xml")));
    EditorTestAccess access{*editor};
};

TEST_F (Accessibility, EveryControlIsTitledBySectionAndCaptionAndReadsItsValue)
{
    // Counts how many controls carry each title; a new entry starts at 0, so a unique title ends
    // at 1.
    std::map<juce::String, int> titles;
    for (const auto& entry : controlTable())
    {
        auto& component = access.controlOf (entry.parameter);
        const auto title = component.getTitle();
        const auto id = ParameterSet::idOf (entry.parameter);
        ++titles[title];

        EXPECT_TRUE (title.startsWith (entry.section)) << id << ": " << title;
        EXPECT_GT (title.length(), 2) << id;

        auto* handler = component.getAccessibilityHandler();
        // A null handler ends the whole test here, because the lines below dereference it.
        ASSERT_NE (handler, nullptr) << id;
        EXPECT_EQ (handler->getTitle(), title) << id;

        auto* value = handler->getValueInterface();
        ASSERT_NE (value, nullptr) << id << ": no value";
        // Sliders and combo boxes are compared with the text they show; any other kind of control
        // is only required to have a value interface.
        if (auto* slider = dynamic_cast<juce::Slider*> (&component))
            EXPECT_EQ (value->getCurrentValueAsString(), slider->getTextFromValue (slider->getValue())) << id;
        else if (auto* combo = dynamic_cast<juce::ComboBox*> (&component))
        {
            EXPECT_EQ (value->getCurrentValueAsString(), combo->getText()) << id;
            EXPECT_NE (handler->getTitle(), combo->getText())
                << id << ": titled by its caption, not its value";
            EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::comboBox);
        }
    }

    // The section prefix check alone would let two controls of one section share a title.
    for (const auto& [title, count] : titles)
        EXPECT_EQ (count, 1) << "\"" << title << "\" names more than one control";

    // As the user reads them.
    const std::pair<P, const char*> examples[] = {
        {ParameterSet::operatorParam (0, OperatorField::attack), "Op 1 Attack"},
        {ParameterSet::operatorParam (3, OperatorField::rateScale), "Op 4 Rate KS"},
        {ParameterSet::operatorParam (1, OperatorField::wave), "Op 2 Wave"}, // no caption shown
        {ParameterSet::operatorParam (2, OperatorField::am), "Op 3 AM"},
        {P::filterCutoff, "Filter Cutoff"},
        {P::velBright, "Tone Vel > Bright"},
        {P::tone, "Tone"},
        {P::lfoDivision, "LFO Sync Rate"},
        {P::delayDivision, "Delay Sync Time"}, // captioned TIME like the free delay time
        {P::delayTime, "Delay Time"},
        {P::delayPingPong, "Delay Ping-Pong"},
        {P::pitchBend, "Voice Pitch Bend"},
        {P::voiceMode, "Voice Mode"},
        {P::algorithm, "Algorithm"},
        {P::output, "Output Level"},
    };
    // Operator indices count from 0 but titles from 1, so operatorParam (3, rateScale) must read
    // "Op 4 Rate KS".
    for (const auto& [id, title] : examples)
        EXPECT_EQ (access.controlOf (id).getTitle(), title) << ParameterSet::idOf (id);
}

TEST_F (Accessibility, ASegmentedControlReadsItsLitSegmentAndSwitchesReadChecked)
{
    auto& mode = access.voiceMode();
    auto* handler = mode.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "POLY");

    // triggerClick only posts the click, so the message queue has to run before the new state can
    // be read.
    mode.getSegment (1).triggerClick();
    EditorTest::runPendingMessages();
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "MONO");
    auto* segment = mode.getSegment (1).getAccessibilityHandler();
    ASSERT_NE (segment, nullptr);
    EXPECT_TRUE (segment->getCurrentState().isCheckable());
    EXPECT_TRUE (segment->getCurrentState().isChecked());
    // The previously lit segment must be unchecked too: the selection moves, it does not add up.
    EXPECT_FALSE (mode.getSegment (0).getAccessibilityHandler()->getCurrentState().isChecked());

    auto& sync = access.toggle (P::lfoSync).button;
    EXPECT_EQ (sync.getAccessibilityHandler()->getTitle(), "LFO Sync");
    EXPECT_TRUE (sync.getAccessibilityHandler()->getCurrentState().isCheckable());
}

TEST_F (Accessibility, NoControlTakesTheKeyboardFocus)
{
    // After the handlers were made and a choice box changed (which rebuilds parts of it).
    for (const auto& entry : controlTable())
        juce::ignoreUnused (access.controlOf (entry.parameter).getAccessibilityHandler());
    access.lfoWave().combo.setSelectedItemIndex (2);
    EditorTest::runPendingMessages();

    // A std::function lets the lambda call itself through the captured reference; an `auto` lambda
    // could not name itself.
    std::function<void (juce::Component&)> check = [&check] (juce::Component& c)
    {
        EXPECT_FALSE (c.getWantsKeyboardFocus()) << c.getTitle() << " " << c.getName();
        for (auto* child : c.getChildren())
            if (dynamic_cast<juce::TooltipWindow*> (child) == nullptr)
                check (*child);
    };
    // Starting at the editor checks the editor itself as well as its descendants.
    check (*editor);
}
} // namespace
