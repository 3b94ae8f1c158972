// The editor as the host opens it: every parameter has one control, the controls and the
// parameters follow each other, the layout, focus, reset gestures and the timer's rules.

#include "engine/AlgorithmTable.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace
{
using TestHelpers::setParameter;

// A control that shows one parameter's value, found by walking the component tree.
struct ValueControl
{
    // Not owned: the editor keeps it, so a ValueControl must not outlive the editor. It has to be
    // one of the kinds collectValueControls accepts, because read() uses its last cast without
    // checking it.
    juce::Component* component = nullptr;

    // The unit depends on the kind: a segment index, a slider value, a combo item ID or 0/1 for a
    // button. A reading is therefore only comparable with an earlier one of the same control.
    double read() const
    {
        if (auto* s = dynamic_cast<Segmented*> (component))
            return s->getSelectedIndex();
        if (auto* s = dynamic_cast<juce::Slider*> (component))
            return s->getValue();
        if (auto* c = dynamic_cast<juce::ComboBox*> (component))
            return c->getSelectedId();
        return dynamic_cast<juce::Button*> (component)->getToggleState() ? 1.0 : 0.0;
    }

    // Moves the control as a user would, to a value other than its current one.
    void move() const
    {
        // A segment's click is posted as a message, while the other kinds notify before returning,
        // so callers run the pending messages before they look at the parameters. Sliders jump to
        // the far side of their travel: one at proportion 0.2 goes to 0.9, one at 0.7 goes to 0.1.
        // Working in proportions keeps this inside skewed and stepped ranges too.
        if (auto* segmented = dynamic_cast<Segmented*> (component))
            segmented->getSegment (segmented->getSelectedIndex() == 0 ? 1 : 0).triggerClick();
        else if (auto* s = dynamic_cast<juce::Slider*> (component))
            s->setValue (
                s->proportionOfLengthToValue (s->valueToProportionOfLength (s->getValue()) < 0.5 ? 0.9 : 0.1),
                juce::sendNotificationSync);
        else if (auto* c = dynamic_cast<juce::ComboBox*> (component))
            c->setSelectedId (c->getSelectedId() == 1 ? 2 : 1, juce::sendNotificationSync);
        else if (auto* b = dynamic_cast<juce::Button*> (component))
            b->setToggleState (! b->getToggleState(), juce::sendNotificationSync);
    }
};

// Appends to found in tree order, parents before later siblings, and leaves what is already there.
// Hidden components are included, since visibility is not checked.
void collectValueControls (juce::Component& parent, std::vector<ValueControl>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (dynamic_cast<Segmented*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr ||
            dynamic_cast<juce::ComboBox*> (child) != nullptr)
        {
            // The walk stops at a match, so the inner parts of a control, such as the buttons of a
            // Segmented or the text label of a slider, are not counted as controls of their own.
            found.push_back ({child});
            continue;
        }
        // Only buttons that toggle hold a value. A plain push button is passed over here, and the
        // walk just looks at its children.
        if (auto* button = dynamic_cast<juce::Button*> (child);
            button != nullptr && button->getClickingTogglesState())
        {
            found.push_back ({child});
            continue;
        }
        collectValueControls (*child, found);
    }
}

// Visits c itself first, then its whole subtree depth first. The loop runs over the live child
// list, so visit must not add or remove components.
void forEachComponent (juce::Component& c, const std::function<void (juce::Component&)>& visit)
{
    visit (c);
    for (auto* child : c.getChildren())
        forEachComponent (*child, visit);
}

// Each test gets its own processor and editor, so parameters start at their defaults and nothing
// leaks between tests. The editor is never put on the desktop; tests drive it by calling its
// callbacks and by pumping messages.
class EditorFixture : public ::testing::Test
{
protected:
    // createEditor hands over ownership of a new editor, which the unique_ptr takes. access binds
    // to *editor, so it relies on editor being declared, and thus initialised, before it.
    EditorFixture()
        : editor (dynamic_cast<OrvaneFMEditor*> (processor.createEditor()))
        , access (*editor)
    {
    }

    // The editor goes while the processor it refers to is still alive. After this access refers to
    // a deleted editor and must not be used.
    ~EditorFixture() override { editor.reset(); }

    // Gives the value in the parameter's own units, for example -5 for a transpose of five down,
    // not the normalised 0..1 value that getValue() returns. The ID must exist, as the pointer is
    // not checked.
    float raw (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    OrvaneFMProcessor processor;
    std::unique_ptr<OrvaneFMEditor> editor;
    EditorTestAccess access;
};

TEST_F (EditorFixture, OpensAsTheCanvasAtFullSize)
{
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1260);
    EXPECT_EQ (editor->getHeight(), 962);
    EXPECT_FLOAT_EQ (editor->getZoom(), 1.0f);
    // The knob has no look of its own but finds the editor's through its parents, so both
    // addresses are the same object.
    EXPECT_EQ (&editor->getLookAndFeel(), &access.feedback().slider.getLookAndFeel());
    EXPECT_NE (dynamic_cast<NeonLookAndFeel*> (&editor->getLookAndFeel()), nullptr);
}

// Changes one parameter at a time and compares every control's reading before and after. Exactly
// one control must differ, and it must not already belong to an earlier parameter, which together
// with the equal counts makes the pairing one to one.
TEST_F (EditorFixture, EveryParameterHasExactlyOneControlThatFollowsIt)
{
    std::vector<ValueControl> controls;
    collectValueControls (*editor, controls);
    EXPECT_EQ (controls.size(), 104u) << "one control per parameter, none extra";

    std::map<juce::Component*, juce::String> owner;
    const auto parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 104);

    for (auto* p : parameters)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        std::vector<double> before;
        for (const auto& c : controls)
            before.push_back (c.read());

        const float old = parameter->getValue();
        // Crosses the middle of the normalised range, so that switches flip and choices land on
        // another item: 0.0 becomes 0.9 and 1.0 becomes 0.1. A small nudge could round back to the
        // same step.
        parameter->setValueNotifyingHost (old < 0.5f ? 0.9f : 0.1f);
        EditorTest::runPendingMessages();

        std::vector<juce::Component*> moved;
        for (size_t i = 0; i < controls.size(); ++i)
            if (controls[i].read() != before[i])
                moved.push_back (controls[i].component);

        EXPECT_EQ (moved.size(), 1u) << parameter->paramID << " moves " << moved.size() << " controls";
        if (moved.size() == 1)
        {
            EXPECT_EQ (owner.count (moved[0]), 0u)
                << parameter->paramID << " shares a control with " << owner[moved[0]];
            owner[moved[0]] = parameter->paramID;
        }

        // Puts the old value back before the next round, so each parameter is tested against the
        // same starting state.
        parameter->setValueNotifyingHost (old);
        EditorTest::runPendingMessages();
    }
}

// The reverse direction: a control wired to no parameter gives a count of 0, and one that drags a
// second parameter along gives 2.
TEST_F (EditorFixture, MovingEachControlChangesItsOneParameter)
{
    std::vector<ValueControl> controls;
    collectValueControls (*editor, controls);
    const auto parameters = processor.getParameters();

    for (const auto& control : controls)
    {
        std::vector<float> before;
        for (auto* p : parameters)
            before.push_back (p->getValue());

        control.move();
        EditorTest::runPendingMessages();

        int changed = 0;
        for (int i = 0; i < parameters.size(); ++i)
            changed += parameters[i]->getValue() != before[(size_t) i] ? 1 : 0;
        EXPECT_EQ (changed, 1) << control.component->getName() << " at "
                               << control.component->getBounds().toString();

        // Restores every parameter, not just the one expected to change, so a failure for one
        // control does not spread to the controls after it.
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost (before[(size_t) i]);
        EditorTest::runPendingMessages();
    }
}

TEST_F (EditorFixture, AParameterChangedOnAnotherThreadMovesItsControlOnceMessagesRun)
{
    std::thread host (
        [this]
        {
            setParameter (processor.parameters, "feedback", 0.75f);
            setParameter (processor.parameters, "lfoWave", 4.0f);
            setParameter (processor.parameters, "arpOn", 1.0f);
        });
    // Joining before any message runs means all three changes were made off the message thread and
    // their control updates are still waiting in the queue.
    host.join();
    EditorTest::runPendingMessages();

    EXPECT_NEAR (access.feedback().slider.getValue(), 0.75, 1e-6);
    // Combo item IDs start at 1 because JUCE reserves 0 for no selection, so choice 4 has ID 5.
    EXPECT_EQ (access.lfoWave().combo.getSelectedId(), 5);
    EXPECT_EQ (access.lfoWave().combo.getText(), "Square");
    // Switching the arpeggiator on must leave the separate HOLD toggle alone.
    EXPECT_EQ (access.arpHold().button.getToggleState(), false);
}

TEST_F (EditorFixture, NoComponentTakesTheKeyboardFocus)
{
    int checked = 0;
    forEachComponent (*editor,
                      [&checked] (juce::Component& c)
                      {
                          ++checked;
                          EXPECT_FALSE (c.getWantsKeyboardFocus())
                              << typeid (c).name() << " " << c.getBounds().toString();
                          EXPECT_FALSE (c.getMouseClickGrabsKeyboardFocus()) << typeid (c).name();
                      });
    // Guards against a pass that proves nothing: a walk that found only a few components would
    // satisfy the checks above.
    EXPECT_GT (checked, 250);
}

TEST_F (EditorFixture, ControlsSitWhereTheLayoutPutsThemWithTheirCaptions)
{
    struct Case
    {
        LabelledKnob* knob;
        juce::Rectangle<int> bounds;
        const char* caption;
    };
    // Operators are indexed from 0, so op (1) is operator 2. op() returns its struct by value, but
    // ratio and the other knobs in it are references to the editor's own, so these pointers stay
    // valid after the temporary is gone.
    const std::vector<Case> knobs{
        {&access.feedback(), {34, 432, 66, 78}, "FEEDBACK"},
        {&access.op (1).ratio, {510, 247, 64, 64}, "RATIO"},
        {&access.op (3).levelScale, {1168, 449, 64, 64}, "LEVEL KS"},
        {&access.op (0).attack, {842, 146, 64, 64}, "ATTACK"},
        {&access.lfoRate(), {150, 574, 66, 78}, "RATE"},
        {&access.delayTime(), {504, 862, 66, 78}, "TIME"},
        {&access.arpGate(), {312, 862, 66, 78}, "GATE"},
    };
    for (const auto& c : knobs)
    {
        EXPECT_EQ (c.knob->slider.getBounds(), c.bounds) << c.caption;
        EXPECT_EQ (c.knob->caption.getText(), c.caption);
        // The caption is a 14-pixel strip directly on top of the knob: for FEEDBACK, with its top
        // at 432, it spans 418 to 432 at the same x and width.
        EXPECT_EQ (c.knob->caption.getBounds(), c.bounds.withY (c.bounds.getY() - 14).withHeight (14))
            << c.caption;
        EXPECT_TRUE (c.knob->caption.isVisible());
        EXPECT_FALSE (c.knob->slider.getTooltip().isEmpty());
    }

    EXPECT_EQ (access.op (0).ratio.caption.getFont().getHeight(), 10.0f);
    EXPECT_EQ (access.op (0).ratio.slider.getTextBoxWidth(), 70);
    EXPECT_EQ (access.op (0).ratio.slider.getTextBoxHeight(), 15);
    EXPECT_EQ (access.feedback().caption.getFont().getHeight(), 10.5f);
    EXPECT_EQ (access.feedback().slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);

    EXPECT_EQ (access.lfoWave().combo.getBounds(), juce::Rectangle<int> (28, 572, 112, 24));
    EXPECT_EQ (access.lfoWave().caption.getBounds(), juce::Rectangle<int> (28, 556, 112, 16));
    EXPECT_FALSE (access.op (2).wave.caption.isVisible());
    EXPECT_EQ (access.op (2).wave.combo.getBounds(), juce::Rectangle<int> (336, 366, 112, 22));
    EXPECT_EQ (access.op (2).am.button.getButtonText(), "AM");
    EXPECT_EQ (access.op (2).am.button.getBounds(), juce::Rectangle<int> (336, 392, 44, 18));

    EXPECT_EQ (access.pitchBend().slider.getBounds(), juce::Rectangle<int> (608, 533, 72, 12));
    EXPECT_EQ (access.pitchBend().slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (access.pitchBend().caption.isVisible());
    EXPECT_FALSE (access.modWheel().caption.isVisible());
    EXPECT_EQ (access.bendRange().slider.getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_EQ (access.bendRange().caption.getBounds(), juce::Rectangle<int> (448, 604, 62, 14));

    EXPECT_EQ (access.algorithmSelector().getBounds(), juce::Rectangle<int> (28, 150, 276, 26));
    EXPECT_EQ (access.algorithmView().getBounds(), juce::Rectangle<int> (28, 182, 276, 230));
    EXPECT_EQ (access.meter().getBounds(), juce::Rectangle<int> (1224, 842, 10, 98));
    EXPECT_EQ (access.scope().getBounds(), juce::Rectangle<int> (884, 10, 360, 64));
    EXPECT_EQ (access.presetBar().getBounds(), juce::Rectangle<int> (884, 82, 360, 26));

    EXPECT_EQ (access.algorithmView().getTooltip(),
               "The current algorithm. Operator 4 can feed back into itself");
    EXPECT_EQ (access.lfoSync().button.getTooltip(), "Lock the LFO to the host tempo");
    EXPECT_EQ (access.op (1).fine.slider.getTooltip(),
               "Adds a fraction to the ratio (x1 + 41% = x1.41): inharmonic, bell-like partials");
}

// Relies on each collected kind, Segmented included, being a TooltipClient, since the cast is used
// directly.
TEST_F (EditorFixture, EveryValueControlHasATooltip)
{
    std::vector<ValueControl> controls;
    collectValueControls (*editor, controls);
    for (const auto& c : controls)
        EXPECT_FALSE (dynamic_cast<juce::TooltipClient*> (c.component)->getTooltip().isEmpty())
            << c.component->getBounds().toString();
}

// Builds an event at the centre of target, in its own coordinates, with the press at the same
// place and time so that it does not count as a drag. The click count is a parameter because a
// double click has to report 2.
juce::MouseEvent mouseEvent (juce::Component& target, juce::ModifierKeys mods, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> centre = target.getLocalBounds().getCentre().toFloat();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, mods, 0.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &target, &target, now, centre, now, clicks, false);
}

// Each control is first moved off its default, as otherwise a reset that did nothing would pass.
// The handlers are called directly, so the parameters can be read straight after without running
// messages.
TEST_F (EditorFixture, DoubleClickOrAltClickReturnsAControlToItsDefault)
{
    setParameter (processor.parameters, "pitchBend", 0.8f);
    setParameter (processor.parameters, "op2Decay", 7.0f);
    setParameter (processor.parameters, "transpose", -5.0f);
    EditorTest::runPendingMessages();

    auto& bend = access.pitchBend().slider;
    bend.mouseDoubleClick (mouseEvent (bend, {}, 2));
    EXPECT_FLOAT_EQ (raw ("pitchBend"), 0.0f) << "the on-screen bend centres";

    auto& decay = access.op (1).decay.slider;
    decay.mouseDoubleClick (mouseEvent (decay, {}, 2));
    // Operator 2 is checked because its decay default is its own: a reset to a value shared by all
    // operators would show up here.
    EXPECT_NEAR (raw ("op2Decay"), 1.2f, 1e-4f) << "operator 2's own default";

    auto& transpose = access.transpose().slider;
    // The reset needs Alt held at the press. The release follows so that the slider is not left in
    // the middle of a gesture.
    transpose.mouseDown (mouseEvent (
        transpose,
        juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier), 1));
    transpose.mouseUp (mouseEvent (transpose, juce::ModifierKeys (juce::ModifierKeys::altModifier), 1));
    EXPECT_FLOAT_EQ (raw ("transpose"), 0.0f);
}

// The roles come from AlgorithmTable: a carrier's role knobs turn pink and a modulator's cyan. The
// attack and rate scale knobs keep their colours whatever the role.
TEST_F (EditorFixture, AlgorithmChangeRecoloursTheRoleKnobsWithinOneTick)
{
    const juce::Colour pink = NeonPalette::Pink, cyan = NeonPalette::Cyan;
    const auto fill = [] (LabelledKnob& k)
    { return k.slider.findColour (juce::Slider::rotarySliderFillColourId); };

    // These are zero-based indices, while the failure messages print them from 1. Running them on
    // one editor also checks that a knob changes back when its operator's role does.
    for (const int algorithm : {0, 4, 5, 6, 7, 2})
    {
        setParameter (processor.parameters, "algorithm", (float) algorithm);
        // Calls the timer directly, so exactly one tick separates the change from the checks.
        editor->timerCallback();

        for (int n = 0; n < 4; ++n)
        {
            const bool carrier = AlgorithmTable[(size_t) algorithm].isCarrier[(size_t) n];
            for (auto* knob : access.op (n).roleKnobs())
                EXPECT_EQ (fill (*knob), carrier ? pink : cyan)
                    << "algorithm " << algorithm + 1 << " op " << n + 1;
            EXPECT_EQ (fill (access.op (n).attack), juce::Colour (NeonPalette::Orange));
            EXPECT_EQ (fill (access.op (n).rateScale), juce::Colour (NeonPalette::Violet));
        }
        EXPECT_EQ (access.lastAlgorithm(), algorithm);
    }
}

// The readout is the coarse ratio times one plus the fine amount. Coarse step 0 stands for 0.5,
// step 1 with 0.41 gives 1 x 1.41 = 1.41, and step 16 with 0.99 gives 16 x 1.99 = 31.84. Operator
// 4 is left at its defaults and reads 1.
TEST_F (EditorFixture, RatioReadoutsShowTheEffectiveRatio)
{
    setParameter (processor.parameters, "op1Ratio", 0.0f);
    setParameter (processor.parameters, "op1Fine", 0.0f);
    setParameter (processor.parameters, "op2Ratio", 1.0f);
    setParameter (processor.parameters, "op2Fine", 0.41f);
    setParameter (processor.parameters, "op3Ratio", 16.0f);
    setParameter (processor.parameters, "op3Fine", 0.99f);
    editor->timerCallback();

    EXPECT_FLOAT_EQ (access.lastRatio (0), 0.5f);
    EXPECT_NEAR (access.lastRatio (1), 1.41f, 1e-5f);
    EXPECT_NEAR (access.lastRatio (2), 31.84f, 1e-4f);
    EXPECT_FLOAT_EQ (access.lastRatio (3), 1.0f);
}

TEST_F (EditorFixture, ModeDependentControlsAreDimmedNotDisabled)
{
    setParameter (processor.parameters, "lfoSync", 1.0f);
    editor->timerCallback();
    // JUCE stores a component's alpha in 8 bits, so 0.35 comes back as 89/255, about 0.349. The
    // tolerance of 0.005 covers that rounding; full opacity is exact and needs none.
    EXPECT_NEAR (access.lfoRate().slider.getAlpha(), 0.35f, 0.005f);
    EXPECT_NEAR (access.lfoRate().caption.getAlpha(), 0.5f, 0.005f);
    EXPECT_FLOAT_EQ (access.lfoDivision().combo.getAlpha(), 1.0f);
    // Dimming is only a hint: the knob still accepts input, so the rate can be set while the LFO
    // is synced.
    EXPECT_TRUE (access.lfoRate().slider.isEnabled());

    setParameter (processor.parameters, "lfoSync", 0.0f);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (access.lfoRate().slider.getAlpha(), 1.0f);
    EXPECT_NEAR (access.lfoDivision().combo.getAlpha(), 0.4f, 0.005f);
    EXPECT_NEAR (access.lfoDivision().caption.getAlpha(), 0.5f, 0.005f);

    // Delay: synced by default, so the free time is dimmed.
    EXPECT_NEAR (access.delayTime().slider.getAlpha(), 0.35f, 0.005f);
    EXPECT_FLOAT_EQ (access.delayDivision().combo.getAlpha(), 1.0f);

    // Arpeggiator off by default: its settings dimmed, HOLD at 40 %.
    EXPECT_NEAR (access.arpMode().combo.getAlpha(), 0.4f, 0.005f);
    EXPECT_NEAR (access.arpGate().slider.getAlpha(), 0.35f, 0.005f);
    EXPECT_NEAR (access.arpHold().button.getAlpha(), 0.4f, 0.005f);
    setParameter (processor.parameters, "arpOn", 1.0f);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (access.arpMode().combo.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (access.arpHold().button.getAlpha(), 1.0f);
}

TEST_F (EditorFixture, LegatoIsFadedInPolyAndStillToggles)
{
    editor->timerCallback();
    EXPECT_EQ (access.voiceMode().getSelectedIndex(), 0);
    EXPECT_NEAR (access.legato().button.getAlpha(), 0.4f, 0.005f);

    access.legato().button.triggerClick();
    // triggerClick only posts the click, so the parameter has not changed until the messages have
    // run.
    EditorTest::runPendingMessages();
    EXPECT_FLOAT_EQ (raw ("legato"), 1.0f);

    access.voiceMode().getSegment (1).triggerClick();
    EditorTest::runPendingMessages();
    // The click changes the parameter; the fade is brought up to date by the timer, hence the
    // explicit tick.
    editor->timerCallback();
    EXPECT_FLOAT_EQ (raw ("voiceMode"), 1.0f);
    EXPECT_FLOAT_EQ (access.legato().button.getAlpha(), 1.0f);
}

// Each lit lamp moves up (or down) with its voice's own bend, by at most three pixels.
TEST_F (EditorFixture, VoiceLampsMoveWithTheirVoicesBend)
{
    // One pixel per two units of bend, limited to three either way: 2 gives 1, and -48 would give
    // -24 but stops at -3.
    EXPECT_EQ (NightScene::lampOffset (0.0f), 0.0f);
    EXPECT_EQ (NightScene::lampOffset (0.2f), 0.0f) << "too small to show";
    EXPECT_EQ (NightScene::lampOffset (2.0f), 1.0f);
    EXPECT_EQ (NightScene::lampOffset (-48.0f), -3.0f);

    // Three active voices light lamps 0 to 2. Voice 1 gets no bend, so its lamp is the resting
    // height that the other two are measured from.
    processor.displayTaps.activeVoiceCount.store (3);
    processor.displayTaps.voiceBend[0].store (48.0f);
    processor.displayTaps.voiceBend[2].store (-4.0f);
    access.tick();

    // The first row of a lamp's full colour, down its middle column.
    const auto image = access.scene().createComponentSnapshot ({1025, 900, 50, 30}, true, 1.0f);
    const auto topOf = [&image] (int lamp)
    {
        // Lamps are 15 pixels apart from x = 1030, and the snapshot starts at x = 1025. Adding 4
        // gives the middle column, so lamp 2 is read at 1030 + 30 + 4 - 1025 = 39.
        const int x = 1030 + 15 * lamp + 4 - 1025;
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y) == juce::Colour (NeonPalette::Cyan))
                return y;
        return -1;
    };
    // topOf gives -1 when no pixel matches, so an unlit reference lamp must stop the test before
    // its row is used.
    ASSERT_GE (topOf (1), 0);
    // Image rows count downwards, so an upward bend means a smaller row. A bend of 48 hits the
    // limit of 3 up, and -4 moves 2 down.
    EXPECT_EQ (topOf (0), topOf (1) - 3);
    EXPECT_EQ (topOf (2), topOf (1) + 2);
}

TEST_F (EditorFixture, TheTimerConsumesThePeakAndTracksThePublishedValues)
{
    processor.displayTaps.outputPeak.store (0.5f);
    processor.displayTaps.activeVoiceCount.store (5);
    processor.midiPitchBend.store (-0.5f);
    processor.midiModWheel.store (0.25f);
    editor->timerCallback();

    EXPECT_FLOAT_EQ (access.meter().displayLevel, 0.5f);
    // The tick reads the peak and sets it to zero in one step, so a peak is shown once and the
    // next tick starts from nothing.
    EXPECT_FLOAT_EQ (processor.displayTaps.outputPeak.load(), 0.0f) << "taken by an exchange";
    EXPECT_EQ (access.lastVoiceCount(), 5);
    EXPECT_FLOAT_EQ (access.lastMidiBend(), -0.5f);
    EXPECT_FLOAT_EQ (access.lastMidiWheel(), 0.25f);

    editor->timerCallback();
    // With the peak now zero, the level decays by a factor: 0.5 x 0.8 = 0.4.
    EXPECT_FLOAT_EQ (access.meter().displayLevel, 0.4f) << "falls by 0.8 a tick";

    // Changes of at most 0.002 are not worth a repaint.
    processor.midiPitchBend.store (-0.5015f);
    editor->timerCallback();
    // The bend moved by only 0.0015, so the last shown value stays at -0.5.
    EXPECT_FLOAT_EQ (access.lastMidiBend(), -0.5f);
}

TEST_F (EditorFixture, FloorPhaseWrapsAfterEighteenTicks)
{
    const float start = access.gridPhase();
    EXPECT_NEAR (start, 1.0f / 18.0f, 1e-6f) << "one tick ran in the constructor";
    // No messages are pumped here, so the editor's own timer adds no ticks. With the one from the
    // constructor, these 17 make 18 steps of 1/18, a full turn back to about 0. The bounds leave
    // room for rounding in the sum.
    for (int i = 0; i < 17; ++i)
        editor->timerCallback();
    EXPECT_LT (access.gridPhase(), 0.01f);
    EXPECT_GE (access.gridPhase(), 0.0f);
}

// Works without the fixture because the parameters have to be set before the editor exists. No
// message or tick runs after createEditor, so everything checked must have been put in place by
// the constructor.
TEST (EditorLifecycle, ANewEditorShowsTheCurrentSoundAtOnce)
{
    OrvaneFMProcessor processor;
    setParameter (processor.parameters, "algorithm", 7.0f);
    setParameter (processor.parameters, "filterSlope", 0.0f);
    setParameter (processor.parameters, "op3Level", 50.0f);

    // Declared after the processor, so it is destroyed first.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    EditorTestAccess access (*dynamic_cast<OrvaneFMEditor*> (editor.get()));
    EXPECT_EQ (access.algorithmSelector().getSelectedIndex(), 7);
    EXPECT_EQ (access.lastAlgorithm(), 7) << "the constructor's tick set the roles";
    EXPECT_EQ (access.op (2).level.slider.getValue(), 50.0);
    // Pink shows that the constructor coloured the knob by role: operator 3 is a carrier in the
    // algorithm at index 7.
    EXPECT_EQ (access.op (2).level.slider.findColour (juce::Slider::rotarySliderFillColourId),
               juce::Colour (NeonPalette::Pink));
}
} // namespace
