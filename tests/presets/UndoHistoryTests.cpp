// Undo and redo of the user's changes, and the modified mark: which changes are steps, how many
// are kept, what undoing a load restores, and what the host state carries.

#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace PresetTestSupport;

namespace
{
// The name as getCurrentPresetName() gives it, folders included; the name of an undo step shows
// just its last part, as in "Load Tine Piano".
const juce::String tinePiano ("Factory/Keys/Tine Piano");

// Gives the tests two ways to move a parameter, gesture() for a change that can become an undo
// step and automate() for one that must not, and reads back the value and the modified mark.
class Undo : public FreshProcessor
{
protected:
    UndoHistory& history() { return processor->getUndoHistory(); }

    // The ID must name an existing parameter, because the pointer from getParameter() is
    // dereferenced without a check.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return *processor->parameters.getParameter (id);
    }

    // A change as the editor's controls make it: one gesture.
    void gesture (const juce::String& id, float value)
    {
        // The value comes in the parameter's own unit, while setValueNotifyingHost() takes 0 to 1,
        // hence the conversion.
        auto& p = parameter (id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        p.endChangeGesture();
    }

    // A change as host automation makes it: no gesture.
    void automate (const juce::String& id, float value)
    {
        // The same change as in gesture(), and the missing begin and end calls are all that tells
        // the two apart.
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    float value (const juce::String& id) { return valueOf (*processor, id); }
    bool modified() { return manager().isSoundModified(); }
};

TEST_F (Undo, AGestureIsOneStepThatUndoAndRedoTakeBackAndDoAgain)
{
    EXPECT_FALSE (history().canUndo());
    EXPECT_EQ (history().getUndoName(), "");

    // Three values inside one begin and end pair: the step has to remember the 99 from before the
    // drag and the 70 at its end, and neither 90 nor 80.
    auto& level = parameter ("op1Level");
    level.beginChangeGesture();
    for (float v : {90.0f, 80.0f, 70.0f})
        level.setValueNotifyingHost (level.convertTo0to1 (v));
    level.endChangeGesture();

    ASSERT_EQ (history().getNumUndoSteps(), 1) << "one drag, one step";
    EXPECT_EQ (history().getUndoName(), "Op 1 Level");
    EXPECT_TRUE (modified());

    EXPECT_TRUE (history().undo());
    EXPECT_FLOAT_EQ (value ("op1Level"), 99.0f);
    EXPECT_FALSE (modified()) << "the mark goes when the change is undone";
    EXPECT_FALSE (history().canUndo());
    EXPECT_EQ (history().getRedoName(), "Op 1 Level");

    EXPECT_TRUE (history().redo());
    EXPECT_FLOAT_EQ (value ("op1Level"), 70.0f);
    EXPECT_TRUE (modified());
    // With the single step already redone there is nothing left, and redo() reports that by
    // returning false.
    EXPECT_FALSE (history().redo());
}

TEST_F (Undo, AGestureThatNeverEndsIsEndedByUndo)
{
    auto& level = parameter ("op1Level");
    level.beginChangeGesture(); // its control went before the drag ended
    level.setValueNotifyingHost (level.convertTo0to1 (20.0f));
    // The gesture is still open here, so undo() has to close it into a step before it can take
    // that step back.
    EXPECT_TRUE (history().undo());
    EXPECT_FLOAT_EQ (value ("op1Level"), 99.0f);

    gesture ("op2Level", 10.0f);
    EXPECT_EQ (history().getUndoName(), "Op 2 Level") << "later gestures are steps of their own";
    EXPECT_TRUE (history().undo());
    EXPECT_TRUE (history().redo());
    EXPECT_FLOAT_EQ (value ("op2Level"), 10.0f);
}

TEST_F (Undo, OnlyTheUsersOwnChangesAreSteps)
{
    // Both controls move with a full gesture, so it is the choice of parameter alone that keeps
    // them out of the history.
    gesture ("pitchBend", 0.5f);
    gesture ("modWheel", 0.5f);
    EXPECT_FALSE (history().canUndo()) << "the on-screen performance controls";
    EXPECT_FALSE (modified()) << "they are played, not part of the sound";

    automate ("filterCutoff", 500.0f);
    EXPECT_FALSE (history().canUndo()) << "host automation";

    // Sets the value the parameter already has, so the start and the end of the gesture are equal.
    gesture ("filterReso", 0.0f);
    EXPECT_FALSE (history().canUndo()) << "a gesture that changed nothing";

    // join() comes before the check, so the gesture is over and the two threads never use the
    // processor at the same time.
    std::thread ([this] { gesture ("op2Level", 10.0f); }).join();
    EXPECT_FALSE (history().canUndo()) << "a gesture off the message thread";

    // A learnt controller's moves, applied with gestures on the message thread.
    auto& learn = processor->getMidiLearn();
    learn.beginLearning (processor->parameters.getParameter ("reverbMix")->getParameterIndex());
    learn.handleController (21, 0);
    learn.handleController (21, 100);
    learn.applyPendingChanges();
    // Shows that the controller did move the parameter; without this, an empty history could also
    // mean that nothing had happened.
    ASSERT_GT (value ("reverbMix"), 0.5f);
    EXPECT_FALSE (history().canUndo()) << "MIDI learn";
}

TEST_F (Undo, KeepsMoreThanAHundredStepsAndANewChangeForgetsTheUndoneOnes)
{
    const auto start = parameterValues (*processor);
    // The values run 2, 3, up to 99, then 1 and 2, so each differs from the one before. A repeated
    // value would be a gesture that changes nothing, and the count would fall short of 100.
    for (int i = 1; i <= 100; ++i)
        gesture ("op2Level", (float) (i % 99 + 1));
    ASSERT_EQ (history().getNumUndoSteps(), 100);

    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (history().undo()) << i;
    EXPECT_EQ (parameterValues (*processor), start);

    // Two of the hundred steps are redone, which leaves 98 undone ones for the next gesture to
    // forget.
    ASSERT_TRUE (history().redo());
    ASSERT_TRUE (history().redo());
    gesture ("feedback", 0.5f);
    EXPECT_FALSE (history().canRedo()) << "a new change forgets what was undone";
    EXPECT_EQ (history().getUndoName(), "Feedback");

    // Alternating 0 and 1 makes each gesture a real change. Three steps are already there, the two
    // redone and the feedback change, so the limit is passed well before the loop ends.
    for (int i = 0; i < UndoHistory::maximumSteps + 20; ++i)
        gesture ("op3Level", (float) (i % 2));
    EXPECT_EQ (history().getNumUndoSteps(), UndoHistory::maximumSteps) << "the oldest ones go";
}

TEST_F (Undo, UndoingALoadRestoresEveryParameterTheNameAndTheMark)
{
    // Init is changed before the load, so undoing the load must bring the mark back and not merely
    // clear it.
    gesture ("op1Level", 50.0f);
    const auto changedInit = parameterValues (*processor);

    ASSERT_TRUE (manager().loadPreset (tinePiano));
    EXPECT_EQ (history().getUndoName(), "Load Tine Piano");
    EXPECT_FALSE (modified());
    gesture ("filterCutoff", 700.0f);
    const auto changedPiano = parameterValues (*processor);

    ASSERT_TRUE (manager().loadNextPreset());
    ASSERT_NE (manager().getCurrentPresetName(), tinePiano);
    manager().resetToInit();
    EXPECT_EQ (history().getUndoName(), "Init");

    // Five steps stand here: op1Level, Tine Piano, the cutoff, the next preset and Init. The undos
    // below take them back from the last to the second.
    ASSERT_TRUE (history().undo()); // Init
    ASSERT_TRUE (history().undo()); // the next preset
    EXPECT_EQ (parameterValues (*processor), changedPiano);
    EXPECT_EQ (manager().getCurrentPresetName(), tinePiano);
    EXPECT_TRUE (modified()) << "the sound still differs from Tine Piano";

    ASSERT_TRUE (history().undo()); // the cutoff
    EXPECT_FALSE (modified());

    ASSERT_TRUE (history().undo()); // Tine Piano
    EXPECT_EQ (parameterValues (*processor), changedInit);
    EXPECT_EQ (manager().getCurrentPresetName(), "Init");
    EXPECT_TRUE (modified());

    // Redoing the load brings back the preset as loaded; the cutoff change is a later step and
    // stays undone, so there is no mark.
    ASSERT_TRUE (history().redo());
    EXPECT_EQ (manager().getCurrentPresetName(), tinePiano);
    EXPECT_FALSE (modified());

    EXPECT_FALSE (manager().loadPreset ("No Such Preset"));
    EXPECT_EQ (history().getUndoName(), "Load Tine Piano") << "a failed load is no step";
}

TEST_F (Undo, UndoKeepsWhatTheHostMovedSinceAndASaveTakesTheMarkAway)
{
    gesture ("op1Level", 40.0f);
    // The host moves another parameter between the gesture and its undo. An undo that put back a
    // snapshot of all parameters would lose this 0.6.
    automate ("delayMix", 0.6f);
    ASSERT_TRUE (history().undo());
    EXPECT_FLOAT_EQ (value ("op1Level"), 99.0f);
    EXPECT_FLOAT_EQ (value ("delayMix"), 0.6f) << "not part of the step";

    // The level is back, but the delay mix still differs from Init, so the mark stays.
    EXPECT_TRUE (modified());
    // Saving makes the present sound, level 99 and mix 0.6, the one that the mark is measured
    // against from now on.
    ASSERT_TRUE (manager().savePreset ("Mine").wasOk());
    EXPECT_FALSE (modified());

    ASSERT_TRUE (history().redo());
    EXPECT_TRUE (modified());
    EXPECT_EQ (manager().getCurrentPresetName(), "Mine") << "the step did not change the name";
    ASSERT_TRUE (history().undo());
    EXPECT_FALSE (modified()) << "back to the saved sound";
}

TEST_F (Undo, TheHistoryStaysOutOfTheHostStateWhichCarriesOnlyTheMark)
{
    ASSERT_TRUE (manager().loadPreset (tinePiano));
    gesture ("tone", 2000.0f);

    juce::MemoryBlock changed;
    processor->getStateInformation (changed);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (changed.getData(), (int) changed.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), tinePiano) << "the name carries no mark";

    // A second processor stands for a reopened project: it can know about the change only through
    // the saved bytes.
    OrvaneFMProcessor restored;
    restored.setStateInformation (changed.getData(), (int) changed.getSize());
    EXPECT_FALSE (restored.getUndoHistory().canUndo());
    EXPECT_TRUE (restored.getPresetManager().isSoundModified()) << "still not the preset's sound";
    ASSERT_TRUE (restored.getPresetManager().savePreset ("Saved").wasOk());
    EXPECT_FALSE (restored.getPresetManager().isSoundModified());
    const auto saved = juce::parseXML (presetRoot().getChildFile ("Saved.ovfmpreset"));
    ASSERT_NE (saved, nullptr);
    EXPECT_FALSE (saved->hasAttribute ("presetModified")) << "presets never carry the mark";

    // A restore replaces the sound: the steps before it are gone, and an unchanged sound is
    // unmarked, as is every state saved before the mark existed.
    ASSERT_TRUE (history().undo());
    juce::MemoryBlock unchanged;
    processor->getStateInformation (unchanged);
    // Loading Tine Piano is still a step at this point, so canUndo() turning false shows that the
    // restore emptied the history.
    processor->setStateInformation (unchanged.getData(), (int) unchanged.getSize());
    EXPECT_FALSE (history().canUndo());
    EXPECT_FALSE (modified());
}
} // namespace
