#pragma once

#include "plugin/OrvaneFMProcessor.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace PresetTestSupport
{
/** Where the preset manager keeps its files, inside the test run's temporary home. */
inline juce::File presetRoot()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Quillmere")
        .getChildFile ("Orvane FM")
        .getChildFile ("Presets");
}

/** Every parameter's value in its own units (a switch as 0 or 1), in host order. */
inline std::vector<float> parameterValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (
            dynamic_cast<juce::RangedAudioParameter&> (*parameter).convertFrom0to1 (parameter->getValue()));
    return values;
}

/** A parameter's default in its own units. */
inline float defaultOf (juce::AudioProcessorParameter& parameter)
{
    return dynamic_cast<juce::RangedAudioParameter&> (parameter).convertFrom0to1 (
        parameter.getDefaultValue());
}

/** One value per parameter in its own units, by ID. */
inline float valueOf (OrvaneFMProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

/** Sets every parameter to a value away from its default, the same for the same seed. */
inline void scrambleParameters (juce::AudioProcessor& processor, int seed)
{
    juce::Random random (seed);
    for (auto* parameter : processor.getParameters())
    {
        auto value = random.nextFloat();
        if (std::abs (value - parameter->getDefaultValue()) < 0.1f)
            value = parameter->getDefaultValue() < 0.5f ? 0.9f : 0.1f;
        parameter->setValueNotifyingHost (value);
    }
}

/** A blob in the host-state layout around the given text; the length field can be overridden. */
inline juce::MemoryBlock blobAround (const juce::String& text, std::optional<juce::int32> lengthField = {})
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt (lengthField.value_or ((juce::int32) text.getNumBytesAsUTF8()));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return blob;
}

/** The contents of every file under a folder, by path, skipping one folder inside it. */
inline std::map<juce::String, juce::String> snapshotFiles (const juce::File& folder,
                                                           const juce::File& skip = {})
{
    std::map<juce::String, juce::String> files;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*",
                                                   juce::File::FollowSymlinks::no))
    {
        if (skip != juce::File() && (file == skip || file.isAChildOf (skip)))
            continue;
        files[file.getFullPathName()] = file.isDirectory() ? "<folder>" : file.loadFileAsString();
    }
    return files;
}

/** A processor built on an empty preset root, so every test starts from a fresh installation. */
class FreshProcessor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        presetRoot().deleteRecursively();
        processor = std::make_unique<OrvaneFMProcessor>();
    }

    void TearDown() override
    {
        processor.reset();
        presetRoot().deleteRecursively();
    }

    PresetManager& manager() { return processor->getPresetManager(); }

    void set (const juce::String& id, float value)
    {
        TestHelpers::setParameter (processor->parameters, id, value);
    }

    float value (const juce::String& id) { return valueOf (*processor, id); }

    std::unique_ptr<OrvaneFMProcessor> processor;
};
} // namespace PresetTestSupport
