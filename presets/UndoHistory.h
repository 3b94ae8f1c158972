#pragma once

#include "presets/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>
#include <functional>
#include <vector>

/** Undo and redo of the user's changes to the sound. A step is one gesture on a control (a drag,
    a typed value, a reset, a click on a switch or a choice), a preset load or Init; it holds the
    sound before and after it, with the preset name and the sound that name stands for. Changes
    made without a gesture (host automation, state restores) are no steps, nor are gestures on the
    on-screen mod wheel and pitch bend.

    Kept per processor instance and never in the host state. Message thread only: a gesture or a
    load on any other thread is not recorded. */
class UndoHistory final : public PresetManager::StepRecorder, private juce::AudioProcessorParameter::Listener
{
public:
    /** The steps kept; older ones are forgotten. */
    static constexpr int maximumSteps = 128;

    /** Listens to every parameter of the processor and records the manager's loads. Gestures for
        which ignoreGesture answers true (controller moves of MIDI learn) are not recorded. */
    UndoHistory (juce::AudioProcessor& processor, PresetManager& presetManager,
                 std::function<bool()> ignoreGesture = {});
    ~UndoHistory() override;

    bool canUndo() const noexcept { return ! forgetRequested.load() && ! undoSteps.empty(); }
    bool canRedo() const noexcept { return ! forgetRequested.load() && ! redoSteps.empty(); }

    /** The step undo or redo would take back or do again ("Op 1 Level", "Load Tine Piano");
        empty when there is none. */
    juce::String getUndoName() const;
    juce::String getRedoName() const;

    int getNumUndoSteps() const noexcept { return forgetRequested.load() ? 0 : (int) undoSteps.size(); }

    /** Takes the last step back: the parameters it changed, and the preset name and its sound
        when it changed them. False when there is none. */
    bool undo();

    /** Does the last undone step again; false when there is none. A new step forgets every
        undone one. */
    bool redo();

    /** Records the step being made as if its gestures had ended: a control whose gesture began
        may go (an editor closed during a drag) without ending it. Undo and redo do this first. */
    void endOpenGestures();

    /** Forgets every step, and the one being made (a restored host state replaces the whole
        sound). Any thread: the steps go at the next call on the message thread, and until then
        there is nothing to undo or redo. */
    void forget() noexcept { forgetRequested.store (true); }

    void beginStep (const juce::String& name) override;
    void endStep() override;

private:
    struct Snapshot
    {
        PresetManager::Sound values;
        juce::String presetName;
        PresetManager::SharedSound presetSound;
    };

    struct Step
    {
        juce::String name;
        Snapshot before, after;
    };

    Snapshot capture() const;
    void apply (const Snapshot& target, const Snapshot& from);
    static bool sameSnapshot (const Snapshot& a, const Snapshot& b);
    void dropForgottenSteps();

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    juce::AudioProcessor& processor;
    PresetManager& presetManager;
    std::function<bool()> ignoreGesture;

    std::deque<Step> undoSteps;
    std::vector<Step> redoSteps;

    // The step being made: opened by the first gesture or load, recorded when the last one ends.
    int openCount = 0;
    std::vector<bool> gestureOpen;
    juce::String openName;
    Snapshot openBefore;
    bool applying = false;
    std::atomic<bool> forgetRequested{false};

    JUCE_DECLARE_NON_COPYABLE (UndoHistory)
};
