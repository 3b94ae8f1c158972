#pragma once

#include "presets/SessionElements.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

/** Links MIDI controllers to parameters: a parameter is armed from the editor, the next learnable
    controller that arrives on the audio thread is bound to it, and from then on that controller
    moves it. Each controller moves at most one parameter and each parameter has at most one
    controller.

    Parameters are addressed by their index in the processor's parameter list (host order); the
    stored form names them by parameter ID, so a saved map survives a change of order.

    Threads: handleController and unappliedValue are the audio thread's entries; they take no lock
    and allocate nothing, and only read and write atomics. The parameter itself is changed on the
    message thread (applyPendingChanges, run by a timer of this object), because notifying a
    parameter's listeners takes their locks and, with an editor open, posts to the message queue.
    Until then the audio thread plays a move through unappliedValue, so it sounds in the next block
    even where the message thread is late or not running. Everything else may be called from the
    message thread or the host's state threads. */
class MidiLearn : private juce::Timer
{
public:
    static constexpr int numControllers = 128;
    static constexpr int none = -1;

    /** The element the map is stored as inside the state tree, and its children. */
    static constexpr const char* elementType = SessionElements::midiLearn;
    static constexpr const char* mapType = "Map";
    static constexpr const char* controllerAttribute = "cc";
    static constexpr const char* parameterAttribute = "param";

    /** Binds to the processor's parameter list as it is now; call once the parameters exist.
        Starts the timer that applies controller moves, when applyEveryMs is above 0. */
    explicit MidiLearn (juce::AudioProcessor& processor, int applyEveryMs = 10);
    ~MidiLearn() override;

    /** False for the controllers with a fixed meaning in the instrument (mod wheel, sustain pedal,
        all sound off, reset all controllers, all notes off) and for numbers outside 0..127. */
    static bool isLearnable (int controllerNumber) noexcept;

    /** The normalised value (0..1) a controller value (0..127) gives this parameter: a switch is
        on from 64, a choice gives each of its items an equal share of the 128 values, anything
        else follows the parameter's normalised range from 0 at 0 to 1 at 127. */
    static float controllerToNormalised (const juce::AudioProcessorParameter& parameter,
                                         int controllerValue) noexcept;

    //==============================================================================
    // Audio thread.

    /** A controller message (number 0..127, value 0..127, any channel). Completes a pending learn
        when the controller is learnable, then, when the controller is bound, queues its value for
        the bound parameter. True when the message was used. */
    bool handleController (int controllerNumber, int controllerValue) noexcept;

    /** False when no parameter has a move waiting (and every move applied so far is in the
        parameters); a cheap test before asking parameter by parameter. */
    bool hasUnappliedValues() const noexcept { return numWaiting.load() != 0; }

    /** The value a controller moved this parameter to and that the message thread has not applied
        yet, in the parameter's own unit, exactly as the parameter tree's raw value will hold it once
        applied; nothing when no move is waiting. Read it before the parameter's raw value: a move is
        marked applied only after the parameter holds it. */
    std::optional<float> unappliedValue (int parameterIndex) const noexcept
    {
        if (parameterIndex < 0 || parameterIndex >= getNumParameters())
            return {};

        const auto value = pendingValue[(size_t) parameterIndex].load();
        if (value == none)
            return {};

        return appliedValueOf (parameterIndex, value);
    }

    //==============================================================================
    // Message thread.

    /** The index of the parameter with this ID, or none. */
    int indexOf (const juce::String& parameterId) const;
    int getNumParameters() const noexcept { return (int) parameterIds.size(); }

    /** Waits for the next learnable controller to bind it to this parameter; a parameter already
        waiting stops waiting. An index outside the list is ignored. */
    void beginLearning (int parameterIndex);
    void cancelLearning();

    /** The parameter waiting for a controller, or none. */
    int getLearningParameter() const noexcept { return learning.load(); }
    bool isLearning (int parameterIndex) const noexcept
    {
        return parameterIndex >= 0 && learning.load() == parameterIndex;
    }

    /** The controller bound to the parameter, or none. */
    int getControllerFor (int parameterIndex) const noexcept;

    /** The parameter the controller is bound to, or none. */
    int getParameterFor (int controllerNumber) const noexcept;

    /** Removes the parameter's controller (and stops it waiting, if it was). */
    void forget (int parameterIndex);
    void forgetAll();

    /** Grows whenever the map or the waiting parameter changes, on whichever thread it happens;
        the editor compares it on its timer to know when to redraw. */
    juce::uint32 getChangeCount() const noexcept { return changeCount.load(); }

    /** Sets every parameter that a controller moved since the last call, as a change the user
        made: inside a change gesture and with the host notified. Each move stays waiting until its
        parameter holds it, and a newer move that arrives meanwhile stays waiting after it. The
        timer calls this. */
    void applyPendingChanges();

    /** True while applyPendingChanges sets parameters (message thread): its gestures are the
        controller's, not the editor's. */
    bool isApplying() const noexcept { return applying; }

    //==============================================================================
    // State (any thread but the audio thread).

    /** The map as an element of elementType with one child per bound controller, in controller
        order. */
    juce::ValueTree toValueTree() const;

    /** Replaces the map with the one the element holds; an invalid element (or one of another
        type) gives an empty map. Entries whose controller is not a whole number 0..127, is not
        learnable or is already used, or whose parameter ID is unknown or already used, are
        skipped; the others load. */
    void fromValueTree (const juce::ValueTree& element);

    /** Replaces any element of elementType in the state tree by the current map, or removes it
        when nothing is bound, so a state without bindings is the same as before this existed. */
    void writeToState (juce::ValueTree& state) const;

    /** Forgets the controller moves not applied yet, so that they do not override the values of a
        state or preset being loaded. */
    void dropUnappliedValues() noexcept;

    /** Loads the map from the state's element (an absent element gives an empty map) and takes
        the element out of the state, so it is not carried into the live parameter tree and from
        there into preset files. Moves not applied yet are dropped, so they do not override the
        values of the state being loaded. */
    void takeFromState (juce::ValueTree& state);

private:
    void timerCallback() override;
    void bind (int controllerNumber, int parameterIndex) noexcept;
    void changed() noexcept { changeCount.fetch_add (1); }
    float appliedValueOf (int parameterIndex, int controllerValue) const noexcept;

    std::vector<juce::AudioProcessorParameter*> parameters;
    std::vector<const juce::RangedAudioParameter*> rangedParameters; // nullptr where not ranged
    std::vector<juce::String> parameterIds;

    // controller -> parameter index, or none.
    std::array<std::atomic<int>, numControllers> parameterForController;

    // parameter index -> the last controller value not yet applied, or none.
    std::unique_ptr<std::atomic<int>[]> pendingValue;
    // How many parameters have a value waiting: counted up by the audio thread when a slot stops
    // being none, down by whichever thread sets a slot back to none.
    std::atomic<int> numWaiting{0};

    std::atomic<int> learning{none};
    bool applying = false;
    std::atomic<juce::uint32> changeCount{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearn)
};
