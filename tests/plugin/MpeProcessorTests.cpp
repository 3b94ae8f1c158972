// The processor's per-note expression settings: the host state carries them (presets do not),
// states without them load with per-note expression off, and a controller's configuration
// message reaches the settings the editor and the state see.

#include "plugin/OrvaneFMProcessor.h"
#include "presets/FactoryBank.h"
#include "presets/MpeState.h"
#include "presets/StateFormat.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock stateOf (OrvaneFMProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

// Bend range and pressure are set away from 48 and 1, the values that bad input falls back to in
// the limits test below, so a restore that loses them cannot pass the equality check by luck.
MpeSettings expressive()
{
    MpeSettings settings;
    settings.upperMembers = 7;
    settings.memberBendRange = 24.0f;
    settings.pressureAmount = 0.5f;
    settings.timbreOctaves = 1.0f;
    return settings;
}

TEST (ProcessorMpe, TheHostStateCarriesTheSettingsAndTheLiveTreeDoesNot)
{
    OrvaneFMProcessor source;
    source.getMpeSettings().store (expressive());
    // An ordinary parameter goes into the same blob, so the restore has to bring back both kinds
    // of data.
    TestHelpers::setParameter (source.parameters, "transpose", 3.0f);
    const auto blob = stateOf (source);

    OrvaneFMProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (restored.getMpeSettings().load(), expressive());
    EXPECT_EQ (*restored.parameters.getRawParameterValue ("transpose"), 3.0f);
    // The settings are held outside the parameter tree. A child here would travel with each copy
    // taken of that tree.
    EXPECT_FALSE (restored.parameters.copyState().getChildWithName (MpeState::treeType).isValid());
    // The count also shows that the settings are not exposed as host parameters.
    EXPECT_EQ (restored.getParameters().size(), 104);

    // A state without the element (a default one, or one saved before) turns it off.
    OrvaneFMProcessor plain;
    const auto old = stateOf (plain);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (old.getData(), (int) old.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("Mpe"), nullptr) << "the default settings add nothing";
    // This processor still holds the expressive settings from the first restore, so a state
    // without the element has to reset them actively, not just leave them as they are.
    restored.setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_EQ (restored.getMpeSettings().load(), MpeSettings{});
    EXPECT_FALSE (restored.getMpeSettings().load().enabled());
}

TEST (ProcessorMpe, SavedValuesAreLimitedAndBadOnesTakeTheirDefaults)
{
    struct Case
    {
        const char* lower;
        const char* upper;
        const char* range;
        const char* pressure;
        MpeSettings expected;
    };
    const auto settings = [] (int lower, int upper, float range, float pressure)
    {
        // Timbre stays at its default because the trees built below do not set that property.
        MpeSettings s;
        s.lowerMembers = lower;
        s.upperMembers = upper;
        s.memberBendRange = range;
        s.pressureAmount = pressure;
        return s;
    };
    // In the first row 99 members are cut to 15, a range of 500 to 96 and a pressure of -1 to 0.
    // In the second the zones overlap: two manager channels leave 14 of the 16 for members, so the
    // lower zone keeps its 10 and the upper gets 4. Text that is not a finite number gives 48 for
    // the range and 1 for the pressure.
    const Case cases[] = {
        {"99", "0", "500", "-1", settings (15, 0, 96.0f, 0.0f)},
        {"10", "10", "abc", "0.25", settings (10, 4, 48.0f, 0.25f)},
        {"", "3", "inf", "nan", settings (0, 3, 48.0f, 1.0f)},
    };
    for (const auto& c : cases)
    {
        juce::ValueTree tree (MpeState::treeType);
        tree.setProperty (MpeState::lowerZoneProperty, c.lower, nullptr);
        tree.setProperty (MpeState::upperZoneProperty, c.upper, nullptr);
        tree.setProperty (MpeState::memberBendRangeProperty, c.range, nullptr);
        tree.setProperty (MpeState::pressureProperty, c.pressure, nullptr);
        EXPECT_EQ (MpeState::fromValueTree (tree), c.expected) << c.lower << " " << c.upper << " " << c.range;
    }
}

TEST (ProcessorMpe, PresetLoadsLeaveTheSettingsAlone)
{
    OrvaneFMProcessor processor;
    processor.getMpeSettings().store (expressive());
    ASSERT_TRUE (processor.getPresetManager().loadFactoryPreset (getFactoryBank()[3]));
    EXPECT_EQ (processor.getMpeSettings().load(), expressive());
    processor.getPresetManager().resetToInit();
    EXPECT_EQ (processor.getMpeSettings().load(), expressive());

    // A preset made from a tree that holds the element by some other way does not carry it.
    auto live = processor.parameters.copyState();
    // copyState() returns a separate tree, so the added child does not reach the processor's own
    // state.
    live.appendChild (MpeState::toValueTree (MpeSettings{}), nullptr);
    StateFormat::removeSessionElements (live);
    EXPECT_FALSE (live.getChildWithName (MpeState::treeType).isValid());
}

// A configuration message in a block turns the zone on for the editor and the saved state; the
// menu's choice reaches the audio thread at the next block start.
TEST (ProcessorMpe, MessagesAndTheMenuMeetInTheSettings)
{
    OrvaneFMProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    // Controllers 101 and 100 select registered parameter 6, the MPE configuration message, and
    // controller 6 gives the member count. Sent on channel 16 it sets the upper zone, whose 5
    // members are channels 11 to 15. The three share sample 3, and the buffer keeps their
    // insertion order, so the selection comes before the value.
    midi.addEvent (juce::MidiMessage::controllerEvent (16, 101, 0), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (16, 100, 6), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (16, 6, 5), 3);
    // Channel 15 is a member channel by the time this note arrives, one sample after the
    // configuration.
    midi.addEvent (juce::MidiMessage::noteOn (15, 60, (juce::uint8) 100), 4);
    midi.addEvent (juce::MidiMessage::pitchWheel (15, 16383), 5);
    const auto changes = processor.getMpeSettings().getChangeCount();
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.getMpeSettings().load().upperMembers, 5);
    EXPECT_NE (processor.getMpeSettings().getChangeCount(), changes);
    // The full wheel is 8191 steps of 8192, which gives about 47.994 of a 48 semitone range, so
    // the tolerance has to admit that gap.
    EXPECT_NEAR (processor.displayTaps.voiceBend[0].load(), 48.0f, 0.01f) << "the lamp shows the note's bend";
    EXPECT_EQ (processor.displayTaps.voiceBend[1].load(), 0.0f);
    EXPECT_EQ (processor.midiPitchBend.load(), 0.0f) << "a member's bend bends no other note";

    // Loading, changing one field and storing keeps the rest of the settings as the message left
    // them.
    auto off = processor.getMpeSettings().load();
    off.upperMembers = 0;
    processor.getMpeSettings().store (off);
    midi.clear();
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.displayTaps.voiceBend[0].load(), 0.0f) << "the layout changed: no note bends";
    // With the zone off, channel 15 is an ordinary channel again, so the same wheel message now
    // moves the common bend, to 8191/8192.
    midi.addEvent (juce::MidiMessage::pitchWheel (15, 16383), 0);
    processor.processBlock (buffer, midi);
    EXPECT_GT (processor.midiPitchBend.load(), 0.99f);
}
} // namespace
