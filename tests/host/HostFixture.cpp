/*
 * Locates the built bundle by a path fixed at build time, scans it through JUCE's VST3 format and
 * creates plug-in instances from the description found. Creating an instance asks for that
 * description, so the first call triggers the scan.
 */
#include "tests/host/HostFixture.h"

#include <gtest/gtest.h>

namespace HostFixture
{
juce::File bundle() { return juce::File (ORVANE_VST3_BUNDLE); }

juce::File moduleBinary() { return bundle().getChildFile ("Contents/x86_64-linux/Orvane FM.so"); }

const juce::PluginDescription& description()
{
    static const juce::PluginDescription found = []
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle().getFullPathName());
        // types owns the scanned descriptions, so the match is copied out. None or several give an
        // empty description.
        return types.size() == 1 ? *types[0] : juce::PluginDescription();
    }();
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (description(), sampleRate, blockSize, error);
    // A failed load is reported here, yet null is still returned.
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

juce::Array<juce::AudioProcessorParameter*> automatableParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* parameter : instance.getParameters())
        if (parameter->isAutomatable())
            result.add (parameter);
    return result;
}
} // namespace HostFixture
