#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <optional>

/** A control that answers the right mouse button (or Ctrl-click) with onContextMenu instead of
    its own reaction: a slider would start a drag, a button would toggle. */
template <class Base> class ContextMenuControl : public Base
{
public:
    using Base::Base;

    std::function<void()> onContextMenu;

    void mouseDown (const juce::MouseEvent& e) override
    {
        menuClick = e.mods.isPopupMenu();
        if (! menuClick)
            Base::mouseDown (e);
        else if (onContextMenu)
            onContextMenu();
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! menuClick)
            Base::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! std::exchange (menuClick, false))
            Base::mouseUp (e);
    }

    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            Base::mouseDoubleClick (e);
    }

protected:
    bool menuClick = false;
};

/** A slider whose value box always comes from the look it is drawn with. The box takes its
    colours from the look that creates it, and a slider given its text box before joining the
    editor would keep a box of the default look; so it rebuilds the box whenever it finds itself
    under a different look after a change of parent.

    Shift-drag is the fine control: the value moves a tenth as far as the pointer would move it
    (and a bar does not jump to the pointer). Once Shift has been down in a drag, the rest of that
    drag moves relative to where the value was when Shift went down or up, so it never jumps. A
    drag that starts without Shift is the toolkit's own until Shift goes down. */
class ValueSlider : public ContextMenuControl<juce::Slider>
{
public:
    void mouseDown (const juce::MouseEvent& e) override
    {
        fine.reset();
        lastPosition = e.position;
        ContextMenuControl<juce::Slider>::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        const bool shift = e.mods.isShiftDown();
        if (menuClick || ! dragging || (! fine.has_value() && ! shift))
        {
            lastPosition = e.position;
            ContextMenuControl<juce::Slider>::mouseDrag (e);
            return;
        }

        // From the previous position on at the new speed.
        if (! fine.has_value() || fine->shift != shift)
            fine = FineDrag{lastPosition, valueToProportionOfLength (getValue()), shift};
        lastPosition = e.position;

        const auto moved = e.position - fine->start;
        const float pixels = getSliderStyle() == RotaryHorizontalVerticalDrag ? moved.x - moved.y
                             : isHorizontal()                                 ? moved.x
                                                                              : -moved.y;
        // A bar follows the pointer across its width, a knob over its drag sensitivity.
        const double extent =
            isBar() ? (double) juce::jmax (1, getWidth()) : (double) getMouseDragSensitivity();
        const double proportion =
            juce::jlimit (0.0, 1.0, fine->proportion + (double) pixels / extent * (shift ? 0.1 : 1.0));
        setValue (snapValue (proportionOfLengthToValue (proportion), absoluteDrag),
                  juce::sendNotificationSync);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        fine.reset();
        ContextMenuControl<juce::Slider>::mouseUp (e);
    }

    void startedDragging() override
    {
        dragging = true;
        ContextMenuControl<juce::Slider>::startedDragging();
    }

    void stoppedDragging() override
    {
        dragging = false;
        ContextMenuControl<juce::Slider>::stoppedDragging();
    }

    void lookAndFeelChanged() override
    {
        boxLook = &getLookAndFeel();
        ContextMenuControl<juce::Slider>::lookAndFeelChanged();
    }

    void parentHierarchyChanged() override
    {
        ContextMenuControl<juce::Slider>::parentHierarchyChanged();
        if (boxLook.get() != &getLookAndFeel())
            lookAndFeelChanged();
    }

private:
    struct FineDrag
    {
        juce::Point<float> start;
        double proportion;
        bool shift;
    };

    juce::WeakReference<juce::LookAndFeel> boxLook;
    std::optional<FineDrag> fine; // set once Shift was down in this drag
    juce::Point<float> lastPosition;
    bool dragging = false; // between the slider's own drag start and end
};

/** A knob or bar slider with its caption above it. */
struct LabelledKnob
{
    ValueSlider slider;
    juce::Label caption;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    /** Draws the control faded (it keeps working) when it does not apply in the current mode. */
    void setDimmed (bool dimmed)
    {
        slider.setAlpha (dimmed ? 0.35f : 1.0f);
        caption.setAlpha (dimmed ? 0.5f : 1.0f);
    }
};

/** Wheel movement as whole steps: one per notch of an ordinary wheel, smaller moves adding up
    (a trackpad's). Positive for up or right. */
class WheelSteps
{
public:
    int take (const juce::MouseWheelDetails& wheel) noexcept
    {
        const float delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
        pending += (wheel.isReversed ? -delta : delta) / notch;
        // Whole steps, counting a move within rounding of a whole notch as one.
        const int steps = (int) (pending + (pending > 0.0f ? 0.01f : -0.01f));
        pending -= (float) steps;
        return steps;
    }

    /** What one notch of a mouse wheel moves, as the toolkit reports it on this platform. */
    static constexpr float notch = 50.0f / 256.0f;

private:
    float pending = 0.0f;
};

/** A choice box that steps through its choices with the wheel, one per notch (up for the one
    above), and is known to assistive technology by its title (the caption) with the current
    choice as its value, not by the choice alone. */
class ChoiceBox : public ContextMenuControl<juce::ComboBox>
{
public:
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        // The box also listens to its own text, which passes the wheel on to it as well: once.
        if (e.eventComponent != this || ! isEnabled() || isPopupActive() || getNumItems() == 0)
            return;

        if (const int steps = wheelSteps.take (wheel); steps != 0)
        {
            const int index =
                juce::jlimit (0, getNumItems() - 1, juce::jmax (getSelectedItemIndex(), 0) - steps);
            if (index != getSelectedItemIndex())
                setSelectedItemIndex (index);
        }
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    WheelSteps wheelSteps;
};

inline std::unique_ptr<juce::AccessibilityHandler> ChoiceBox::createAccessibilityHandler()
{
    struct Choice : juce::AccessibilityTextValueInterface
    {
        explicit Choice (juce::ComboBox& b)
            : box (b)
        {
        }
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return box.getText(); }
        void setValueAsString (const juce::String&) override {}
        juce::ComboBox& box;
    };

    struct Handler : juce::AccessibilityHandler
    {
        explicit Handler (juce::ComboBox& b)
            : juce::AccessibilityHandler (
                  b, juce::AccessibilityRole::comboBox,
                  juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                          [&b] { b.showPopup(); }),
                  juce::AccessibilityHandler::Interfaces (std::make_unique<Choice> (b)))
            , box (b)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            const auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
            return box.isPopupActive() ? state.withExpanded() : state.withCollapsed();
        }

        juce::String getHelp() const override { return box.getTooltip(); }

        juce::ComboBox& box;
    };

    return std::make_unique<Handler> (*this);
}

/** A choice box with its caption above it. */
struct LabelledCombo
{
    ChoiceBox combo;
    juce::Label caption;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;

    /** Draws the control faded (it keeps working) when it does not apply in the current mode. */
    void setDimmed (bool dimmed)
    {
        combo.setAlpha (dimmed ? 0.4f : 1.0f);
        caption.setAlpha (dimmed ? 0.5f : 1.0f);
    }
};

/** A switch: a text button that toggles itself, its text being its label. */
struct AttachedToggle
{
    ContextMenuControl<juce::TextButton> button;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};

/** The controls of one operator row, as views of the editor's controls. */
struct OperatorControls
{
    LabelledCombo& wave;
    AttachedToggle& am;
    LabelledKnob &ratio, &fine, &detune, &level, &velocity, &attack, &decay, &sustain, &release, &rateScale,
        &levelScale;

    /** The eleven knobs in their left-to-right order. */
    std::array<LabelledKnob*, 11> knobs() const
    {
        return {&ratio, &fine,    &detune,  &level,     &velocity,  &attack,
                &decay, &sustain, &release, &rateScale, &levelScale};
    }

    /** The knobs that take the operator's role colour (carrier or modulator). */
    std::array<LabelledKnob*, 5> roleKnobs() const { return {&ratio, &fine, &detune, &level, &velocity}; }
};
