// The threads that meet in the state code: the host saving and restoring state, the audio thread
// rendering blocks and the message thread loading and saving presets, all at once. Built and run
// under ThreadSanitizer as well; kept small for that reason.

#include "tests/presets/PresetTestSupport.h"

#include <atomic>
#include <thread>

using namespace PresetTestSupport;

namespace
{
TEST (PresetConcurrency, TheBankIsBuiltOnceWhenAskedFromTwoThreads)
{
    const std::vector<FactoryPreset>* seen[2] = {};
    std::thread first ([&] { seen[0] = &getFactoryBank(); });
    std::thread second ([&] { seen[1] = &getFactoryBank(); });
    first.join();
    second.join();

    EXPECT_EQ (seen[0], seen[1]);
    EXPECT_EQ (seen[0]->size(), 27u);
}

TEST (PresetConcurrency, HostStateRenderingAndPresetLoadsRunTogether)
{
    const ScopedTestHome home;
    OrvaneFMProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    auto& manager = processor.getPresetManager();
    const auto names = manager.getPresetNames();
    ASSERT_EQ (names.size(), 27);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            for (int block = 0; ! stop.load(); ++block)
            {
                midi.clear();
                if (block % 8 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, 0.8f), 10);
                if (block % 8 == 5)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block - 5) % 24), 3);
                processor.processBlock (buffer, midi);
                blocks.fetch_add (1);
            }
        });

    std::thread host (
        [&]
        {
            for (int i = 0; i < 150; ++i)
            {
                juce::MemoryBlock blob;
                processor.getStateInformation (blob);
                processor.setStateInformation (blob.getData(), (int) blob.getSize());
            }
        });

    std::thread presets (
        [&]
        {
            for (int i = 0; i < 60; ++i)
            {
                manager.loadPreset (names[i % names.size()]);
                if (i % 10 == 3)
                    manager.loadNextPreset();
                if (i % 20 == 7)
                    manager.savePreset ("Concurrent/Saved");
                juce::ignoreUnused (manager.getCurrentPresetName());
            }
        });

    host.join();
    presets.join();
    while (blocks.load() < 50)
        std::this_thread::yield();
    stop = true;
    audio.join();

    for (const auto value : parameterValues (processor))
        EXPECT_TRUE (std::isfinite (value));
    // The host's last restore may carry a state saved before the first load, named "Init".
    const auto finalName = manager.getCurrentPresetName();
    EXPECT_TRUE (names.contains (finalName) || finalName == "Concurrent/Saved" || finalName == "Init")
        << finalName;
}

// The message thread (this one) editing, undoing and loading while the host saves and restores,
// which forgets the steps and marks the sound from the host's thread.
TEST (PresetConcurrency, UndoOnTheMessageThreadAndHostRestoresRunTogether)
{
    const ScopedTestHome home;
    OrvaneFMProcessor processor;
    auto& manager = processor.getPresetManager();
    auto& history = processor.getUndoHistory();
    auto& level = *processor.parameters.getParameter ("op1Level");

    std::atomic<bool> stop{false};
    std::thread host (
        [&]
        {
            while (! stop.load())
            {
                juce::MemoryBlock blob;
                processor.getStateInformation (blob);
                processor.setStateInformation (blob.getData(), (int) blob.getSize());
            }
        });

    for (int i = 0; i < 300; ++i)
    {
        level.beginChangeGesture();
        level.setValueNotifyingHost ((float) (i % 10) / 10.0f);
        level.endChangeGesture();
        if (i % 3 == 0)
            history.undo();
        if (i % 7 == 0)
            history.redo();
        if (i % 50 == 0)
            manager.loadPreset ("Factory/Keys/Tine Piano");
        juce::ignoreUnused (manager.isSoundModified(), history.getUndoName());
    }
    stop = true;
    host.join();

    EXPECT_LE (history.getNumUndoSteps(), UndoHistory::maximumSteps);
}
} // namespace
