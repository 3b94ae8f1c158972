// Binding MIDI controllers to parameters: learning, the value laws, the stored map and its strict
// reader, and what the audio thread may do. The global allocator and the mutex entry points are
// replaced (tests/support/CallCounter) so that the audio-thread entry can be shown to allocate and
// lock nothing, which makes this a program of its own.

#include "plugin/MidiLearn.h"
#include "plugin/OrvaneFMProcessor.h"
#include "plugin/PluginIdentity.h"
#include "presets/StateFormat.h"
#include "tests/support/CallCounter.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace juce
{
// JUCE's own message pump step on Linux (the one its plug-in wrappers use).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
float valueOf (OrvaneFMProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// Delivers messages, timers included, until the parameter has the value or a second has passed.
void runMessagesUntil (OrvaneFMProcessor& processor, const juce::String& id, float value)
{
    const auto end = juce::Time::getMillisecondCounter() + 1000;
    while (valueOf (processor, id) != value && juce::Time::getMillisecondCounter() < end)
    {
        for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
        juce::Thread::sleep (2);
    }
}

// Counts what a host would be told about parameter changes.
struct HostSpy : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back (index, value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gesturesBegun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gesturesEnded; }

    std::vector<std::pair<int, float>> changes;
    int gesturesBegun = 0, gesturesEnded = 0;
};

// A MidiLearn over a real processor's parameters, driven by the test: no timer.
class Learning : public ::testing::Test
{
protected:
    OrvaneFMProcessor processor;
    MidiLearn learn{processor, 0};

    int index (const juce::String& id)
    {
        const auto i = learn.indexOf (id);
        EXPECT_NE (i, MidiLearn::none) << id;
        return i;
    }

    void bind (const juce::String& id, int controller)
    {
        learn.beginLearning (index (id));
        ASSERT_TRUE (learn.handleController (controller, 0));
        ASSERT_EQ (learn.getControllerFor (index (id)), controller);
    }

    void move (int controller, int value)
    {
        learn.handleController (controller, value);
        learn.applyPendingChanges();
    }
};

TEST_F (Learning, TheNextLearnableControllerBindsTheWaitingParameterAndMovesIt)
{
    const auto cutoff = index ("filterCutoff");
    const auto before = learn.getChangeCount();

    learn.beginLearning (cutoff);
    EXPECT_TRUE (learn.isLearning (cutoff));
    EXPECT_NE (learn.getChangeCount(), before);

    // Fixed controllers pass by without completing the learn.
    for (const auto fixed : {1, 64, 120, 121, 123})
        EXPECT_FALSE (learn.handleController (fixed, 127)) << fixed;
    EXPECT_TRUE (learn.isLearning (cutoff));

    const auto armed = learn.getChangeCount();
    EXPECT_TRUE (learn.handleController (74, 0));
    EXPECT_FALSE (learn.isLearning (cutoff));
    EXPECT_EQ (learn.getLearningParameter(), MidiLearn::none);
    EXPECT_EQ (learn.getControllerFor (cutoff), 74);
    EXPECT_EQ (learn.getParameterFor (74), cutoff);
    EXPECT_NE (learn.getChangeCount(), armed);

    // Nothing moves until the message thread applies it; the last value wins.
    learn.handleController (74, 30);
    EXPECT_FLOAT_EQ (valueOf (processor, "filterCutoff"), 20000.0f);
    learn.handleController (74, 0);
    learn.applyPendingChanges();
    EXPECT_FLOAT_EQ (valueOf (processor, "filterCutoff"), 20.0f);

    // Another channel's controller 74 is the same controller; other controllers do nothing.
    EXPECT_FALSE (learn.handleController (75, 127));
    move (74, 127);
    EXPECT_FLOAT_EQ (valueOf (processor, "filterCutoff"), 20000.0f);
}

TEST_F (Learning, OneWaitingParameterAndOneControllerPerParameter)
{
    const auto cutoff = index ("filterCutoff"), reso = index ("filterReso"), mix = index ("reverbMix");

    // Arming another parameter replaces the waiting one; cancelling leaves none.
    learn.beginLearning (cutoff);
    learn.beginLearning (reso);
    EXPECT_FALSE (learn.isLearning (cutoff));
    EXPECT_TRUE (learn.isLearning (reso));
    learn.cancelLearning();
    EXPECT_FALSE (learn.handleController (20, 64));
    EXPECT_EQ (learn.getControllerFor (reso), MidiLearn::none);
    learn.beginLearning (learn.getNumParameters());
    learn.beginLearning (-1);
    EXPECT_EQ (learn.getLearningParameter(), MidiLearn::none);

    // A parameter learning a new controller drops its old one; a controller learnt by another
    // parameter leaves the first.
    bind ("filterCutoff", 20);
    bind ("filterCutoff", 21);
    EXPECT_EQ (learn.getParameterFor (20), MidiLearn::none);
    bind ("reverbMix", 21);
    EXPECT_EQ (learn.getControllerFor (cutoff), MidiLearn::none);
    EXPECT_EQ (learn.getParameterFor (21), mix);

    // Forget removes the link and a waiting state alike.
    bind ("filterReso", 22);
    learn.beginLearning (reso);
    const auto before = learn.getChangeCount();
    learn.forget (reso);
    EXPECT_NE (learn.getChangeCount(), before);
    EXPECT_FALSE (learn.isLearning (reso));
    EXPECT_EQ (learn.getParameterFor (22), MidiLearn::none);
    EXPECT_EQ (learn.getParameterFor (21), mix);
    EXPECT_FALSE (learn.handleController (22, 127));

    learn.forgetAll();
    EXPECT_EQ (learn.getParameterFor (21), MidiLearn::none);
}

TEST_F (Learning, ControllersWithAFixedMeaningCannotBeLearnt)
{
    const std::pair<int, bool> cases[] = {
        {0, true},   {1, false},  {2, true},    {7, true},     {63, true},  {64, false},
        {65, true},  {119, true}, {120, false}, {121, false},  {122, true}, {123, false},
        {127, true}, {-1, false}, {128, false}, {1000, false},
    };

    const auto mix = index ("reverbMix");
    for (const auto& [controller, learnable] : cases)
    {
        learn.forgetAll();
        learn.beginLearning (mix);
        EXPECT_EQ (MidiLearn::isLearnable (controller), learnable) << controller;
        EXPECT_EQ (learn.handleController (controller, 100), learnable) << controller;
        EXPECT_EQ (learn.getControllerFor (mix), learnable ? controller : MidiLearn::none) << controller;
        EXPECT_EQ (learn.isLearning (mix), ! learnable) << controller;
    }
}

// What a controller value gives in a parameter's own unit, from the parameter's kind and range
// alone: a switch flips at 64, a choice gives each item an equal share of the 128 values, and a
// range runs from its start at 0 to its end at 127 through its skew, landing on its interval.
float expectedFromController (const juce::RangedAudioParameter& parameter, int controllerValue)
{
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return controllerValue >= 64 ? 1.0f : 0.0f;
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return (float) (controllerValue * choice->choices.size() / 128);
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 ((float) controllerValue / 127.0f));
}

TEST_F (Learning, ControllerValuesSpanEachKindOfParameter)
{
    // Moves the parameter by a controller and returns what the audio thread reads then, after
    // checking that it played the same value while the move waited and that the host sees it too.
    const auto moveAndRead = [this] (const juce::String& id, int controllerValue)
    {
        learn.forgetAll();
        bind (id, 30);
        learn.handleController (30, controllerValue);

        const auto waiting = learn.unappliedValue (index (id));
        EXPECT_TRUE (waiting.has_value()) << id;
        learn.applyPendingChanges();
        EXPECT_FALSE (learn.unappliedValue (index (id)).has_value()) << id;

        const auto read = valueOf (processor, id);
        const auto& parameter = *processor.parameters.getParameter (id);
        EXPECT_EQ (waiting.value_or (-1.0e9f), read) << id << " at " << controllerValue;
        EXPECT_EQ (parameter.convertFrom0to1 (parameter.getValue()), read) << id << " at " << controllerValue;
        return read;
    };

    struct Case
    {
        const char* id;
        int controllerValue;
        float expected; // in the parameter's own unit
    };

    const Case cases[] = {
        // Continuous ranges run from their start at 0 to their end at 127, through their skew.
        {"filterCutoff", 0, 20.0f},
        {"filterCutoff", 127, 20000.0f},
        {"reverbMix", 127, 1.0f},
        {"reverbMix", 0, 0.0f},
        {"glide", 0, 0.0f},
        {"glide", 127, 2000.0f},
        // Stepped ranges land on a step.
        {"output", 0, -24.0f},
        {"output", 64, -8.9f},
        {"output", 127, 6.0f},
        {"op1Level", 64, 50.0f},
        {"transpose", 0, -24.0f},
        {"transpose", 127, 24.0f},
        // A switch flips at 64.
        {"arpOn", 63, 0.0f},
        {"arpOn", 64, 1.0f},
        {"arpOn", 0, 0.0f},
        {"arpOn", 127, 1.0f},
        // A choice gives each item an equal share of the 128 values.
        {"voiceMode", 63, 0.0f},
        {"voiceMode", 64, 1.0f},
        {"algorithm", 0, 0.0f},
        {"algorithm", 15, 0.0f},
        {"algorithm", 16, 1.0f},
        {"algorithm", 64, 4.0f},
        {"algorithm", 111, 6.0f},
        {"algorithm", 112, 7.0f},
        {"algorithm", 127, 7.0f},
        {"arpOctaves", 31, 0.0f},
        {"arpOctaves", 32, 1.0f},
        {"arpOctaves", 96, 3.0f},
    };

    for (const auto& c : cases)
        EXPECT_NEAR (moveAndRead (c.id, c.controllerValue), c.expected, 1.0e-4f)
            << c.id << " at " << c.controllerValue;

    // Every parameter at every controller value: the value its own range gives, the same for the
    // host and the audio thread (also where the parameter's conversions move the last bit).
    for (auto* parameter : processor.getParameters())
    {
        const auto& ranged = dynamic_cast<const juce::RangedAudioParameter&> (*parameter);
        const auto& range = ranged.getNormalisableRange();
        const auto tolerance = 1.0e-5f * (range.end - range.start);
        for (int controllerValue = 0; controllerValue <= 127; ++controllerValue)
            EXPECT_NEAR (moveAndRead (ranged.getParameterID(), controllerValue),
                         expectedFromController (ranged, controllerValue), tolerance)
                << ranged.getParameterID() << " at " << controllerValue;
    }
}

// Calls the test's hooks from inside a parameter change, as the host's listener would be called.
struct ChangeHooks : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { onChange(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { onGestureBegin(); }

    std::function<void()> onGestureBegin = [] {}, onChange = [] {};
};

TEST_F (Learning, AMoveWaitsUntilItsParameterHoldsItAndANewerMoveWaitsAfterIt)
{
    const auto mix = index ("reverbMix");
    bind ("reverbMix", 91);
    learn.applyPendingChanges();
    learn.handleController (91, 127);

    // Between the gesture's start and the set, the audio thread still finds the move waiting;
    // a move that arrives while the parameter is being set waits for the next round.
    std::optional<float> waitingBeforeSet;
    float liveBeforeSet = -1.0f;
    ChangeHooks hooks;
    hooks.onGestureBegin = [&]
    {
        waitingBeforeSet = learn.unappliedValue (mix);
        liveBeforeSet = valueOf (processor, "reverbMix");
    };
    hooks.onChange = [&] { learn.handleController (91, 0); };

    processor.addListener (&hooks);
    learn.applyPendingChanges();
    processor.removeListener (&hooks);

    EXPECT_EQ (liveBeforeSet, 0.0f);
    EXPECT_EQ (waitingBeforeSet, std::optional<float> (1.0f));
    EXPECT_EQ (valueOf (processor, "reverbMix"), 1.0f);
    EXPECT_EQ (learn.unappliedValue (mix), std::optional<float> (0.0f));
    EXPECT_TRUE (learn.hasUnappliedValues());

    learn.applyPendingChanges();
    EXPECT_EQ (valueOf (processor, "reverbMix"), 0.0f);
    EXPECT_FALSE (learn.unappliedValue (mix).has_value());
    EXPECT_FALSE (learn.hasUnappliedValues());
    EXPECT_FALSE (learn.unappliedValue (-1).has_value());
    EXPECT_FALSE (learn.unappliedValue (learn.getNumParameters()).has_value());
}

TEST_F (Learning, AnAppliedMoveReachesTheHostAsAGestureOfItsOwn)
{
    HostSpy host;
    processor.addListener (&host);
    bind ("reverbMix", 91);
    learn.applyPendingChanges(); // the value the learn came with: 0, the default, so no change
    EXPECT_TRUE (host.changes.empty());

    move (91, 127);
    move (91, 127);
    processor.removeListener (&host);

    ASSERT_EQ (host.changes.size(), 1u);
    EXPECT_EQ (host.changes[0].first, index ("reverbMix"));
    EXPECT_FLOAT_EQ (host.changes[0].second, 1.0f);
    EXPECT_EQ (host.gesturesBegun, 1);
    EXPECT_EQ (host.gesturesEnded, 1);

    // The parameter tree has it too, so a saved state carries the new value.
    const auto state = processor.parameters.copyState();
    EXPECT_FLOAT_EQ ((float) state.getChildWithProperty ("id", "reverbMix").getProperty ("value"), 1.0f);
}

TEST_F (Learning, TheTimerAppliesMovesOnTheMessageThread)
{
    MidiLearn timed (processor, 5);
    timed.beginLearning (timed.indexOf ("reverbMix"));
    timed.handleController (12, 127);

    runMessagesUntil (processor, "reverbMix", 1.0f);

    EXPECT_FLOAT_EQ (valueOf (processor, "reverbMix"), 1.0f);
}

TEST_F (Learning, TheAudioThreadEntryAllocatesAndLocksNothing)
{
    learn.beginLearning (3);
    const auto counts = CallCounter::during (
        [this]
        {
            learn.handleController (1, 10);   // fixed
            learn.handleController (40, 10);  // completes the learn
            learn.handleController (40, 90);  // bound
            learn.handleController (41, 90);  // unbound
            learn.handleController (300, 90); // out of range
            for (int value = 0; value < 128; ++value)
                learn.handleController (40, value);
        });

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.locks, 0);
    EXPECT_EQ (learn.getControllerFor (3), 40);

    // The hooks do see both (through a volatile pointer, so that the compiler cannot leave the
    // pair of new and delete out).
    static int* volatile allocated = nullptr;
    const auto seen = CallCounter::during (
        []
        {
            std::mutex m;
            m.lock();
            m.unlock();
            allocated = new int (1);
        });
    delete allocated;
    EXPECT_EQ (seen.allocations, 1);
    EXPECT_EQ (seen.locks, 1);
}

//==============================================================================
// The stored map.

juce::ValueTree parseTree (const juce::String& xml)
{
    const auto element = juce::parseXML (xml);
    return element != nullptr ? juce::ValueTree::fromXml (*element) : juce::ValueTree();
}

std::map<int, juce::String> bindingsOf (const MidiLearn& learn, const juce::AudioProcessor& processor)
{
    std::map<int, juce::String> bindings;
    for (int c = 0; c < MidiLearn::numControllers; ++c)
        if (const auto index = learn.getParameterFor (c); index != MidiLearn::none)
            bindings[c] =
                dynamic_cast<const juce::AudioProcessorParameterWithID*> (processor.getParameters()[index])
                    ->paramID;
    return bindings;
}

TEST_F (Learning, TheMapSurvivesTheStateReaderAndNamesParametersById)
{
    bind ("filterCutoff", 74);
    bind ("arpOn", 20);
    bind ("op4Level", 0);
    bind ("algorithm", 127);
    TestHelpers::setParameter (processor.parameters, "reverbMix", 0.25f);

    auto state = processor.parameters.copyState();
    learn.writeToState (state);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), blob);

    const auto element = state.getChildWithName (MidiLearn::elementType);
    ASSERT_EQ (element.getNumChildren(), 4);
    EXPECT_EQ (element.getChild (0).getProperty (MidiLearn::controllerAttribute).toString(), "0");
    EXPECT_EQ (element.getChild (0).getProperty (MidiLearn::parameterAttribute).toString(), "op4Level");

    // Writing again replaces the element instead of adding a second one.
    learn.writeToState (state);
    EXPECT_EQ (state.getNumChildren(), processor.getParameters().size() + 1);

    // The host's path back: the blob reader and the state reader, then a fresh instance.
    const auto xml = StateFormat::readStateBlob (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    auto restored = StateFormat::makeStateTree (*xml, PluginIdentity::stateType, processor.getParameters());
    ASSERT_TRUE (restored.getChildWithName (MidiLearn::elementType).isValid());

    OrvaneFMProcessor other;
    MidiLearn otherLearn (other, 0);
    otherLearn.takeFromState (restored);
    other.parameters.replaceState (restored);

    EXPECT_EQ (bindingsOf (otherLearn, other), bindingsOf (learn, processor));
    EXPECT_EQ (bindingsOf (otherLearn, other).size(), 4u);
    EXPECT_FALSE (other.parameters.copyState().getChildWithName (MidiLearn::elementType).isValid());
    EXPECT_FLOAT_EQ (valueOf (other, "reverbMix"), 0.25f);

    // Nothing bound: no element, so the state is what it was without the feature.
    learn.forgetAll();
    learn.writeToState (state);
    EXPECT_FALSE (state.getChildWithName (MidiLearn::elementType).isValid());

    // A state without the element empties the map.
    auto old = processor.parameters.copyState();
    otherLearn.takeFromState (old);
    EXPECT_TRUE (bindingsOf (otherLearn, other).empty());
}

TEST_F (Learning, AMalformedMapLoadsOnlyItsGoodEntries)
{
    const auto map = [] (const juce::String& entries) { return "<MidiLearn>" + entries + "</MidiLearn>"; };
    const auto entry = [] (const juce::String& cc, const juce::String& param)
    { return "<Map cc=\"" + cc + "\" param=\"" + param + "\"/>"; };

    struct Case
    {
        const char* what;
        juce::String xml;
        std::map<int, juce::String> expected;
    };

    const Case cases[] = {
        {"good entries",
         map (entry ("7", "reverbMix") + entry (" 74 ", "filterCutoff")),
         {{7, "reverbMix"}, {74, "filterCutoff"}}},
        {"controller out of range",
         map (entry ("128", "reverbMix") + entry ("-1", "tone") + entry ("9", "glide")),
         {{9, "glide"}}},
        {"controller not a whole number",
         map (entry ("abc", "reverbMix") + entry ("", "tone") + entry ("7.5", "spread") +
              entry ("0x10", "glide") + entry ("+7", "arpOn") + entry ("1e1", "output") +
              entry ("0127", "feedback") + entry ("12", "filterReso")),
         {{12, "filterReso"}}},
        {"fixed controllers",
         map (entry ("1", "reverbMix") + entry ("64", "tone") + entry ("120", "spread") +
              entry ("121", "glide") + entry ("123", "arpOn") + entry ("122", "output")),
         {{122, "output"}}},
        {"unknown or empty parameter IDs",
         map (entry ("7", "noSuchParameter") + entry ("8", "") + entry ("9", "REVERBMIX") +
              entry ("10", "tone")),
         {{10, "tone"}}},
        {"a controller twice", map (entry ("7", "reverbMix") + entry ("7", "tone")), {{7, "reverbMix"}}},
        {"a parameter twice", map (entry ("7", "reverbMix") + entry ("8", "reverbMix")), {{7, "reverbMix"}}},
        {"missing attributes and other children",
         map ("<Map cc=\"7\"/><Map param=\"tone\"/><Other cc=\"9\" param=\"glide\"/><Map cc=\"11\" "
              "param=\"spread\">"
              "<Map cc=\"12\" param=\"output\"/></Map>"),
         {{11, "spread"}}},
        {"another element type", "<Midilearn>" + entry ("7", "reverbMix") + "</Midilearn>", {}},
        {"empty element", map (""), {}},
    };

    for (const auto& c : cases)
    {
        bind ("feedback", 99); // replaced by whatever the element holds
        learn.fromValueTree (parseTree (c.xml));
        EXPECT_EQ (bindingsOf (learn, processor), c.expected) << c.what;
    }

    learn.fromValueTree ({});
    EXPECT_TRUE (bindingsOf (learn, processor).empty());

    // Stored as numbers rather than text, as a tree built in code would hold them.
    juce::ValueTree element (MidiLearn::elementType);
    for (const auto& [cc, param] : std::initializer_list<std::pair<juce::var, juce::var>>{
             {5, "tone"}, {juce::var (juce::int64 (6)), "glide"}, {7.0, "spread"}, {8, 3}, {true, "output"}})
        element.appendChild (juce::ValueTree (MidiLearn::mapType, {{MidiLearn::controllerAttribute, cc},
                                                                   {MidiLearn::parameterAttribute, param}}),
                             nullptr);
    learn.fromValueTree (element);
    EXPECT_EQ (bindingsOf (learn, processor), (std::map<int, juce::String>{{5, "tone"}, {6, "glide"}}));
}

//==============================================================================
// Through the processor's own MIDI and state paths.

class ProcessorLearning : public ::testing::Test
{
protected:
    OrvaneFMProcessor processor;
    MidiLearn& learn = processor.getMidiLearn();

    void SetUp() override { processor.prepareToPlay (48000.0, 512); }

    static juce::MidiBuffer controllers (std::initializer_list<std::array<int, 4>> events)
    {
        juce::MidiBuffer midi;
        for (const auto& [channel, number, value, position] : events)
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), position);
        return midi;
    }

    void process (juce::MidiBuffer midi)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        processor.processBlock (buffer, midi);
    }

    static juce::MemoryBlock stateOf (juce::AudioProcessor& p)
    {
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        return blob;
    }
};

TEST_F (ProcessorLearning, ALearntControllerMovesItsParameterThroughProcessBlock)
{
    learn.beginLearning (learn.indexOf ("filterCutoff"));

    // The mod wheel keeps its meaning and leaves the learn waiting.
    process (controllers ({{1, 1, 127, 5}}));
    EXPECT_FLOAT_EQ (processor.midiModWheel.load(), 1.0f);
    EXPECT_TRUE (learn.isLearning (learn.indexOf ("filterCutoff")));

    // Other messages with a 74 in them are not controllers.
    juce::MidiBuffer others;
    others.addEvent (juce::MidiMessage::noteOn (1, 74, (juce::uint8) 100), 0);
    others.addEvent (juce::MidiMessage::noteOff (1, 74), 1);
    others.addEvent (juce::MidiMessage::aftertouchChange (1, 74, 100), 2);
    others.addEvent (juce::MidiMessage::programChange (1, 74), 3);
    others.addEvent (juce::MidiMessage::channelPressureChange (1, 74), 4);
    others.addEvent (juce::MidiMessage::pitchWheel (1, 74), 5);
    process (others);
    EXPECT_TRUE (learn.isLearning (learn.indexOf ("filterCutoff")));

    process (controllers ({{1, 74, 127, 10}}));
    EXPECT_EQ (learn.getControllerFor (learn.indexOf ("filterCutoff")), 74);

    process (controllers ({{3, 74, 0, 100}, {3, 7, 0, 200}}));
    runMessagesUntil (processor, "filterCutoff", 20.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "filterCutoff"), 20.0f);
}

TEST_F (ProcessorLearning, ProcessBlockWithControllersAllocatesAndLocksNothing)
{
    learn.beginLearning (learn.indexOf ("reverbMix"));
    const auto first = controllers ({{1, 1, 64, 0}, {1, 30, 10, 1}, {2, 30, 90, 2}, {1, 31, 5, 3}});
    const auto second = controllers ({{1, 30, 127, 0}, {1, 64, 127, 10}, {1, 64, 0, 20}});

    juce::AudioBuffer<float> buffer (2, 512);
    auto a = first, b = second;
    const auto counts = CallCounter::during (
        [&]
        {
            processor.processBlock (buffer, a);
            processor.processBlock (buffer, b);
        });

    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.locks, 0);
    EXPECT_EQ (learn.getParameterFor (30), learn.indexOf ("reverbMix"));
}

TEST_F (ProcessorLearning, TheHostStateCarriesTheMapAndOldStatesEmptyIt)
{
    const auto oldState = stateOf (processor);

    learn.beginLearning (learn.indexOf ("filterCutoff"));
    process (controllers ({{1, 74, 64, 0}}));
    learn.beginLearning (learn.indexOf ("arpOn"));
    process (controllers ({{1, 20, 0, 0}}));
    learn.applyPendingChanges();

    OrvaneFMProcessor other;
    auto& otherLearn = other.getMidiLearn();
    const auto blob = stateOf (processor);
    other.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (bindingsOf (otherLearn, other),
               (std::map<int, juce::String>{{20, "arpOn"}, {74, "filterCutoff"}}));
    EXPECT_FLOAT_EQ (valueOf (other, "filterCutoff"), valueOf (processor, "filterCutoff"));

    // The map stays out of the live tree, so a preset saved now does not carry it.
    EXPECT_FALSE (other.parameters.copyState().getChildWithName (MidiLearn::elementType).isValid());
    EXPECT_EQ (stateOf (other), blob);

    other.setStateInformation (oldState.getData(), (int) oldState.getSize());
    EXPECT_TRUE (bindingsOf (otherLearn, other).empty());
}

TEST_F (ProcessorLearning, AHostStateWithAMalformedMapStillLoads)
{
    auto state = processor.parameters.copyState();
    state.getChildWithProperty ("id", "reverbMix").setProperty ("value", 0.5f, nullptr);
    state.appendChild (
        parseTree ("<MidiLearn><Map cc=\"64\" param=\"tone\"/><Map cc=\"x\" param=\"glide\"/>"
                   "<Map cc=\"9\" param=\"gone\"/><Map cc=\"10\" param=\"spread\"/></MidiLearn>"),
        nullptr);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), blob);

    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (bindingsOf (learn, processor), (std::map<int, juce::String>{{10, "spread"}}));
    EXPECT_FLOAT_EQ (valueOf (processor, "reverbMix"), 0.5f);
}

TEST_F (ProcessorLearning, ALoadedStateIsNotOverriddenByAMoveMadeBeforeIt)
{
    const auto mix = learn.indexOf ("reverbMix");
    learn.beginLearning (mix);
    TestHelpers::setParameter (processor.parameters, "reverbMix", 0.25f);
    process (controllers ({{1, 30, 127, 0}}));
    const auto blob = stateOf (processor);

    process (controllers ({{1, 30, 64, 0}}));
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FALSE (learn.unappliedValue (mix).has_value());
    EXPECT_FALSE (learn.hasUnappliedValues());
    learn.applyPendingChanges();
    EXPECT_FLOAT_EQ (valueOf (processor, "reverbMix"), 0.25f);
    EXPECT_EQ (learn.getParameterFor (30), mix);
}

// A preset load (or Init) made before the timer applied a move is not overridden by it either.
TEST_F (ProcessorLearning, ALoadedPresetIsNotOverriddenByAMoveMadeBeforeIt)
{
    auto& presets = processor.getPresetManager();
    const auto mix = learn.indexOf ("reverbMix");
    learn.beginLearning (mix);
    process (controllers ({{1, 30, 0, 0}}));
    TestHelpers::setParameter (processor.parameters, "reverbMix", 0.25f);
    ASSERT_TRUE (presets.savePreset ("Learn Test").wasOk());

    for (const bool init : {false, true})
    {
        SCOPED_TRACE (init ? "Init" : "preset");
        process (controllers ({{1, 30, 127, 0}}));
        ASSERT_TRUE (learn.hasUnappliedValues());
        if (init)
            presets.resetToInit();
        else
            ASSERT_TRUE (presets.loadPreset ("Learn Test"));

        EXPECT_FALSE (learn.hasUnappliedValues());
        learn.applyPendingChanges();
        auto* parameter = processor.parameters.getParameter ("reverbMix");
        EXPECT_FLOAT_EQ (valueOf (processor, "reverbMix"),
                         init ? parameter->convertFrom0to1 (parameter->getDefaultValue()) : 0.25f);
        EXPECT_EQ (learn.getParameterFor (30), mix) << "the map stays";
    }
    presets.deletePreset ("Learn Test");
}

// Three instances given the same note: one hears a learnt controller turn the output down, one
// has its host automate the output to the same value before the next block, one is left alone.
TEST_F (ProcessorLearning, ALearntMoveSoundsInTheNextBlockAsHostAutomationWouldAndStaysWhenApplied)
{
    OrvaneFMProcessor automated, unmoved;
    automated.prepareToPlay (48000.0, 512);
    unmoved.prepareToPlay (48000.0, 512);

    const auto render = [] (OrvaneFMProcessor& p, juce::MidiBuffer midi)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        p.processBlock (buffer, midi);
        return buffer;
    };
    const auto same = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (channel, i) != b.getSample (channel, i))
                    return false;
        return true;
    };

    learn.beginLearning (learn.indexOf ("output"));
    auto first = controllers ({{1, 20, 0, 0}});
    first.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    for (auto* p : {&processor, &automated, &unmoved})
        render (*p, first);

    auto& output = *automated.parameters.getParameter ("output");
    output.setValueNotifyingHost (MidiLearn::controllerToNormalised (output, 0));

    // No message-thread work in between: the parameter itself has not moved yet.
    const auto learnt = render (processor, {});
    EXPECT_FLOAT_EQ (valueOf (processor, "output"), 0.0f);
    EXPECT_TRUE (same (learnt, render (automated, {})));
    // The level glides down, so the block's end is where it shows most.
    const auto unmovedEnd = render (unmoved, {}).getMagnitude (448, 64);
    EXPECT_GT (unmovedEnd, 0.1f);
    EXPECT_LT (learnt.getMagnitude (448, 64), 0.9f * unmovedEnd);

    // Once the message thread applies the move, the sound carries on as it was.
    learn.applyPendingChanges();
    EXPECT_FLOAT_EQ (valueOf (processor, "output"), -24.0f);
    for (int block = 0; block < 3; ++block)
        EXPECT_TRUE (same (render (processor, {}), render (automated, {}))) << block;
}
// Every choice parameter gives each of its n items an equal share of the 128 controller values:
// value v selects item floor (v × n / 128), so the shares differ in size by no more than one.
TEST_F (Learning, EachChoiceItemHasAnEqualShareOfTheControllerValues)
{
    int choicesSeen = 0;
    for (auto* parameter : processor.getParameters())
    {
        const auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
        if (choice == nullptr)
            continue;
        ++choicesSeen;
        const auto n = choice->choices.size();
        learn.forgetAll();
        bind (choice->paramID, 30);

        std::vector<int> share ((size_t) n, 0);
        for (int value = 0; value < 128; ++value)
        {
            learn.handleController (30, value);
            const auto waiting = learn.unappliedValue (index (choice->paramID));
            learn.applyPendingChanges();
            const auto expected = value * n / 128;
            ASSERT_TRUE (waiting.has_value());
            EXPECT_EQ (*waiting, (float) expected) << choice->paramID << " at " << value;
            EXPECT_EQ (valueOf (processor, choice->paramID), (float) expected)
                << choice->paramID << " at " << value;
            ++share[(size_t) std::clamp ((int) valueOf (processor, choice->paramID), 0, n - 1)];
        }
        const auto [fewest, most] = std::minmax_element (share.begin(), share.end());
        EXPECT_LE (*most - *fewest, 1) << choice->paramID;
    }
    EXPECT_GE (choicesSeen, 8);
}
} // namespace
