// MIDI learn with the message thread arming, forgetting and reading the map while the audio thread
// feeds controllers and processes blocks: the map stays one controller to one parameter, and the
// thread sanitizer sees no race.

#include "plugin/MidiLearn.h"
#include "plugin/OrvaneFMProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Runs the processor's audio callback on a second thread while the test's own thread changes the
// same learn map through the public calls. The audio side sends controllers 20 to 27, so a learn
// armed here is completed there. Two atomics link the loops: the block count keeps this side going
// until at least 100 blocks have run, and the flag ends the audio side. Only after the join is the
// map checked from both directions, and one last learn is made on a single thread.
TEST (MidiLearnConcurrency, TheMapChangesWhileTheAudioThreadFeedsControllers)
{
    OrvaneFMProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    auto& learn = processor.getMidiLearn();

    std::vector<int> targets;
    for (const auto* id : {"filterCutoff", "reverbMix", "chorus", "output", "op1Level", "arpOn"})
        targets.push_back (learn.indexOf (id));
    // Checked before the thread starts, since a failed ASSERT returns at once and destroying a
    // joinable std::thread terminates the program.
    for (const auto index : targets)
        ASSERT_NE (index, MidiLearn::none);

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            // Runs at least 200 blocks, even if the flag is set earlier.
            for (int block = 0; ! done.load() || block < 200; ++block)
            {
                juce::MidiBuffer midi;
                // Block 5, for example, sends controllers 25, 26, 27 and 20 with values 35 to 38,
                // on channels 1 to 4 at samples 0, 16, 32 and 48.
                for (int k = 0; k < 4; ++k)
                    midi.addEvent (juce::MidiMessage::controllerEvent (1 + k, 20 + (block + k) % 8,
                                                                       (block * 7 + k) % 128),
                                   k * 16);
                if (block % 16 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), 3);
                if (block % 16 == 8)
                    midi.addEvent (juce::MidiMessage::allNotesOff (1), 5);
                processor.processBlock (buffer, midi);
                blocks.store (block + 1);
            }
        });

    // The message thread: arm, read, apply, forget, save and restore, while blocks run.
    for (int n = 0; n < 400 || blocks.load() < 100; ++n)
    {
        const auto target = targets[(size_t) n % targets.size()];
        learn.beginLearning (target);
        (void) learn.getLearningParameter();
        (void) learn.getControllerFor (target);
        for (int cc = 20; cc < 28; ++cc)
            (void) learn.getParameterFor (cc);
        learn.applyPendingChanges();
        (void) learn.toValueTree();
        (void) learn.getChangeCount();
        // Forgets the target after the one just armed, so this round's learn stays waiting.
        if (n % 3 == 0)
            learn.forget (targets[(size_t) (n + 1) % targets.size()]);
        if (n % 11 == 0)
            learn.cancelLearning();
        if (n % 37 == 0)
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }
        if (n % 97 == 0)
            learn.forgetAll();
        std::this_thread::yield();
    }
    done = true;
    // From here on nothing else touches the map, so the checks below see a settled state.
    audio.join();
    learn.applyPendingChanges();

    // One controller per parameter and one parameter per controller, in both directions.
    for (int cc = 0; cc < MidiLearn::numControllers; ++cc)
    {
        const auto parameter = learn.getParameterFor (cc);
        // If two controllers led to one parameter, the way back could match only one of them and
        // the other would fail here.
        EXPECT_TRUE (parameter == MidiLearn::none || learn.getControllerFor (parameter) == cc) << cc;
    }
    for (int parameter = 0; parameter < learn.getNumParameters(); ++parameter)
    {
        const auto cc = learn.getControllerFor (parameter);
        EXPECT_TRUE (cc == MidiLearn::none || learn.getParameterFor (cc) == parameter) << parameter;
    }

    // And learning still works afterwards.
    learn.forgetAll();
    learn.beginLearning (targets[0]);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    // Controller 90 lies outside the 20 to 27 sent earlier, so only this learn can have bound it.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 90, 0), 0);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (learn.getControllerFor (targets[0]), 90);
}
