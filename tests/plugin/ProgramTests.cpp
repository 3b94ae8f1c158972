// The processor's programs: "Init" and the factory bank, named as the preset bar names them,
// loaded as the preset bar loads them, never on the audio thread; and a state saved by the
// release before programs existed loads unchanged.

#include "plugin/OrvaneFMProcessor.h"
#include "tests/support/CallCounter.h"
#include "tests/support/ProgramValues.h"

#include <gtest/gtest.h>

#include <thread>

namespace juce
{
// JUCE's own message pump step on Linux (the one its plug-in wrappers use).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
std::unique_ptr<juce::XmlElement> savedState (OrvaneFMProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

void changeEveryParameter (OrvaneFMProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.9f : 0.1f);
}

struct ProgramChanges final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        programChanges += details.programChanged ? 1 : 0;
    }
    int programChanges = 0;
};

TEST (ProcessorPrograms, AreInitThenTheFactoryBankNamedAsTheirPresets)
{
    OrvaneFMProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), 1 + (int) getFactoryBank().size());
    EXPECT_EQ (processor.getProgramName (0), "Init");
    EXPECT_EQ (processor.getProgramName (1), "Keys/Tine Piano");

    const auto presetNames = processor.getPresetManager().getPresetNames();
    for (int i = 1; i < processor.getNumPrograms(); ++i)
    {
        EXPECT_EQ (processor.getProgramName (i), ProgramValues::nameOf (i));
        EXPECT_TRUE (presetNames.contains (ProgramValues::presetNameOf (i))) << processor.getProgramName (i);
    }

    EXPECT_EQ (processor.getProgramName (-1), "");
    EXPECT_EQ (processor.getProgramName (processor.getNumPrograms()), "");
}

TEST (ProcessorPrograms, ChoosingOneLoadsItsPresetOverAChangedSound)
{
    OrvaneFMProcessor processor;
    ProgramChanges listener;
    processor.addListener (&listener);

    // 27 stores an output above the range; 0 after a change puts every default back.
    for (const int program : {1, 19, 27, 0})
    {
        changeEveryParameter (processor);
        processor.setCurrentProgram (program);

        const auto state = savedState (processor);
        ASSERT_NE (state, nullptr);
        ProgramValues::expectStateHolds (*state, program);
        EXPECT_EQ (processor.getPresetManager().getCurrentPresetName(),
                   ProgramValues::presetNameOf (program));
        EXPECT_EQ (processor.getCurrentProgram(), program);
    }
    EXPECT_EQ (listener.programChanges, 4) << "the host hears of every program change";

    // Out of range: nothing happens.
    changeEveryParameter (processor);
    const auto before = savedState (processor);
    processor.setCurrentProgram (-1);
    processor.setCurrentProgram (processor.getNumPrograms());
    EXPECT_TRUE (savedState (processor)->isEquivalentTo (before.get(), false));
    processor.removeListener (&listener);
}

TEST (ProcessorPrograms, TheCurrentProgramFollowsThePresetBarsName)
{
    OrvaneFMProcessor processor;
    ProgramChanges listener;
    processor.addListener (&listener);
    auto& presets = processor.getPresetManager();

    ASSERT_TRUE (presets.loadPreset ("Factory/Bass/Solid Bass"));
    EXPECT_EQ (processor.getProgramName (processor.getCurrentProgram()), "Bass/Solid Bass");
    EXPECT_EQ (listener.programChanges, 1);

    // A changed sound keeps its preset's program; a user preset is none of them, reported as Init.
    changeEveryParameter (processor);
    EXPECT_EQ (processor.getProgramName (processor.getCurrentProgram()), "Bass/Solid Bass");
    ASSERT_TRUE (presets.savePreset ("My Pad").wasOk());
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (listener.programChanges, 2);
    processor.removeListener (&listener);
}

TEST (ProcessorPrograms, AFactoryProgramLoadsTheFileAsThePresetBarDoesAndTheBankWithoutIt)
{
    OrvaneFMProcessor processor;
    auto& presets = processor.getPresetManager();
    const auto file = presets.getPresetFolder().getChildFile ("Factory/Bells/Glass Celeste.ovfmpreset");
    int program = 0;
    while (program < processor.getNumPrograms() &&
           processor.getProgramName (program) != "Bells/Glass Celeste")
        ++program;
    ASSERT_LT (program, processor.getNumPrograms());
    ASSERT_TRUE (file.existsAsFile());

    // A user who saved over the factory file gets that sound from the program too.
    ASSERT_TRUE (presets.loadPreset ("Factory/Bells/Glass Celeste"));
    processor.getParameters()[0]->setValueNotifyingHost (0.0f);
    ASSERT_TRUE (presets.savePreset ("Factory/Bells/Glass Celeste").wasOk());
    changeEveryParameter (processor);
    processor.setCurrentProgram (program);
    EXPECT_EQ (processor.getParameters()[0]->getValue(), 0.0f);

    // Without the file the bank's entry loads all the same.
    ASSERT_TRUE (file.deleteFile());
    changeEveryParameter (processor);
    processor.setCurrentProgram (program);
    ProgramValues::expectStateHolds (*savedState (processor), program);
    EXPECT_EQ (presets.getCurrentPresetName(), "Factory/Bells/Glass Celeste");
}

TEST (ProcessorPrograms, AProgramChosenOnTheAudioThreadLoadsOnTheMessageThread)
{
    OrvaneFMProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    changeEveryParameter (processor);
    const auto before = savedState (processor);

    CallCounter::Counts counts;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            counts = CallCounter::during ([&] { processor.setCurrentProgram (3); });
        });
    audio.join();

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.locks, 0);
    EXPECT_TRUE (savedState (processor)->isEquivalentTo (before.get(), false))
        << "loaded on the audio thread";

    // Timers included, until the program is there or two seconds have passed.
    const auto end = juce::Time::getMillisecondCounter() + 2000;
    while (processor.getPresetManager().getCurrentPresetName() != ProgramValues::presetNameOf (3) &&
           juce::Time::getMillisecondCounter() < end)
    {
        for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
        juce::Thread::sleep (2);
    }
    ProgramValues::expectStateHolds (*savedState (processor), 3);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
}

// Saved by the release before programs existed: a changed sound under a factory preset's name.
TEST (ProcessorPrograms, AStateSavedBeforeProgramsExistedLoadsUnchanged)
{
    juce::MemoryBlock saved;
    ASSERT_TRUE (juce::File (ORVANE_HOST_FIXTURES "/main-changed-sound.state").loadFileAsData (saved));

    OrvaneFMProcessor processor;
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    EXPECT_EQ (again, saved);
    EXPECT_EQ (processor.getPresetManager().getCurrentPresetName(), "Factory/Keys/Tine Piano");
    EXPECT_EQ (processor.getCurrentProgram(), 1);
}
} // namespace
