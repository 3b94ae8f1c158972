/*
 * Carries controller moves from the audio thread to the parameters through two tables of atomics:
 * one maps each controller to a parameter index, the other holds the latest unapplied value per
 * parameter. handleController completes a pending learn, looks up the binding and leaves the value
 * in its slot; the timer's applyPendingChanges sets the parameter and then empties the slot.
 * numWaiting must move with every change of a slot between none and a value, since it decides
 * whether the slots are looked at. The state functions save and replace only the bindings, and
 * changes to the bindings or to the armed parameter raise a counter that the editor polls.
 */
#include "plugin/MidiLearn.h"

namespace
{
constexpr int maximumControllerValue = 127;

// A stored controller number: an integer, or text of at most three decimal digits with white
// space around it. Signs, fractions, hexadecimal and anything else give none.
int storedController (const juce::var& stored)
{
    if (stored.isInt() || stored.isInt64())
    {
        // Kept in 64 bits until the range is checked, so that 4294967297 is refused instead of
        // being cut down to 1.
        const auto number = (juce::int64) stored;
        return number >= 0 && number < MidiLearn::numControllers ? (int) number : MidiLearn::none;
    }

    if (! stored.isString())
        return MidiLearn::none;

    // A tree read back from XML holds its numbers as text, so this is an ordinary case. The three
    // digit limit keeps getIntValue from overflowing; "007" gives 7, and "128" passes here but
    // fails the range test below.
    const auto text = stored.toString().trim();
    if (text.isEmpty() || text.length() > 3 || ! text.containsOnly ("0123456789"))
        return MidiLearn::none;

    const auto number = text.getIntValue();
    return number < MidiLearn::numControllers ? number : MidiLearn::none;
}
} // namespace

MidiLearn::MidiLearn (juce::AudioProcessor& processor, int applyEveryMs)
{
    for (auto* parameter : processor.getParameters())
    {
        // The three lists grow together, so one index means the same parameter in each of them,
        // with a null or empty entry where a parameter lacks the range or the ID.
        parameters.push_back (parameter);
        rangedParameters.push_back (dynamic_cast<const juce::RangedAudioParameter*> (parameter));
        const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter);
        parameterIds.push_back (withId != nullptr ? withId->paramID : juce::String());
    }

    // 0 is a valid parameter index, so an empty slot has to be set to none explicitly.
    for (auto& slot : parameterForController)
        slot.store (none);

    // The new array starts as zeros, and 0 is a real controller value: without the loop every
    // parameter would seem to have a move to 0 waiting.
    pendingValue = std::make_unique<std::atomic<int>[]> (parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i)
        pendingValue[i].store (none);

    // Started last, when the tables the callback reads are ready. With 0 or less, moves are
    // applied only when applyPendingChanges is called directly.
    if (applyEveryMs > 0)
        startTimer (applyEveryMs);
}

// The timer has to stop here, because the Timer base is destroyed after the members its callback
// uses.
MidiLearn::~MidiLearn() { stopTimer(); }

bool MidiLearn::isLearnable (int controllerNumber) noexcept
{
    // Mod wheel, sustain pedal, all sound off, reset all controllers, all notes off.
    constexpr int fixedMeaning[] = {1, 64, 120, 121, 123};

    // fromValueTree relies on this test to reject none before it uses the number as an array
    // index.
    if (controllerNumber < 0 || controllerNumber >= numControllers)
        return false;

    for (const auto fixed : fixedMeaning)
        if (controllerNumber == fixed)
            return false;

    return true;
}

float MidiLearn::controllerToNormalised (const juce::AudioProcessorParameter& parameter,
                                         int controllerValue) noexcept
{
    const auto value = juce::jlimit (0, maximumControllerValue, controllerValue);

    if (parameter.isBoolean())
        return value >= 64 ? 1.0f : 0.0f;

    // With 4 steps, value 32 gives 32 * 4 / 128 = index 1 and so 1/3, and 127 gives index 3 and so
    // 1. Fewer than 2 steps would divide by zero below.
    if (const auto steps = parameter.getNumSteps(); parameter.isDiscrete() && steps >= 2)
    {
        const auto index = juce::jmin (steps - 1, value * steps / (maximumControllerValue + 1));
        return (float) index / (float) (steps - 1);
    }

    const auto normalised = (float) value / (float) maximumControllerValue;

    // A stepped range lands on a legal value, as a knob would.
    if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter))
        return ranged->convertTo0to1 (ranged->convertFrom0to1 (normalised));

    return normalised;
}

bool MidiLearn::handleController (int controllerNumber, int controllerValue) noexcept
{
    if (controllerNumber < 0 || controllerNumber >= numControllers)
        return false;

    bool used = false;

    // Learning comes before the lookup, so the message that completes a learn also moves the newly
    // bound parameter.
    if (isLearnable (controllerNumber))
    {
        auto waiting = learning.load();
        // The exchange claims the armed parameter only if it is still the one just read. If it was
        // cancelled or replaced meanwhile, nothing is bound and a new one waits for the next
        // message.
        if (waiting != none && learning.compare_exchange_strong (waiting, none))
        {
            bind (controllerNumber, waiting);
            changed();
            used = true;
        }
    }

    // Only learnable controllers are ever bound.
    if (const auto index = parameterForController[(size_t) controllerNumber].load(); index != none)
    {
        // Clamping also keeps a negative value from being mistaken for none in the slot.
        const auto value = juce::jlimit (0, maximumControllerValue, controllerValue);
        // Only a slot that was empty raises the count. Moves to 10 and then 20 before the timer
        // runs leave 20 in the slot and a count of 1.
        if (pendingValue[(size_t) index].exchange (value) == none)
            numWaiting.fetch_add (1);
        used = true;
    }

    return used;
}

float MidiLearn::appliedValueOf (int parameterIndex, int controllerValue) const noexcept
{
    const auto& parameter = *parameters[(size_t) parameterIndex];
    const auto target = controllerToNormalised (parameter, controllerValue);

    const auto* ranged = rangedParameters[(size_t) parameterIndex];
    // Without a range there is no unit to convert to, so the normalised value stands.
    if (ranged == nullptr)
        return target;

    // The parameter keeps target in its own unit, reports that normalised, and the parameter tree
    // turns the report back into its raw value; the same round trip here gives the same float, so
    // applying the move later changes nothing the audio thread reads.
    return ranged->convertFrom0to1 (ranged->convertTo0to1 (ranged->convertFrom0to1 (target)));
}

// Frees the parameter's previous controller first and then takes the new one, so this call does
// not leave the parameter on two controllers. If controller 20 moved parameter 3 and is now bound
// to 5, parameter 3 ends up without a controller.
void MidiLearn::bind (int controllerNumber, int parameterIndex) noexcept
{
    // A compare-exchange, so that a binding another thread made meanwhile is left alone.
    for (int c = 0; c < numControllers; ++c)
    {
        // Set again on each pass, because a failed exchange overwrites it with what the slot held.
        auto expected = parameterIndex;
        if (c != controllerNumber)
            parameterForController[(size_t) c].compare_exchange_strong (expected, none);
    }

    parameterForController[(size_t) controllerNumber].store (parameterIndex);
}

int MidiLearn::indexOf (const juce::String& parameterId) const
{
    // Parameters without an ID are listed under an empty string, so an empty search would
    // otherwise match the first of them.
    if (parameterId.isEmpty())
        return none;

    for (size_t i = 0; i < parameterIds.size(); ++i)
        if (parameterIds[i] == parameterId)
            return (int) i;

    return none;
}

void MidiLearn::beginLearning (int parameterIndex)
{
    if (parameterIndex < 0 || parameterIndex >= getNumParameters())
        return;

    learning.store (parameterIndex);
    changed();
}

void MidiLearn::cancelLearning()
{
    // Raises the change count only if a parameter was in fact waiting.
    if (learning.exchange (none) != none)
        changed();
}

int MidiLearn::getControllerFor (int parameterIndex) const noexcept
{
    // Unbound slots hold none, which is -1, so searching for it would report the first free
    // controller.
    if (parameterIndex < 0)
        return none;

    for (int c = 0; c < numControllers; ++c)
        if (parameterForController[(size_t) c].load() == parameterIndex)
            return c;

    return none;
}

int MidiLearn::getParameterFor (int controllerNumber) const noexcept
{
    if (controllerNumber < 0 || controllerNumber >= numControllers)
        return none;

    return parameterForController[(size_t) controllerNumber].load();
}

// A move already queued for the parameter is left in place and still gets applied.
void MidiLearn::forget (int parameterIndex)
{
    if (parameterIndex < 0)
        return;

    bool removed = false;

    // Works on a copy, since a failed exchange would overwrite the index the loop below still
    // needs.
    auto waiting = parameterIndex;
    removed |= learning.compare_exchange_strong (waiting, none);

    for (auto& slot : parameterForController)
    {
        auto expected = parameterIndex;
        removed |= slot.compare_exchange_strong (expected, none);
    }

    if (removed)
        changed();
}

void MidiLearn::forgetAll()
{
    learning.store (none);
    for (auto& slot : parameterForController)
        slot.store (none);
    // Counted as a change even when nothing was bound or waiting.
    changed();
}

void MidiLearn::applyPendingChanges()
{
    if (numWaiting.load() == 0)
        return;

    // Restored on leaving the function, so listeners called from within the loop see isApplying
    // return true.
    const juce::ScopedValueSetter<bool> applyingNow (applying, true);

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        auto value = pendingValue[i].load();
        if (value == none)
            continue;

        auto& parameter = *parameters[i];
        const auto target = controllerToNormalised (parameter, value);
        // Neighbouring controller values can give the same target: with 4 steps, 33 and 40 both
        // give 1/3. A parameter already there gets no gesture or notification, but its slot is
        // still emptied below.
        if (parameter.getValue() != target)
        {
            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost (target);
            parameter.endChangeGesture();
        }

        // Cleared only now that the parameter holds the value, so the audio thread, which plays
        // the waiting value until then, never reads the old one in between. A newer move that
        // arrived meanwhile fails the exchange and stays waiting.
        if (pendingValue[i].compare_exchange_strong (value, none))
            numWaiting.fetch_sub (1);
    }
}

void MidiLearn::timerCallback() { applyPendingChanges(); }

juce::ValueTree MidiLearn::toValueTree() const
{
    juce::ValueTree element (elementType);

    for (int c = 0; c < numControllers; ++c)
    {
        const auto index = parameterForController[(size_t) c].load();
        // Leaves out unbound controllers, and keeps the index valid for parameterIds.
        if (index < 0 || index >= getNumParameters())
            continue;

        juce::ValueTree entry (mapType);
        entry.setProperty (controllerAttribute, c, nullptr);
        entry.setProperty (parameterAttribute, parameterIds[(size_t) index], nullptr);
        element.appendChild (entry, nullptr);
    }

    return element;
}

void MidiLearn::fromValueTree (const juce::ValueTree& element)
{
    // The new map is built aside and copied in at the end, so the audio thread keeps using the old
    // bindings while the entries are checked. An armed parameter stays armed.
    std::array<int, numControllers> loaded;
    loaded.fill (none);
    std::vector<bool> parameterUsed (parameters.size(), false);

    if (element.hasType (elementType))
    {
        for (const auto& entry : element)
        {
            if (! entry.hasType (mapType))
                continue;

            const auto controller = storedController (entry.getProperty (controllerAttribute));
            // isLearnable must be asked first, as storedController can return none. The first
            // valid entry wins: of 20 to A, 20 to B and 21 to A, only 20 to A loads.
            if (! isLearnable (controller) || loaded[(size_t) controller] != none)
                continue;

            const auto stored = entry.getProperty (parameterAttribute);
            const auto index = stored.isString() ? indexOf (stored.toString()) : none;
            if (index == none || parameterUsed[(size_t) index])
                continue;

            // Marked only once both halves are accepted, so an entry with an unknown parameter
            // does not block a later one for the same controller.
            loaded[(size_t) controller] = index;
            parameterUsed[(size_t) index] = true;
        }
    }

    // Each slot changes atomically, but the map as a whole does not: a reader in between can see
    // old and new bindings together.
    for (int c = 0; c < numControllers; ++c)
        parameterForController[(size_t) c].store (loaded[(size_t) c]);

    changed();
}

void MidiLearn::writeToState (juce::ValueTree& state) const
{
    // A loop, because a tree may hold several children of this type; the search returns an invalid
    // tree when none is left.
    for (auto old = state.getChildWithName (elementType); old.isValid();
         old = state.getChildWithName (elementType))
        state.removeChild (old, nullptr);

    auto element = toValueTree();
    if (element.getNumChildren() > 0)
        state.appendChild (element, nullptr);
}

void MidiLearn::dropUnappliedValues() noexcept
{
    for (size_t i = 0; i < parameters.size(); ++i)
        if (pendingValue[i].exchange (none) != none)
            numWaiting.fetch_sub (1);
}

void MidiLearn::takeFromState (juce::ValueTree& state)
{
    dropUnappliedValues();

    // The map must be read before the elements are removed below. If there are several, the first
    // is loaded and all are taken out.
    fromValueTree (state.getChildWithName (elementType));

    for (auto old = state.getChildWithName (elementType); old.isValid();
         old = state.getChildWithName (elementType))
        state.removeChild (old, nullptr);
}
