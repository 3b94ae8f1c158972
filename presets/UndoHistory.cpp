/*
 * Records changes of the sound as pairs of snapshots and plays them back in either direction.
 * Parameter gestures and the preset manager's loads meet in beginStep and endStep, which count
 * what is open: the first opening takes the snapshot before, the last ending the one after. undo
 * and redo move a step between the two lists and let apply write the differences, with applying
 * set so that these writes record nothing. A call to forget only sets a flag, which
 * dropForgottenSteps acts on before the next step is recorded or replayed.
 */
#include "presets/UndoHistory.h"

#include "plugin/ParameterDescription.h"

#include <algorithm>

namespace
{
bool onMessageThread()
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread();
}

bool sameSound (const PresetManager::SharedSound& a, const PresetManager::SharedSound& b)
{
    return a == b || (a != nullptr && b != nullptr && *a == *b);
}
} // namespace

UndoHistory::UndoHistory (juce::AudioProcessor& p, PresetManager& manager, std::function<bool()> ignore)
    : processor (p)
    , presetManager (manager)
    , ignoreGesture (std::move (ignore))
    , gestureOpen ((size_t) p.getParameters().size(), false)
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
    presetManager.setStepRecorder (this);
}

UndoHistory::~UndoHistory()
{
    // Processor and manager are both used here, so they must outlive this object.
    presetManager.setStepRecorder (nullptr);
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

juce::String UndoHistory::getUndoName() const { return canUndo() ? undoSteps.back().name : juce::String(); }

juce::String UndoHistory::getRedoName() const { return canRedo() ? redoSteps.back().name : juce::String(); }

UndoHistory::Snapshot UndoHistory::capture() const
{
    return {presetManager.currentSound(), presetManager.getCurrentPresetName(),
            presetManager.getPresetSound()};
}

bool UndoHistory::sameSnapshot (const Snapshot& a, const Snapshot& b)
{
    return a.values == b.values && a.presetName == b.presetName && sameSound (a.presetSound, b.presetSound);
}

void UndoHistory::dropForgottenSteps()
{
    if (! forgetRequested.exchange (false))
        return;

    undoSteps.clear();
    redoSteps.clear();
    // The end of a gesture still under way then finds its flag false, or openCount at 0, and
    // records nothing.
    openCount = 0;
    std::fill (gestureOpen.begin(), gestureOpen.end(), false);
}

void UndoHistory::beginStep (const juce::String& name)
{
    if (applying || ! onMessageThread())
        return;

    dropForgottenSteps();

    // Overlapping openings share one step: A begins (1), B begins (2), A ends (1), B ends (0)
    // gives a single step named after A.
    if (openCount++ == 0)
    {
        openName = name;
        openBefore = capture();
    }
}

void UndoHistory::endStep()
{
    if (applying || ! onMessageThread())
        return;

    dropForgottenSteps();
    // The test for 0 comes first, so an end without a beginning cannot take the count below 0.
    if (openCount == 0 || --openCount > 0)
        return;

    auto after = capture();
    // A gesture that ends where it began adds no step and leaves the redo list alone.
    if (sameSnapshot (openBefore, after))
        return;

    undoSteps.push_back ({openName, std::move (openBefore), std::move (after)});
    while ((int) undoSteps.size() > maximumSteps)
        undoSteps.pop_front();
    redoSteps.clear();
}

void UndoHistory::parameterGestureChanged (int index, bool starting)
{
    if (! juce::isPositiveAndBelow (index, (int) gestureOpen.size()) || ! onMessageThread())
        return;

    dropForgottenSteps();

    if (gestureOpen[(size_t) index] == starting ||
        ParameterSet::isPerformanceControl (static_cast<ParamId> (index)))
        return;
    // Asked at the start only: the end of an ignored gesture finds its flag still false and stops
    // at the test above.
    if (starting && ignoreGesture && ignoreGesture())
        return;

    gestureOpen[(size_t) index] = starting;
    if (starting)
        beginStep (processor.getParameters()[index]->getName (64));
    else
        endStep();
}

void UndoHistory::apply (const Snapshot& target, const Snapshot& from)
{
    const juce::ScopedValueSetter<bool> applyingNow (applying, true);

    // Only what the step changed: a parameter the host moved since, and the step did not, stays.
    const auto& list = processor.getParameters();
    for (int i = 0; i < list.size() && i < (int) target.values.size() && i < (int) from.values.size(); ++i)
    {
        const auto value = target.values[(size_t) i];
        auto* parameter = list[i];
        // A parameter already at its target is skipped, so the host sees no gesture without a
        // change.
        if (value == from.values[(size_t) i] || parameter->getValue() == value)
            continue;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }

    if (target.presetName != from.presetName)
        presetManager.setCurrentPresetName (target.presetName);
    if (! sameSound (target.presetSound, from.presetSound))
        presetManager.setPresetSound (target.presetSound);
}

void UndoHistory::endOpenGestures()
{
    if (applying || ! onMessageThread())
        return;

    dropForgottenSteps();
    std::fill (gestureOpen.begin(), gestureOpen.end(), false);
    if (openCount > 0)
    {
        // However many openings were counted, the one endStep below now brings the count to 0 and
        // closes the step.
        openCount = 1;
        endStep();
    }
}

bool UndoHistory::undo()
{
    if (! onMessageThread())
        return false;
    endOpenGestures();
    if (undoSteps.empty())
        return false;

    auto step = std::move (undoSteps.back());
    undoSteps.pop_back();
    apply (step.before, step.after);
    redoSteps.push_back (std::move (step));
    return true;
}

bool UndoHistory::redo()
{
    if (! onMessageThread())
        return false;
    // An open gesture that changed the sound becomes a new step here, which clears redoSteps, so
    // redo then returns false.
    endOpenGestures();
    if (redoSteps.empty())
        return false;

    auto step = std::move (redoSteps.back());
    redoSteps.pop_back();
    apply (step.after, step.before);
    // No trimming is needed: the step came from undoSteps, so the two lists together stay within
    // maximumSteps.
    undoSteps.push_back (std::move (step));
    return true;
}
