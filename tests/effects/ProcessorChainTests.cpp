#include "plugin/OrvaneFMProcessor.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The whole processor at every supported rate, a loud chord with every effect on, in ordinary
// blocks, a block longer than announced and blocks of one sample: every output sample finite and
// within full scale, the chord still sounding at the end, and the latency reported for the rate.
TEST (ProcessorMasterChain, EveryRateWithEveryEffectOnStaysFiniteAndWithinFullScale)
{
    for (const double rate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0})
    {
        SCOPED_TRACE (rate);
        OrvaneFMProcessor processor;
        auto& parameters = processor.parameters;
        for (const auto& [id, value] :
             {std::pair{"tone", 5000.0f}, std::pair{"chorus", 3.0f}, std::pair{"delayMix", 0.5f},
              std::pair{"delayFeedback", 0.95f}, std::pair{"reverbSize", 1.0f}, std::pair{"reverbMix", 0.6f},
              std::pair{"output", 6.0f}})
            TestHelpers::setParameter (parameters, id, value);

        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), juce::jmax (8, (int) std::lround (0.0013 * rate)));

        juce::MidiBuffer chord;
        for (const int note : {36, 48, 55, 60, 64, 67, 72, 79})
            chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);

        float peak = 0.0f;
        const auto render = [&] (int blockSize, juce::MidiBuffer& midi)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            processor.processBlock (buffer, midi);
            midi.clear();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float y = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (y));
                    ASSERT_LE (std::abs (y), 1.0f);
                    peak = std::max (peak, std::abs (y));
                }
        };

        juce::MidiBuffer none;
        render (512, chord);
        for (int i = 0; i < (int) (0.5 * rate) / 512; ++i)
            render (512, none);
        EXPECT_GT (peak, 0.05f);

        // The chord is still held: the last blocks must still sound (a fault silences them).
        peak = 0.0f;
        render (4096, none);
        for (int i = 0; i < 256; ++i)
            render (1, none);
        EXPECT_GT (peak, 0.05f);
    }
}

// The processor publishes each block's output to the display taps: its mono samples end the scope
// ring and its largest magnitude reaches the peak.
TEST (ProcessorMasterChain, DisplayTapsShowTheBlocksOutput)
{
    OrvaneFMProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);

    juce::AudioBuffer<float> buffer (2, 256);
    float peak = 0.0f;
    for (int block = 0; block < 8; ++block)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
        for (int ch = 0; ch < 2; ++ch)
            peak = std::max (peak, buffer.getMagnitude (ch, 0, 256));
    }

    auto& taps = processor.displayTaps;
    EXPECT_GT (peak, 0.01f);
    EXPECT_EQ (taps.outputPeak.load(), peak);
    const int end = taps.scopeWritePos.load();
    EXPECT_EQ (end, (8 * 256) % DisplayTaps::scopeSize);
    for (int i = 0; i < 256; ++i)
    {
        const int slot = (end - 256 + i + DisplayTaps::scopeSize) % DisplayTaps::scopeSize;
        ASSERT_EQ (taps.scopeBuffer[(size_t) slot].load(),
                   (buffer.getSample (0, i) + buffer.getSample (1, i)) * 0.5f)
            << i;
    }
}
} // namespace
