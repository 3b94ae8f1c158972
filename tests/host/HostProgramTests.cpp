// The programs as a VST3 host sees them through the built bundle: "Init" and the factory bank in
// the component's program list, chosen through the controller's program parameter as a host does,
// and sessions restored without a program loading over them, those saved by the release before
// programs existed included (tests/host/fixtures, saved by that release's build through this
// host layer).

#include "tests/host/HostFixture.h"
#include "tests/support/ProgramValues.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <utility>

namespace
{
const juce::File fixtures (ORVANE_HOST_FIXTURES);

/** The component's part of a session the host saved: the plug-in's own state blob, then the
    wrapper's private data. */
juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
{
    // A session blob is JUCE's binary-wrapped XML, with the component's bytes held as base64 text
    // under the IComponent child. When the blob is unreadable or has no such child, the result is
    // an empty block, so a failure shows up in the caller's checks.
    juce::MemoryBlock session;
    instance.getStateInformation (session);
    juce::MemoryBlock data;
    if (const auto head = juce::AudioProcessor::getXmlFromBinary (session.getData(), (int) session.getSize()))
        if (const auto* component = head->getChildByName ("IComponent"))
            data.fromBase64Encoding (component->getAllSubText());
    return data;
}

// The XML header in the blob records its own length, so the wrapper's private data behind it is
// ignored here. Returns null when the bytes do not hold such XML, so callers assert on it before
// they read attributes.
std::unique_ptr<juce::XmlElement> pluginState (juce::AudioPluginInstance& instance)
{
    const auto data = componentState (instance);
    return juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
}

void processOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

/** A hash of 40 blocks of three notes, rendered the same way by the fixtures' maker. */
juce::uint64 renderHash (juce::AudioPluginInstance& instance)
{
    // Preparing and releasing happen inside this function, so it can be called on a fresh instance
    // or on one already in use. The render is 40 x 512 = 20480 samples per channel, about 0.43 s
    // at 48 kHz.
    instance.prepareToPlay (48000.0, 512);
    // This is 64-bit FNV-1a: XOR a byte in, then multiply by the prime. The result depends on byte
    // order, so block size, channel order and note timing are all part of the expected value.
    juce::uint64 hash = 14695981039346656037ull;
    for (int block = 0; block < 40; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);
        if (block == 2)
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.6f), 100);
        if (block == 5)
            midi.addEvent (juce::MidiMessage::noteOn (1, 67, 1.0f), 0);
        // The three notes end one sample apart at the start of block 20, so the remaining blocks
        // cover the releases as well as the held sound.
        if (block == 20)
            for (const auto& [note, at] : {std::pair{60, 0}, {64, 1}, {67, 2}})
                midi.addEvent (juce::MidiMessage::noteOff (1, note), at);
        instance.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
        {
            // The raw bytes of the floats are hashed, not rounded values, so a difference in the
            // last bit of one sample already changes the result.
            const auto* bytes = reinterpret_cast<const unsigned char*> (buffer.getReadPointer (ch));
            for (size_t i = 0; i < 512 * sizeof (float); ++i)
                hash = (hash ^ bytes[i]) * 1099511628211ull;
        }
    }
    instance.releaseResources();
    return hash;
}

TEST (HostedPrograms, ListsInitThenTheFactoryBankInOrder)
{
    auto instance = HostFixture::createInstance();
    ASSERT_NE (instance, nullptr);

    ASSERT_EQ (instance->getNumPrograms(), 28);
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ (instance->getProgramName (i), ProgramValues::nameOf (i)) << i;

    // The list as the component offers it (a validator's program scan reads it there).
    using namespace Steinberg;
    // The instance calls back with the client type of its own format. For anything but a VST3
    // instance the pointer stays null, and the assertion after the call stops the test.
    struct ComponentFinder : juce::ExtensionsVisitor
    {
        // The pointer is borrowed from the instance: no reference is taken here, and it must not
        // be used once the instance is gone.
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        FUnknown* component = nullptr;
    } finder;
    instance->getExtensions (finder);
    ASSERT_NE (finder.component, nullptr);
    Vst::IUnitInfo* units = nullptr;
    const TUID unitInfoId = INLINE_UID (0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
    // A successful query hands over a reference, which the release at the end of the test gives
    // back while the instance still exists.
    ASSERT_EQ (finder.component->queryInterface (unitInfoId, reinterpret_cast<void**> (&units)), kResultOk);
    ASSERT_NE (units, nullptr);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list{};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.programCount, 28);
    // Unit 0 is the root unit. Its programListId must name the one list, or a host would have no
    // link from the plug-in to its programs.
    Vst::UnitInfo root{};
    ASSERT_EQ (units->getUnitInfo (0, root), kResultOk);
    EXPECT_EQ (root.programListId, list.id);

    // Names arrive as fixed UTF-16 arrays. They are read as a null-terminated string, so the
    // zero-initialised buffer also gives an empty name if the call fails.
    const auto nameAt = [&] (int index)
    {
        Vst::String128 name{};
        EXPECT_EQ (units->getProgramName (list.id, index, name), kResultOk);
        return juce::String (
            juce::CharPointer_UTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (name)));
    };
    EXPECT_EQ (nameAt (0), "Init");
    EXPECT_EQ (nameAt (27), ProgramValues::nameOf (27));
    units->release();
}

TEST (HostedPrograms, ChoosingOneThroughTheProgramParameterLoadsAndPlaysIt)
{
    auto instance = HostFixture::createInstance();
    ASSERT_NE (instance, nullptr);
    // This is the render of a fresh instance playing the same three notes with its start-up sound,
    // not a render of silence. It uses a separate instance so that the one under test stays
    // untouched.
    const auto silentHash = renderHash (*HostFixture::createInstance());

    // Each choice lands on the sound the one before loaded; Init last, after a changed sound.
    for (const int program : {5, 1, 27, 0, 19})
    {
        instance->setCurrentProgram (program);
        const auto state = pluginState (*instance);
        ASSERT_NE (state, nullptr);
        ProgramValues::expectStateHolds (*state, program);
        EXPECT_EQ (state->getStringAttribute ("presetName"), ProgramValues::presetNameOf (program));
        EXPECT_EQ (instance->getCurrentProgram(), program);
    }

    // The loop ends on 19, so that program's render is the one compared; ending the list on 0
    // would compare Init instead.
    EXPECT_NE (renderHash (*instance), silentHash) << "the chosen program does not play";
}

TEST (HostedPrograms, ASessionSavedBeforeProgramsExistedRestoresAndRendersAsThen)
{
    juce::MemoryBlock session, plain;
    ASSERT_TRUE (fixtures.getChildFile ("main-changed-sound.vst3session").loadFileAsData (session));
    ASSERT_TRUE (fixtures.getChildFile ("main-changed-sound.state").loadFileAsData (plain));
    // The trailing newline is trimmed first, because it would otherwise count as one more, empty
    // line. The 105 lines cover all parameters but the last of the 106, the program parameter,
    // which that release did not have.
    const auto values = juce::StringArray::fromLines (
        fixtures.getChildFile ("main-changed-sound.values").loadFileAsString().trimEnd());
    ASSERT_EQ (values.size(), 105);

    auto instance = HostFixture::createInstance();
    ASSERT_NE (instance, nullptr);
    instance->setStateInformation (session.getData(), (int) session.getSize());
    // Restoring may leave work queued for the message thread. Running the loop for 100 ms lets it
    // finish before the program and the values are read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    // The restored name is a program's: the host shows it, and sending it back loads nothing.
    EXPECT_EQ (instance->getCurrentProgram(), 1);
    instance->setCurrentProgram (1);

    const auto restored = componentState (*instance);
    ASSERT_GE (restored.getSize(), plain.getSize());
    // The component's data carries the wrapper's part after the plug-in's blob, so just the
    // leading bytes are compared. The size check before it keeps that copy inside the restored
    // data.
    EXPECT_EQ (juce::MemoryBlock (restored.getData(), plain.getSize()), plain) << "values or name changed";

    const auto parameters = HostFixture::automatableParameters (*instance);
    ASSERT_EQ (parameters.size(), 106);
    // Each line of the fixture is the normalised value with nine decimals, a space, then the
    // display text, so both the stored number and its formatting are held fixed.
    for (int i = 0; i < 105; ++i)
        EXPECT_EQ (juce::String (parameters[i]->getValue(), 9) + " " + parameters[i]->getCurrentValueAsText(),
                   values[i])
            << parameters[i]->getName (64);

    juce::MemoryBlock savedAgain;
    instance->getStateInformation (savedAgain);
    EXPECT_EQ (savedAgain, session);

    // The constant is tied to the exact notes, sample rate and block size in renderHash; changing
    // any of them there makes it meaningless.
    EXPECT_EQ (renderHash (*instance), 0x1e383e13f9125651ull)
        << "renders differently from the release that saved it";
}

TEST (HostedPrograms, ASessionSavedAfterAProgramAndAChangeRestoresTheChangedSound)
{
    auto original = HostFixture::createInstance();
    ASSERT_NE (original, nullptr);
    original->setCurrentProgram (5);
    auto* algorithm = HostFixture::automatableParameters (*original)[0];
    // Going to the opposite end guarantees a real change whatever the program stored: 0.7 goes to
    // 0, 0.3 goes to 1.
    algorithm->setValueNotifyingHost (algorithm->getValue() > 0.5f ? 0.0f : 1.0f);
    // The block carries the change to the processor and the message loop lets any follow-up work
    // settle. Both have to come before the expected state is read.
    processOneBlock (*original);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    const auto expected = pluginState (*original);
    ASSERT_NE (expected, nullptr);
    // Without this difference the test would prove nothing, since a reloaded program 5 and a
    // properly restored session would look alike.
    ASSERT_NE (expected->getChildByAttribute ("id", "algorithm")->getDoubleAttribute ("value"),
               ProgramValues::expectedFor (5).at ("algorithm"));
    juce::MemoryBlock session;
    original->getStateInformation (session);

    auto restored = HostFixture::createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (session.getData(), (int) session.getSize());
    processOneBlock (*restored);
    // The wait gives a late, asynchronous program load time to happen, so that it would be caught
    // by the comparison below.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    EXPECT_TRUE (pluginState (*restored)->isEquivalentTo (expected.get(), false))
        << "a program loaded over the session";
    EXPECT_EQ (restored->getCurrentProgram(), 5);
}
} // namespace
