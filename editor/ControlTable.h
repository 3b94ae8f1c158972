#pragma once

#include "parameters/ParameterDescription.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The editor's controls as data: one row per control, in the order they are set up. */
struct ControlEntry
{
    enum class Kind
    {
        knob,         // rotary knob, value below, caption above
        operatorKnob, // the smaller knob of an operator row
        bar,          // linear bar, value over the bar, caption above
        wheel,        // on-screen bend or wheel: a bar without value text or caption
        combo,        // choice box, caption above
        toggle,       // text button that switches, its text being its label
        segmented     // row of lit buttons, one per choice of the parameter
    };

    Kind kind;
    ParamId parameter;
    const char* caption; // the caption, or a toggle's button text; empty for none
    juce::Colour accent; // fill of a knob or bar, lit face of a toggle or segment
    const char* tooltip;
    juce::Rectangle<int> bounds;
    juce::Rectangle<int> captionBounds{}; // empty: the kind's usual place above the control
    bool capitalChoices = false;          // segment labels in capitals ("POLY" for "Poly")
    juce::String section{};               // its section, in title case ("Op 1", "Filter")
    juce::String title{};                 // what assistive technology calls it ("Op 1 Attack")

    /** Where the caption goes: captionBounds, or directly above the control (14 high above a
        knob or bar, 16 above a choice box). */
    juce::Rectangle<int> captionArea() const;
};

/** Every control of the editor, section by section: algorithm, the four operators, filter, tone,
    LFO, voice, arpeggio, delay, reverb and output. Each is titled by its section and caption in
    title case ("Filter Cutoff", "Op 1 Rate KS"); one without a caption, or whose title another
    control of its section would share, by its section and parameter name ("LFO Sync Rate"). */
const std::vector<ControlEntry>& controlTable();
