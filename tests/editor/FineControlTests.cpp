// Fine control through the real controls: Shift-drag on knobs and bars, the wheel on choice
// boxes and segmented controls.

#include "tests/editor/EditorTestSupport.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using P = ParamId;

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods)
{
    return EditorTest::mouseEventAt (component, position, mods,
                                     component.getLocalBounds().getCentre().toFloat());
}

class FineControl : public ::testing::Test
{
protected:
    FineControl() { EditorTest::installQuietXErrorHandler(); }

    // Presses at the slider's centre, drags through the moves (each with or without Shift) and
    // lets go; returns how far the value moved, as a proportion of its range.
    double drag (juce::Slider& slider, std::vector<std::pair<juce::Point<float>, bool>> moves,
                 bool shiftAtPress = false)
    {
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        const auto mods = [] (bool shift)
        {
            return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier |
                                       (shift ? juce::ModifierKeys::shiftModifier : 0));
        };
        const double before = slider.valueToProportionOfLength (slider.getValue());
        slider.mouseDown (mouseAt (slider, centre, mods (shiftAtPress)));
        for (const auto& [by, shift] : moves)
            slider.mouseDrag (mouseAt (slider, centre + by, mods (shift)));
        slider.mouseUp (mouseAt (slider, centre + moves.back().first, juce::ModifierKeys()));
        return slider.valueToProportionOfLength (slider.getValue()) - before;
    }

    const PresetTestSupport::ScopedTestHome home;
    OrvaneFMProcessor processor;
    std::unique_ptr<OrvaneFMEditor> editor = std::make_unique<OrvaneFMEditor> (
        processor, EditorSettings (home.getFolder().getChildFile ("S.xml")));
    EditorTestAccess access{*editor};
};

TEST_F (FineControl, ShiftDragMovesAKnobATenthAsFar)
{
    auto& reso = access.knob (P::filterReso).slider; // 0..1, at 0
    auto& parameter = *processor.parameters.getParameter ("filterReso");
    const juce::Point<float> up (0.0f, -50.0f);

    const double plain = drag (reso, {{up, false}});
    EXPECT_NEAR (plain, 50.0 / reso.getMouseDragSensitivity(), 0.01);
    EXPECT_NEAR (parameter.getValue(), reso.valueToProportionOfLength (reso.getValue()), 1e-6)
        << "the parameter follows";

    reso.setValue (0.0);
    EXPECT_NEAR (drag (reso, {{up, true}}), plain / 10.0, 0.002);

    // Shift let go in the middle of a drag: the value goes on from where it was, at full speed.
    reso.setValue (0.0);
    EXPECT_NEAR (drag (reso, {{up, true}, {up * 2.0f, false}}), plain / 10.0 + plain, 0.004);

    // Shift pressed in the middle of a drag: no jump, then a tenth as far.
    reso.setValue (0.0);
    EXPECT_NEAR (drag (reso, {{up, false}, {up * 2.0f, true}}), plain + plain / 10.0, 0.004);
}

TEST_F (FineControl, ShiftDragOnABarNeitherJumpsToThePointerNorMovesFullSpeed)
{
    auto& bend = access.bendRange().slider;
    const double start = bend.valueToProportionOfLength (bend.getValue());
    ASSERT_LT (start, 0.3) << "the default range sits near the left end";
    const float quarter = (float) bend.getWidth() / 4.0f;

    // Shift held from the press: a click at the middle leaves the value, a quarter width moves it
    // a fortieth of the range.
    EXPECT_NEAR (drag (bend, {{{0.0f, 0.0f}, true}}, true), 0.0, 1e-9);
    const double fine = drag (bend, {{{quarter, 0.0f}, true}}, true);
    EXPECT_NEAR (fine, 0.025, 0.03) << "one step of the range at most";
    EXPECT_LT (std::abs (fine), 0.1);
}

TEST_F (FineControl, TheWheelStepsChoiceBoxesAndSegmentedControls)
{
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    // One notch of an ordinary wheel, at a point of the editor, through the window as the system
    // delivers it (so the event reaches a box's text or a segment first).
    const auto notch = [&] (juce::Point<int> canvasPoint, float deltaY)
    {
        juce::MouseWheelDetails wheel{};
        wheel.deltaY = deltaY;
        static juce::int64 time = juce::Time::currentTimeMillis();
        time += 100;
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, canvasPoint.toFloat(), time,
                                wheel);
        EditorTest::runPendingMessages();
    };
    constexpr float oneNotch = 50.0f / 256.0f;

    auto& lfoWave = access.lfoWave().combo; // at (28, 572, 112, 24)
    const int waveBefore = lfoWave.getSelectedItemIndex();
    notch ({60, 584}, -oneNotch);
    EXPECT_EQ (lfoWave.getSelectedItemIndex(), waveBefore + 1) << "down the list";
    EXPECT_EQ (juce::roundToInt (processor.parameters.getRawParameterValue ("lfoWave")->load()),
               waveBefore + 1);
    notch ({60, 584}, oneNotch);
    EXPECT_EQ (lfoWave.getSelectedItemIndex(), waveBefore);

    auto& mode = access.voiceMode(); // POLY, MONO at (448, 570, 130, 26)
    ASSERT_EQ (mode.getSelectedIndex(), 0);
    notch ({470, 583}, oneNotch);
    EXPECT_EQ (mode.getSelectedIndex(), 1);
    notch ({470, 583}, oneNotch);
    EXPECT_EQ (mode.getSelectedIndex(), 1) << "no step past the last choice";
    notch ({470, 583}, -oneNotch);
    EXPECT_EQ (mode.getSelectedIndex(), 0);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("voiceMode")->load(), 0.0f);

    // A smooth wheel's small moves add up to one step.
    auto& algorithm = access.algorithmSelector(); // at (28, 150, 276, 26)
    const int algorithmBefore = algorithm.getSelectedIndex();
    for (int i = 0; i < 4; ++i)
        notch ({100, 163}, oneNotch / 4.0f);
    EXPECT_EQ (algorithm.getSelectedIndex(), algorithmBefore + 1);
}
} // namespace
