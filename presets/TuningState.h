#pragma once

#include "engine/Tuning.h"
#include "presets/StateFormat.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

/** The tuning as a saved state carries it: an element of type "Tuning" holding the texts of the
    scale and mapping files in base64 as the properties "scaleBase64" and "mappingBase64", each left
    out when empty. Base64 keeps the element at 4/3 of the texts whatever they hold (as attribute
    text every line end would be written as "&#10;", five bytes), so the largest state the writer
    can produce is known, and it carries no character references, which the XML reader is slow on.
    States written before hold the texts themselves as "scale" and "mapping"; they still load. */
namespace TuningState
{
inline const juce::Identifier treeType{StateFormat::tuningElement};
inline const juce::Identifier scaleBase64Property{"scaleBase64"};
inline const juce::Identifier mappingBase64Property{"mappingBase64"};
inline const juce::Identifier scaleProperty{"scale"};
inline const juce::Identifier mappingProperty{"mapping"};

/** The bytes base64 takes for that many bytes of text. */
constexpr size_t base64Bytes (size_t textBytes) { return (textBytes + 2) / 3 * 4; }

/** The most an element of this writer takes in a state's XML text: both texts at the largest size
    the file readers accept, in base64, with the markup. */
constexpr size_t maximumElementBytes = 2 * base64Bytes (ScalaFiles::maximumFileBytes) + 256;
static_assert (maximumElementBytes + 32 * 1024 <= StateFormat::maximumSessionBytes,
               "a host state has room for the tuning and the MIDI learn map beside the live tree");

juce::ValueTree toValueTree (const Tuning& tuning);

/** The tuning of such an element (base64 or, from older states, plain texts); an element without
    texts is standard tuning, and a bad saved text is refused as a bad file would be. */
ScalaFiles::Result<Tuning> fromValueTree (const juce::ValueTree& tree);
} // namespace TuningState
