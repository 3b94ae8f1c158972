// The segmented choice control: layout, gestures and following the parameter.

#include "editor/Segmented.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Counts what a host would see of a parameter.
struct HostView : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++valueChanges; }
    // The flag picks the counter: true adds to the starts, false to the ends, so a complete
    // gesture raises both by one.
    void parameterGestureChanged (int, bool starting) override { (starting ? gestureStarts : gestureEnds)++; }

    int valueChanges = 0, gestureStarts = 0, gestureEnds = 0;
};

class SegmentedControl : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& algorithm() { return *processor.parameters.getParameter ("algorithm"); }

    // Counts over all segments, so a test notices a second lit segment as well as a missing one.
    int litCount (Segmented& s)
    {
        int n = 0;
        for (int i = 0; i < s.getNumSegments(); ++i)
            n += s.getSegment (i).getToggleState() ? 1 : 0;
        return n;
    }

    // Each test builds its control as a local on this processor's parameter, so the control is
    // destroyed before the parameter it refers to.
    OrvaneFMProcessor processor;
    const juce::StringArray labels{"1", "2", "3", "4", "5", "6", "7", "8"};
};

TEST_F (SegmentedControl, LastSegmentTakesTheRemainder)
{
    struct Case
    {
        int width, segments;
        std::vector<int> widths;
    };
    // Each segment gets the whole-number quotient and the last also takes what is left: 276 / 8
    // gives 34, seven of them fill 238, and the eighth is 38 wide. With 5 px for 8 segments the
    // quotient is 0, so the last takes all 5.
    const std::vector<Case> cases{
        {276, 8, {34, 34, 34, 34, 34, 34, 34, 38}},
        {90, 2, {45, 45}},
        {120, 4, {30, 30, 30, 30}},
        {5, 8, {0, 0, 0, 0, 0, 0, 0, 5}}, // narrower than its segment count
        {10, 1, {10}},
    };

    for (const auto& c : cases)
    {
        juce::StringArray names;
        for (int i = 0; i < c.segments; ++i)
            names.add (juce::String (i));

        Segmented control (algorithm(), names, NeonPalette::Pink);
        control.setBounds (0, 0, c.width, 26);

        int x = 0;
        for (int i = 0; i < c.segments; ++i)
        {
            const auto bounds = control.getSegment (i).getBounds();
            EXPECT_EQ (bounds, juce::Rectangle<int> (x, 0, c.widths[(size_t) i], 26))
                << c.width << " px, segment " << i;
            // Advances by the actual width, so a gap or an overlap between neighbours fails the
            // next comparison.
            x += bounds.getWidth();
        }
    }
}

TEST_F (SegmentedControl, ShowsTheParameterAtOnceAndSegmentsDoNotToggleThemselves)
{
    Segmented control (algorithm(), labels, NeonPalette::Pink);
    EXPECT_EQ (control.getSelectedIndex(), 4) << "the default, \"5\"";
    EXPECT_TRUE (control.getSegment (4).getToggleState());
    EXPECT_EQ (litCount (control), 1);
    // A click must not flip the button itself; the lit state follows the parameter's value.
    EXPECT_FALSE (control.getSegment (0).getClickingTogglesState());
    EXPECT_EQ (control.getSegment (7).getButtonText(), "8");
}

TEST_F (SegmentedControl, AClickSetsTheChoiceAsOneGesture)
{
    Segmented control (algorithm(), labels, NeonPalette::Pink);
    HostView host;
    algorithm().addListener (&host);

    // triggerClick only posts a message, so nothing has happened until the pending messages run.
    control.getSegment (2).triggerClick();
    EditorTest::runPendingMessages();

    EXPECT_EQ (host.gestureStarts, 1);
    EXPECT_EQ (host.gestureEnds, 1);
    EXPECT_EQ (host.valueChanges, 1);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("algorithm")->load(), 2.0f);
    EXPECT_EQ (control.getSelectedIndex(), 2);
    EXPECT_TRUE (control.getSegment (2).getToggleState());
    EXPECT_EQ (litCount (control), 1);

    // The lit segment clicked again sets the same value again, as one more gesture.
    control.getSegment (2).triggerClick();
    EditorTest::runPendingMessages();
    EXPECT_EQ (host.gestureStarts, 2);
    EXPECT_EQ (host.gestureEnds, 2);
    EXPECT_EQ (control.getSelectedIndex(), 2);

    // The listener is a local and the parameter outlives it, so it must be removed before the test
    // returns.
    algorithm().removeListener (&host);
}

TEST_F (SegmentedControl, FollowsAutomationFromAnotherThreadWithoutAGesture)
{
    Segmented control (algorithm(), labels, NeonPalette::Pink);
    HostView host;
    algorithm().addListener (&host);

    // The listener is called on this thread and its counters are plain ints; the join makes them
    // safe to read below. The control is checked only after the messages have run.
    std::thread automation ([this] { algorithm().setValueNotifyingHost (algorithm().convertTo0to1 (6.0f)); });
    automation.join();
    EditorTest::runPendingMessages();

    EXPECT_EQ (control.getSelectedIndex(), 6);
    EXPECT_TRUE (control.getSegment (6).getToggleState());
    EXPECT_EQ (litCount (control), 1);
    EXPECT_EQ (host.gestureStarts, 0) << "no gesture echoed to the host";
    EXPECT_EQ (host.valueChanges, 1);

    algorithm().removeListener (&host);
}

TEST_F (SegmentedControl, AValueOutsideTheLabelsLightsNoSegment)
{
    // Declared before the control, so it outlives it. Its range of 0 to 10 goes past the three
    // labels.
    juce::AudioParameterFloat wide (juce::ParameterID{"wide", 1}, "Wide", 0.0f, 10.0f, 0.0f);
    Segmented control (wide, {"A", "B", "C"}, NeonPalette::Violet);
    EXPECT_EQ (litCount (control), 1);

    // 9 becomes 0.9 normalised. The index is reported as 9, not clamped to the last label's 2, and
    // so matches no segment.
    wide.setValueNotifyingHost (wide.convertTo0to1 (9.0f));
    EditorTest::runPendingMessages();
    EXPECT_EQ (control.getSelectedIndex(), 9);
    EXPECT_EQ (litCount (control), 0);
}

TEST_F (SegmentedControl, EverySegmentCarriesTheControlsTooltip)
{
    Segmented control (algorithm(), labels, NeonPalette::Pink);
    // Set after construction, so the control has to hand the text on to segments that already
    // exist.
    control.setTooltip ("How they connect");
    for (int i = 0; i < control.getNumSegments(); ++i)
        EXPECT_EQ (control.getSegment (i).getTooltip(), "How they connect");
}
} // namespace
