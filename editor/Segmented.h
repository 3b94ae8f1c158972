#pragma once

#include "editor/EditorControls.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** A choice parameter shown as a row of adjacent text buttons, exactly one of them lit.
    Message thread only; the lit segment follows the parameter through its attachment. */
class Segmented : public juce::Component, public juce::SettableTooltipClient
{
public:
    Segmented (juce::RangedAudioParameter& parameter, const juce::StringArray& labels, juce::Colour accent);

    /** The choice shown as selected: the parameter's value rounded, 0 before any update. */
    int getSelectedIndex() const noexcept { return selectedIndex; }

    int getNumSegments() const noexcept { return segments.size(); }
    ContextMenuControl<juce::TextButton>& getSegment (int index) { return *segments.getUnchecked (index); }

    /** One text for the whole control, shown while the mouse rests over any segment. */
    void setTooltip (const juce::String& newTooltip) override;

    void resized() override;

    /** Known to assistive technology by its title, with the lit segment's label as its value;
        each segment reads as checked or not. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The wheel steps through the choices, as it steps a slider: up for the next one, none past
        either end. */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    void showValue (float choiceIndex);
    void select (int index);

    juce::RangedAudioParameter& parameter;
    juce::OwnedArray<ContextMenuControl<juce::TextButton>> segments;
    juce::ParameterAttachment attachment;
    int selectedIndex = 0;
    WheelSteps wheelSteps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segmented)
};
