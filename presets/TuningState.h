#pragma once

#include "engine/Tuning.h"
#include "presets/StateFormat.h"

#include <juce_data_structures/juce_data_structures.h>

/** The tuning as a saved state carries it: an element of type "Tuning" holding the texts of the
    scale and mapping files as the properties "scale" and "mapping", each left out when empty, and
    the processor adds the files' names as "scaleFile" and "mappingFile" where it knows them. */
namespace TuningState
{
inline const juce::Identifier treeType{StateFormat::tuningElement};
inline const juce::Identifier scaleProperty{"scale"};
inline const juce::Identifier mappingProperty{"mapping"};
/** The names of the files the texts came from, where known; shown to the user only. */
inline const juce::Identifier scaleFileProperty{"scaleFile"};
inline const juce::Identifier mappingFileProperty{"mappingFile"};

juce::ValueTree toValueTree (const Tuning& tuning);

/** The tuning of such an element; an element without texts is standard tuning, and a bad saved
    text is refused as a bad file would be. */
ScalaFiles::Result<Tuning> fromValueTree (const juce::ValueTree& tree);
} // namespace TuningState
