#pragma once

// Shared by the editor tests: message pumping, pixel probes, and access to the editor's parts.

#include "editor/OrvaneFMEditor.h"
#include "plugin/OrvaneFMProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// JUCE's own message pump step on Linux (the one its plug-in wrappers use).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace EditorTest
{
/** Delivers every message already queued (async updates, timers due, button clicks). */
inline void runPendingMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** Delivers messages for a while, so that timers due in that time fire too. */
inline void runMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        runPendingMessages();
        juce::Thread::sleep (5);
    }
}

/** Without a window manager the first X error would end the process: ignore X errors. */
void installQuietXErrorHandler();

/** Gives the keyboard focus to the component's window, as a window manager would on a click.
    Without one the focus follows the pointer, and a popup menu closes at once when the pointer
    happens to rest outside the process's windows. */
void focusWindowOf (juce::Component& component);

/** A mouse event on the component at the position (its own coordinates), with the buttons and
    keys of mods, whose press was at downPosition; what the toolkit hands a component's mouse
    callbacks. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::ModifierKeys mods, juce::Point<float> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            position,
            mods,
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &component,
            &component,
            now,
            downPosition,
            now,
            1,
            false};
}

/** The component drawn into an image at the given scale. */
inline juce::Image snapshot (juce::Component& component, float scale = 1.0f)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}
} // namespace EditorTest

/** Reaches into the editor for the tests. */
struct EditorTestAccess
{
    explicit EditorTestAccess (OrvaneFMEditor& e)
        : editor (e)
    {
    }

    OrvaneFMEditor& editor;

    Segmented& algorithmSelector() { return editor.segmented (ParamId::algorithm); }
    Segmented& voiceMode() { return editor.segmented (ParamId::voiceMode); }
    OperatorControls op (int index) { return editor.operatorControls (index); }
    LabelledKnob& feedback() { return editor.knob (ParamId::feedback); }
    LabelledKnob& lfoRate() { return editor.knob (ParamId::lfoRate); }
    LabelledCombo& lfoDivision() { return editor.combo (ParamId::lfoDivision); }
    LabelledKnob& delayTime() { return editor.knob (ParamId::delayTime); }
    LabelledCombo& delayDivision() { return editor.combo (ParamId::delayDivision); }
    LabelledCombo& arpMode() { return editor.combo (ParamId::arpMode); }
    LabelledKnob& arpGate() { return editor.knob (ParamId::arpGate); }
    AttachedToggle& arpHold() { return editor.toggle (ParamId::arpHold); }
    AttachedToggle& legato() { return editor.toggle (ParamId::legato); }
    AttachedToggle& lfoSync() { return editor.toggle (ParamId::lfoSync); }
    LabelledKnob& pitchBend() { return editor.knob (ParamId::pitchBend); }
    LabelledKnob& modWheel() { return editor.knob (ParamId::modWheel); }
    LabelledKnob& bendRange() { return editor.knob (ParamId::bendRange); }
    LabelledKnob& transpose() { return editor.knob (ParamId::transpose); }
    LabelledCombo& lfoWave() { return editor.combo (ParamId::lfoWave); }
    LabelledKnob& knob (ParamId id) { return editor.knob (id); }
    AttachedToggle& toggle (ParamId id) { return editor.toggle (id); }
    juce::Component& controlOf (ParamId id) { return editor.control (id).component(); }
    juce::PopupMenu controlMenu (ParamId id) { return editor.controlMenu (id); }
    Meter& meter() { return editor.meter; }
    Scope& scope() { return editor.scope; }
    PresetBar& presetBar() { return editor.presetBar; }
    AlgorithmView& algorithmView() { return editor.algorithmView; }
    juce::TooltipWindow& tooltipWindow() { return editor.tooltipWindow; }
    NightScene& scene() { return editor.scene; }
    juce::TextButton& zoomButton() { return editor.zoomButton; }
    bool menuOpen() const { return editor.menuOpen; }
    juce::AlertWindow* tuningAlert() const { return editor.tuningAlert.getComponent(); }
    juce::FileChooser* tuningChooser() const { return editor.tuningChooser.get(); }

    int lastVoiceCount() const { return editor.scene.lastVoiceCount; }
    int lastAlgorithm() const { return editor.scene.lastAlgorithm; }
    float lastRatio (int index) const { return editor.scene.lastRatio[(size_t) index]; }
    float gridPhase() const { return editor.scene.gridPhase; }
    float lastMidiBend() const { return editor.scene.lastMidiBend; }
    float lastMidiWheel() const { return editor.scene.lastMidiWheel; }
    const juce::Image& backgroundCache() const { return editor.scene.backgroundCache; }
    int backgroundAlgorithm() const { return editor.scene.backgroundAlgorithm; }

    void renderBackground (juce::Graphics& g) { editor.scene.renderBackground (g); }

    /** One tick of the editor's timer, and the timer itself stopped or started. */
    void tick() { editor.timerCallback(); }
    void stopTimer() { editor.stopTimer(); }
};
