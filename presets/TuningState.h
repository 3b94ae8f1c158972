#pragma once

#include "files/Tuning.h"
#include "presets/StateFormat.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

/** The tuning as a saved state carries it: an element of type "Tuning" holding the texts of the
    scale and mapping files in base64 as the properties "scaleBase64" and "mappingBase64", each left
    out when empty, and the processor adds the files' names as "scaleFile" and "mappingFile" where
    it knows them. Base64 keeps the element at 4/3 of the texts whatever they hold (as attribute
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
/** The names of the files the texts came from, where known; shown to the user only. */
inline const juce::Identifier scaleFileProperty{"scaleFile"};
inline const juce::Identifier mappingFileProperty{"mappingFile"};

/** The bytes base64 takes for that many bytes of text. */
constexpr size_t base64Bytes (size_t textBytes) { return (textBytes + 2) / 3 * 4; }

/** The longest file name kept, in UTF-8 bytes (what file systems allow); a longer saved name is
    dropped, so that a state cannot carry a name larger than the writer allows for. */
constexpr size_t maximumFileNameBytes = 255;

/** A saved file name, or the empty name when there is none or it is longer than a file name. */
juce::String fileNameOf (const juce::ValueTree& tree, const juce::Identifier& property);

/** The most an element of this writer takes in a state's XML text: both texts at the largest size
    the file readers accept, in base64, the two file names with every character escaped ("&quot;",
    six bytes) and the markup. */
constexpr size_t maximumElementBytes =
    2 * base64Bytes (ScalaFiles::maximumFileBytes) + 2 * 6 * maximumFileNameBytes + 256;
static_assert (maximumElementBytes + 32 * 1024 <= StateFormat::maximumSessionBytes,
               "a host state has room for the tuning and the MIDI learn map beside the live tree");

juce::ValueTree toValueTree (const Tuning& tuning);

/** The tuning of such an element (base64 or, from older states, plain texts); an element without
    texts is standard tuning, and a bad saved text is refused as a bad file would be. */
ScalaFiles::Result<Tuning> fromValueTree (const juce::ValueTree& tree);
} // namespace TuningState
