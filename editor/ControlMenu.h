#pragma once

#include "engine/MpeSettings.h"
#include "plugin/MidiLearnTarget.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** The right-button menus of the editor. */
namespace ControlMenu
{
/** "Zoom" items: one per step, the current one ticked; choosing one calls onZoom with it. */
juce::PopupMenu zoomMenu (float currentZoom, std::function<void (float)> onZoom);

/** What the "Tuning" items act on. */
struct TuningActions
{
    std::function<void()> loadScale, loadMapping, reset;
};

/** "Tuning" items: the current scale's description (disabled), "Load scale (.scl)…",
    "Load keyboard mapping (.kbm)…" and "Standard tuning", ticked when the tuning is standard. */
juce::PopupMenu tuningMenu (const juce::String& description, bool standard, TuningActions actions);

/** "MPE" items: the zones ("Off", "Lower zone, 15 channels", disabled), "On" (ticked while a zone is on;
   turning it on by hand gives the lower zone with 15 member channels), the member channels' bend range ("Bend
   range: 12 st" to "96 st"), the pressure amount ("Pressure: Off", "50%", "100%") and the timbre range
   ("Timbre: Off", "1 oct", "2 oct"), the current choice of each ticked. Choosing one calls onChange with the
   settings it gives. */
juce::PopupMenu mpeMenu (const MpeSettings& current, std::function<void (const MpeSettings&)> onChange);

/** The menu of one control: "Reset to default", "Learn MIDI CC" / "Forget MIDI CC" (disabled
    without a learn target; Forget only when a controller is learnt), the "Zoom" submenu, and the
    host's own items for the parameter when it offers any. */
juce::PopupMenu forParameter (juce::RangedAudioParameter& parameter, ParamId id, MidiLearnTarget* learnTarget,
                              const juce::AudioProcessorEditorHostContext* hostContext, float currentZoom,
                              std::function<void (float)> onZoom);

/** The menu with "Undo <step>" and "Redo <step>" ("Undo Op 1 Level") before its items; an item
    with no step to take back or do again reads "Undo" or "Redo" and is disabled. */
juce::PopupMenu withUndoItems (const juce::PopupMenu& menu, const juce::String& undoName,
                               const juce::String& redoName, std::function<void()> undo,
                               std::function<void()> redo);

/** The parameter back to its default, as one gesture the host records. */
void resetToDefault (juce::RangedAudioParameter& parameter);
} // namespace ControlMenu
