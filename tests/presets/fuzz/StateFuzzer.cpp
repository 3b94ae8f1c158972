// libFuzzer entry for the two state readers. The first input byte picks the container:
//   even: the rest is a host blob for setStateInformation;
//   odd:  the rest is the text of a preset file, loaded as the preset loader does.
// After every input each parameter must be finite and inside its range, text the safety gate
// accepts must parse, and an accepted state must be readable again once saved.

#include "plugin/OrvaneFMProcessor.h"
#include "presets/StateFormat.h"
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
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
    // The factory installation writes into a home of its own, never the user's, removed when the
    // run ends.
    static const TestSupport::ScopedHome home ("orvane-fuzz-home");

    juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    processor = new OrvaneFMProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > StateFormat::maximumStateBytes + 16)
        return 0;

    const auto* body = data + 1;
    const auto bodySize = size - 1;
    bool accepted = false;

    if ((data[0] & 1) == 0)
    {
        const auto xml = StateFormat::readStateBlob (body, (int) bodySize);
        accepted = xml != nullptr &&
                   StateFormat::makeStateTree (*xml, "OrvaneFM", processor->getParameters()).isValid();
        processor->setStateInformation (body, (int) bodySize);
    }
    else
    {
        const auto* text = reinterpret_cast<const char*> (body);
        const auto xml = StateFormat::parsePresetText (body, bodySize);

        // Text the gate lets through is text the parser reads without an error.
        const bool hasMark = bodySize >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0;
        if (xml == nullptr &&
            StateFormat::isSafeXmlText (text + (hasMark ? 3 : 0), bodySize - (hasMark ? 3 : 0)))
            __builtin_trap();

        if (xml != nullptr)
        {
            const auto state = StateFormat::makeStateTree (*xml, "OrvaneFM", processor->getParameters());
            if (state.isValid())
            {
                processor->parameters.replaceState (state);
                accepted = true;
            }
        }
    }

    checkParameters();

    // Whatever was accepted must come back from the next save: saving never writes a state that
    // the readers refuse.
    if (accepted)
    {
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        if (StateFormat::readStateBlob (saved.getData(), (int) saved.getSize()) == nullptr)
            __builtin_trap();

        const auto text = StateFormat::toPresetFileText (processor->parameters.copyState());
        if (StateFormat::parsePresetText (text.toRawUTF8(), text.getNumBytesAsUTF8()) == nullptr)
            __builtin_trap();
    }

    return 0;
}
