/*
 * Shows a choice parameter as a row of joined buttons and lets clicks and the mouse wheel set it.
 * Both inputs end in select, which only writes the parameter. The attachment then calls showValue,
 * which stores the index and relights the row, so changes from the host and from the user take the
 * same path to the display.
 */
#include "editor/Segmented.h"

#include "editor/NeonLookAndFeel.h"

Segmented::Segmented (juce::RangedAudioParameter& p, const juce::StringArray& labels, juce::Colour accent)
    : parameter (p)
    , attachment (
          p, [this] (float value) { showValue (value); }, nullptr)
{
    for (int i = 0; i < labels.size(); ++i)
    {
        auto* segment = segments.add (std::make_unique<ContextMenuControl<juce::TextButton>> (labels[i]));
        segment->setColour (juce::TextButton::buttonOnColourId, accent);
        segment->setColour (juce::TextButton::textColourOnId, NeonLookAndFeel::litTextColour (accent));
        // A click must not flip the button by itself: showValue alone decides what is lit, so
        // clicking the lit segment cannot turn it off.
        segment->setClickingTogglesState (false);
        segment->setToggleable (true); // lit or not, for assistive technology

        // With three labels the first joins on its right, the middle on both sides and the last on
        // its left; a single label joins nothing.
        int edges = 0;
        if (i > 0)
            edges |= juce::Button::ConnectedOnLeft;
        if (i < labels.size() - 1)
            edges |= juce::Button::ConnectedOnRight;
        segment->setConnectedEdges (edges);

        segment->onClick = [this, i] { select (i); };
        addAndMakeVisible (segment);
    }

    // Comes after the loop because showValue can only light segments that already exist.
    attachment.sendInitialUpdate();
}

void Segmented::showValue (float choiceIndex)
{
    selectedIndex = juce::roundToInt (choiceIndex);

    // Sends no notification, so showing a value never acts as a click and sets the parameter
    // again.
    for (int i = 0; i < segments.size(); ++i)
        segments.getUnchecked (i)->setToggleState (i == selectedIndex, juce::dontSendNotification);
}

// One complete gesture, so a host records a single automation step. A click on the lit segment
// sets the same value again. The lit state follows from the attachment's callback.
void Segmented::select (int index)
{
    parameter.beginChangeGesture();
    // The host takes normalised values: on a linear range of 0 to 3, index 1 is sent as 1/3.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) index));
    parameter.endChangeGesture();
}

void Segmented::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const int steps = wheelSteps.take (wheel);
    // The inner maximum keeps the upper limit at 0 for an empty row. At index 2 of three segments,
    // two steps up are clamped back to 2, so no gesture is sent.
    const int target = juce::jlimit (0, juce::jmax (0, segments.size() - 1), selectedIndex + steps);
    if (steps != 0 && target != selectedIndex)
        select (target);
}

std::unique_ptr<juce::AccessibilityHandler> Segmented::createAccessibilityHandler()
{
    struct Choice : juce::AccessibilityTextValueInterface
    {
        explicit Choice (Segmented& s)
            : control (s)
        {
        }
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override
        {
            const int index = control.getSelectedIndex();
            // A row without segments still has index 0, which would be out of range here; it reads
            // as empty text.
            return juce::isPositiveAndBelow (index, control.getNumSegments())
                       ? control.getSegment (index).getButtonText()
                       : juce::String();
        }
        void setValueAsString (const juce::String&) override {}
        Segmented& control;
    };

    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::group, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces (std::make_unique<Choice> (*this)));
}

void Segmented::setTooltip (const juce::String& newTooltip)
{
    juce::SettableTooltipClient::setTooltip (newTooltip);

    // The segments cover the row and so receive the mouse; each needs the text itself.
    for (auto* segment : segments)
        segment->setTooltip (newTooltip);
}

void Segmented::resized()
{
    const int n = segments.size();
    const int width = getWidth();
    const int base = width / juce::jmax (n, 1);
    int x = 0;

    for (int i = 0; i < n; ++i)
    {
        // The last segment takes the rounding remainder: a width of 100 over three gives 33, 33
        // and 34.
        const int w = i < n - 1 ? juce::jmin (base, width - x) : width - x;
        segments.getUnchecked (i)->setBounds (x, 0, w, getHeight());
        x += w;
    }
}
