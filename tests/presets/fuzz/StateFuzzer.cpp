// libFuzzer entry for the two state readers. The first input byte picks the container:
//   even: the rest is a host blob for setStateInformation;
//   odd:  the rest is the text of a preset file, loaded as the preset loader does.
// After every input each parameter must be finite and inside its range.

#include "plugin/OrvaneFMProcessor.h"
#include "presets/StateFormat.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// Both live for the whole run.
juce::ScopedJuceInitialiser_GUI* juceRuntime = nullptr;
OrvaneFMProcessor* processor = nullptr;

void checkParameters()
{
    for (auto* parameter : processor->getParameters())
    {
        const auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        const auto value = ranged.convertFrom0to1 (parameter->getValue());
        const auto& range = ranged.getNormalisableRange();
        if (! std::isfinite (parameter->getValue()) || value < range.start || value > range.end)
            __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The factory installation writes into a home of its own, never the user's.
    static char pattern[] = "/tmp/orvane-fuzz-home-XXXXXX";
    if (const char* home = mkdtemp (pattern))
    {
        setenv ("HOME", home, 1);
        setenv ("XDG_CONFIG_HOME", (std::string (home) + "/.config").c_str(), 1);
        std::atexit ([] { juce::File (pattern).deleteRecursively(); });
    }

    juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    processor = new OrvaneFMProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > StateFormat::maximumTextBytes + 16)
        return 0;

    const auto* body = data + 1;
    const auto bodySize = size - 1;

    if ((data[0] & 1) == 0)
    {
        processor->setStateInformation (body, (int) bodySize);
    }
    else if (const auto xml = StateFormat::parsePresetText (body, bodySize))
    {
        const auto state = StateFormat::makeStateTree (*xml, "OrvaneFM", processor->getParameters());
        if (state.isValid())
            processor->parameters.replaceState (state);
    }

    checkParameters();
    return 0;
}
