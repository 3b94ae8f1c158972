// The saved state through the built VST3, as a host keeps it: saved from one instance, restored
// into a fresh one, every parameter compared.

#include "tests/host/HostFixture.h"

#include <gtest/gtest.h>

namespace
{
void processOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

std::vector<float> hostValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* parameter : HostFixture::automatableParameters (instance))
        values.push_back (parameter->getValue());
    return values;
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

TEST (HostedState, AStateSavedByOneInstanceRestoresEveryParameterInAFreshOne)
{
    auto original = HostFixture::createInstance();
    ASSERT_NE (original, nullptr);
    const auto defaults = hostValues (*original);

    // The host moves every parameter (the bypass excepted), then the plug-in hears of it.
    juce::Random random (42);
    const auto parameters = HostFixture::automatableParameters (*original);
    ASSERT_EQ (parameters.size(), 106) << "104, the bypass and the program";
    for (int i = 0; i < 104; ++i)
        parameters[i]->setValueNotifyingHost (0.05f + 0.9f * random.nextFloat());
    processOneBlock (*original);

    // What the plug-in made of those values: the saved state read back into the same instance.
    const auto saved = stateOf (*original);
    ASSERT_GT (saved.getSize(), 1000u);
    original->setStateInformation (saved.getData(), (int) saved.getSize());
    processOneBlock (*original);
    const auto expected = hostValues (*original);

    int moved = 0;
    for (int i = 0; i < 104; ++i)
        moved += expected[(size_t) i] != defaults[(size_t) i] ? 1 : 0;
    EXPECT_GT (moved, 95) << "the state under test is not the default one";

    auto restored = HostFixture::createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    processOneBlock (*restored);

    const auto actual = hostValues (*restored);
    const auto restoredParameters = HostFixture::automatableParameters (*restored);
    ASSERT_EQ (actual.size(), expected.size());
    for (int i = 0; i < 104; ++i)
    {
        // A switch keeps whatever normalised value the host sent; only its side of 0.5 counts.
        if (parameters[i]->isBoolean() || parameters[i]->getNumSteps() == 2)
            EXPECT_EQ (actual[(size_t) i] >= 0.5f, expected[(size_t) i] >= 0.5f)
                << parameters[i]->getName (64);
        else
            EXPECT_EQ (actual[(size_t) i], expected[(size_t) i]) << parameters[i]->getName (64);
        EXPECT_EQ (restoredParameters[i]->getCurrentValueAsText(), parameters[i]->getCurrentValueAsText())
            << parameters[i]->getName (64);
    }

    // Saving the restored instance gives the same state back, the preset name included.
    EXPECT_EQ (stateOf (*restored), stateOf (*original));
}

TEST (HostedState, ABrokenStateLeavesTheInstanceAsItWas)
{
    auto instance = HostFixture::createInstance();
    ASSERT_NE (instance, nullptr);
    const auto parameters = HostFixture::automatableParameters (*instance);
    parameters[0]->setValueNotifyingHost (1.0f);
    processOneBlock (*instance);
    const auto before = stateOf (*instance);

    auto broken = before;
    broken.setSize (before.getSize() / 2);
    instance->setStateInformation (broken.getData(), (int) broken.getSize());
    processOneBlock (*instance);

    EXPECT_EQ (stateOf (*instance), before);
}
} // namespace
