// The editor opened and closed again and again while the processor renders on another thread,
// as a host does. Built again with AddressSanitizer by the test command.

#include "tests/editor/EditorTestSupport.h"
#include "tests/presets/PresetTestSupport.h"
#include "tests/presets/SysexTestWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
TEST (EditorLifetime, OpensAndClosesAHundredTimesWhileAudioRuns)
{
    EditorTest::installQuietXErrorHandler();
    OrvaneFMProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            int n = 0;
            while (running.load())
            {
                midi.clear();
                if (n % 8 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 48 + n % 24, (juce::uint8) 100), 0);
                if (n % 8 == 5)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (n - 5) % 24), 0);
                processor.processBlock (buffer, midi);
                blocks.fetch_add (1);
                ++n;
            }
        });

    for (int i = 0; i < 100; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        auto* fm = dynamic_cast<OrvaneFMEditor*> (editor.get());
        fm->timerCallback();
        EditorTest::runPendingMessages();

        // Paint now and then (a full paint is the slow part under the sanitizer), at zooms that
        // rebuild the cached background at other pixel scales, and resized by the host.
        if (i % 20 == 0)
            juce::ignoreUnused (EditorTest::snapshot (*editor));
        if (i % 20 == 10)
        {
            fm->setZoom (i % 40 == 10 ? 2.0f : 0.75f, false);
            juce::ignoreUnused (EditorTest::snapshot (*editor));
            editor->setSize (1400, 1069);
            fm->timerCallback();
        }

        // Now and then the editor closes while a control's menu is open.
        if (i % 25 == 12)
        {
            auto& cutoff = EditorTestAccess (*fm).knob (ParamId::filterCutoff).slider;
            cutoff.onContextMenu();
            EditorTest::runMessagesFor (20);
        }

        // Now and then the editor closes while its preset menu or save dialog is still open.
        if (i % 25 == 7)
        {
            EditorTestAccess (*fm).presetBar().getNameButton().triggerClick();
            EditorTest::runMessagesFor (20);
        }

        if (i % 25 == 3)
        {
            auto& bar = EditorTestAccess (*fm).presetBar();
            bar.getSaveButton().triggerClick();
            EditorTest::runPendingMessages();
            EXPECT_NE (bar.getOpenDialog(), nullptr);
        }

        editor.reset();
        EditorTest::runPendingMessages(); // async updates queued for the old editor must not reach it
    }

    running.store (false);
    audio.join();
    EXPECT_GT (blocks.load(), 0);
}

TEST (EditorLifetime, ClosingTheEditorAndTheProcessorDuringAnImportStopsItSafely)
{
    using namespace SysexTestWriter;
    EditorTest::installQuietXErrorHandler();
    const PresetTestSupport::ScopedTestHome home;
    Bytes bytes;
    for (int i = 0; i < 40; ++i)
    {
        const auto bank = bankMessage (playableBank());
        bytes.insert (bytes.end(), bank.begin(), bank.end());
    }
    const auto file = writeFile (home.getFolder(), "many.syx", bytes);

    auto processor = std::make_unique<OrvaneFMProcessor>();
    const auto folder = processor->getPresetManager().getPresetFolder().getChildFile ("Imported/many");
    const auto written = [&folder]
    { return folder.findChildFiles (juce::File::findFiles, false, "*.ovfmpreset").size(); };

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    auto* fm = dynamic_cast<OrvaneFMEditor*> (editor.get());
    ASSERT_NE (fm, nullptr);
    auto& bar = EditorTestAccess (*fm).presetBar();
    bar.importBank (file);
    for (int i = 0; i < 2000 && written() == 0; ++i)
        EditorTest::runMessagesFor (5);
    ASSERT_TRUE (bar.isImporting());

    // The host closes the editor, then deletes the processor, while voices are being written.
    editor.reset();
    processor.reset();
    EditorTest::runMessagesFor (50);

    // The import ended with them: nothing is written any more, and what was written is whole.
    const auto count = written();
    EXPECT_GT (count, 0);
    EXPECT_LT (count, 1280);
    EditorTest::runMessagesFor (200);
    EXPECT_EQ (written(), count);
    for (const auto& preset : folder.findChildFiles (juce::File::findFiles, false, "*.ovfmpreset"))
        EXPECT_NE (juce::parseXML (preset), nullptr) << preset.getFileName();
}
} // namespace
