// What a VST3 host sees of the built bundle: identity, parameters, buses, MIDI, latency and
// processing on any block size (programs: HostProgramTests).

#include "tests/host/HostFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST (HostedPlugin, DescribesOneInstrument)
{
    // If the scan did not find exactly one type, this description is empty and the name check
    // below already fails.
    const auto& d = HostFixture::description();
    EXPECT_EQ (d.name, "Orvane FM");
    EXPECT_EQ (d.manufacturerName, "Quillmere");
    EXPECT_EQ (d.version, "0.2.0");
    EXPECT_EQ (d.category, "Instrument|Synth");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (HostedPlugin, ShowsTheParametersInOrderWithTheirTexts)
{
    auto instance = HostFixture::createInstance();
    ASSERT_NE (instance, nullptr);

    const auto parameters = HostFixture::automatableParameters (*instance);
    // This must stop the test: juce::Array gives a null pointer for an index out of range, and the
    // lines below dereference indices up to 105.
    ASSERT_EQ (parameters.size(), 104 + 2) << "104 parameters, the wrapper's bypass and program";
    EXPECT_EQ (parameters[0]->getName (64), "Algorithm");
    EXPECT_EQ (parameters[4]->getName (64), "Op 1 Wave");
    // The end of the operators' block: four operators of 13 parameters each, starting at index 4,
    // end at 4 + 4 × 13 - 1 = 55.
    EXPECT_EQ (parameters[55]->getName (64), "Op 4 AM");
    EXPECT_EQ (parameters[56]->getName (64), "Brightness");
    EXPECT_EQ (parameters[103]->getName (64), "Pitch Bend");
    EXPECT_TRUE (parameters[104]->getName (64).containsIgnoreCase ("bypass"));
    EXPECT_EQ (parameters[105]->getName (64), "Program");

    // Texts at a few normalised values, as the host asks for them.
    EXPECT_EQ (parameters[0]->getText (parameters[0]->getDefaultValue(), 64), "5");
    // Ratio setting 0 plays at half the voice frequency, so its text is x0.5 and not x0.
    EXPECT_EQ (parameters[5]->getText (0.0f, 64), "x0.5");     // op1Ratio
    EXPECT_EQ (parameters[59]->getText (1.0f, 64), "20 kHz");  // tone
    EXPECT_EQ (parameters[10]->getText (0.5f, 64), "100 ms");  // op1Attack
    EXPECT_EQ (parameters[90]->getText (1.0f, 64), "+6.0 dB"); // output
    EXPECT_EQ (parameters[94]->getText (0.0f, 64), "-100%");   // filterEnv
    EXPECT_EQ (parameters[69]->getText (0.0f, 64), "Off");     // glide
    EXPECT_EQ (parameters[69]->getText (0.5f, 64), "200 ms");
    EXPECT_EQ (parameters[61]->getText (0.0f, 64), "0.05 Hz"); // lfoRate
}

// The host's text entry: getParamValueByString of the plug-in's edit controller.
TEST (HostedPlugin, ReadsTypedTextsWithTheirUnitsAndLeavesAnythingElseAlone)
{
    auto instance = HostFixture::createInstance();
    ASSERT_NE (instance, nullptr);
    const auto parameters = HostFixture::automatableParameters (*instance);
    ASSERT_GE (parameters.size(), 104);

    struct Case
    {
        // Position in automatableParameters, not a parameter ID: a parameter inserted earlier in
        // the order shifts it.
        int index;
        const char* text;
        const char* shown; // the value text of the value it gives
    };
    // Each row goes from text to normalised value and back to text. A bare "0.5" for op1Attack
    // shows as 500 ms, so a number without a unit is read there as seconds. The space before a
    // unit is optional, as "224ms" and "4.5kHz" show.
    const Case cases[] = {
        {10, "500 ms", "500 ms"}, {10, "0.5", "500 ms"},     {13, "224ms", "224 ms"}, // op1Attack, op1Release
        {91, "1 kHz", "1 kHz"},   {91, "4.5kHz", "4.5 kHz"}, {9, "50 %", "50%"}, // filterCutoff, op1Velocity
        {9, "50%", "50%"},        {5, "x0.5", "x0.5"},       {90, "-6 dB", "-6.0 dB"}, // op1Ratio, output
        {63, "1/8T", "1/8T"},     {80, "off", "Off"}, // lfoDivision, delaySync
    };
    for (const auto& c : cases)
    {
        auto* p = parameters[c.index];
        // Comparing the shown text keeps the test independent of how a parameter maps its range to
        // 0..1. getValueForText only converts, so no row changes the instance for the next one.
        EXPECT_EQ (p->getText (p->getValueForText (c.text), 64), c.shown)
            << p->getName (64) << " \"" << c.text << "\"";
    }

    auto* cutoff = parameters[91];
    // Text that cannot be read must give back the parameter's current value, so a known one is set
    // first. The junk includes an empty string and a number with a unit of time, which does not
    // fit a frequency.
    cutoff->setValue (0.5f);
    for (const auto* junk : {"abc", "", "5 s", "Sine"})
        EXPECT_FLOAT_EQ (cutoff->getValueForText (junk), 0.5f) << "\"" << junk << "\"";
}

TEST (HostedPlugin, HasOneStereoOutputNoInputAndRefusesMono)
{
    auto instance = HostFixture::createInstance();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getBusCount (true), 0);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    auto layout = instance->getBusesLayout();
    // Only this copy of the layout is edited. The refusal has to show twice: in the return value
    // and in the bus, which must still be stereo afterwards.
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (instance->setBusesLayout (layout));
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

TEST (HostedPlugin, TakesMidiGivesNoMidiAndReportsTailAndLatency)
{
    auto instance = HostFixture::createInstance();
    ASSERT_NE (instance, nullptr);

    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 10.0);

    // The plug-in announces a new latency through the component handler, which the host hears
    // on its message thread.
    const auto latencyAfterPrepare = [&] (double rate)
    {
        instance->prepareToPlay (rate, 512);
        // Without running the message loop here, the latency read next could still be the one from
        // before this prepareToPlay.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        const auto latency = instance->getLatencySamples();
        instance->releaseResources();
        return latency;
    };

    // The latency is a nearly constant time of about 1.3 ms, counted in whole samples: 62 / 48000
    // and 57 / 44100 are both 1.29 ms, 125 / 96000 is 1.30 ms. A change of rate must therefore
    // change the reported number.
    EXPECT_EQ (latencyAfterPrepare (48000.0), 62);
    EXPECT_EQ (latencyAfterPrepare (44100.0), 57);
    EXPECT_EQ (latencyAfterPrepare (96000.0), 125);
}

TEST (HostedPlugin, ProcessesBlocksOfAnySize)
{
    // Prepared for the largest block in the list below, since a host may send fewer samples than
    // it announced but not more.
    auto instance = HostFixture::createInstance (48000.0, 4096);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 4096);

    // One instance takes all sizes without being prepared again. The 512 after the 0 checks that
    // an empty block leaves it able to carry on.
    for (const int n : {1, 64, 512, 4096, 0, 512})
    {
        // Allocates at least one sample and then shrinks to n without reallocating, so the empty
        // block still has channel memory behind it.
        juce::AudioBuffer<float> buffer (2, juce::jmax (1, n));
        buffer.setSize (2, n, false, false, true);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        // The note-off falls on the last sample, offset 511 for a block of 512. For sizes 1 and 0
        // it shares offset 0 with the note-on, which still comes first because MidiBuffer keeps
        // the order of insertion at equal times.
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), juce::jmax (0, n - 1));
        instance->processBlock (buffer, midi);

        // For n = 0 no sample is read, and the step only requires that processBlock returns.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << n;
    }
    instance->releaseResources();
}
} // namespace
