// The editor as a VST3 host opens it from the built bundle.

#include "tests/host/HostFixture.h"

#include <gtest/gtest.h>

namespace
{
TEST (HostedEditor, OpensAtItsFixedSizeAndClosesAgain)
{
    auto instance = HostFixture::createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    // All rounds share one instance. The unique_ptr destroys the editor when a round ends, so the
    // next createEditorIfNeeded has to build a new one.
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1260);
        EXPECT_EQ (editor->getHeight(), 962);

        // The block is as long as the instance's default block size, and it runs while the editor
        // is still open.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        instance->processBlock (buffer, midi);
    }
}
} // namespace
