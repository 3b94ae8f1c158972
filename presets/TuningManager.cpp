/*
 * Keeps the current tuning with the names of its files and passes it on to the audio thread. The
 * load functions have Tuning::fromTexts build a tuning from two texts and give the outcome to
 * load, which returns an error or calls apply. Only apply writes the shared tuning and names,
 * under the lock, and then publishes the pitch table and raises the change count. The getters
 * return copies made under the same lock, and addTo and takeFrom carry the tuning to and from a
 * state tree.
 */
#include "presets/TuningManager.h"

#include "presets/TuningState.h"

#include <optional>
#include <utility>

TuningManager::TuningManager (TuningHandOver& handOverToUse)
    : handOver (handOverToUse)
{
}

void TuningManager::apply (Tuning newTuning, FileNames names)
{
    const std::lock_guard<std::mutex> guard (lock);
    tuning = std::move (newTuning);
    // A name goes only with a text: the standard scale or mapping has none.
    fileNames = {tuning.getScaleText().empty() ? juce::String() : names.scale,
                 tuning.getMappingText().empty() ? juce::String() : names.mapping};
    // The audio thread reads only finite pitches, however the table was made.
    auto table = tuning.getTable();
    // auto makes table a copy, so limiting changes what is published, not the table the kept
    // tuning holds.
    table.limitPitches();
    handOver.publish (table);
    // Raised last and still under the lock: whoever sees the new count and then asks for the
    // tuning waits for the lock and gets the new one.
    changes.fetch_add (1);
}

Result<> TuningManager::load (ScalaFiles::Result<Tuning> result, FileNames names)
{
    // Returning before apply leaves the tuning, the names, the published table and the count as
    // they were.
    if (! result)
        return {std::nullopt, std::move (result.error)};
    apply (std::move (*result.value), std::move (names));
    return Result<>::ok();
}

Result<> TuningManager::loadTexts (std::string scaleText, std::string mappingText)
{
    return load (Tuning::fromTexts (std::move (scaleText), std::move (mappingText)));
}

namespace
{
// A file's text, or the empty text of the standard scale or mapping for juce::File().
ScalaFiles::Result<std::string> readTuningFile (const juce::File& file, ScalaFiles::FileKind kind)
{
    if (file == juce::File())
    {
        ScalaFiles::Result<std::string> none;
        // Makes value hold an empty text, since loadFiles dereferences it after its check.
        none.value.emplace();
        return none;
    }
    return ScalaFiles::readFile (file, kind);
}
} // namespace

Result<> TuningManager::loadFiles (const juce::File& scaleFile, const juce::File& mappingFile)
{
    auto scaleText = readTuningFile (scaleFile, ScalaFiles::FileKind::scale);
    if (! scaleText)
        return load ({std::nullopt, scaleText.error});
    // Reached only with a readable scale, so when neither file can be read the error is the
    // scale's.
    auto mappingText = readTuningFile (mappingFile, ScalaFiles::FileKind::mapping);
    if (! mappingText)
        return load ({std::nullopt, mappingText.error});
    return load (Tuning::fromTexts (std::move (*scaleText.value), std::move (*mappingText.value)),
                 {scaleFile.getFileName(), mappingFile.getFileName()});
}

Result<> TuningManager::loadScaleFile (const juce::File& scaleFile)
{
    auto scaleText = ScalaFiles::readFile (scaleFile, ScalaFiles::FileKind::scale);
    if (! scaleText)
        return load ({std::nullopt, scaleText.error});
    // The kept mapping text goes through fromTexts again with the new scale, so a refusal of the
    // pair keeps the old scale too.
    return load (Tuning::fromTexts (std::move (*scaleText.value), getTuning().getMappingText()),
                 {scaleFile.getFileName(), getFileNames().mapping});
}

Result<> TuningManager::loadMappingFile (const juce::File& mappingFile)
{
    auto mappingText = ScalaFiles::readFile (mappingFile, ScalaFiles::FileKind::mapping);
    if (! mappingText)
        return load ({std::nullopt, mappingText.error});
    return load (Tuning::fromTexts (getTuning().getScaleText(), std::move (*mappingText.value)),
                 {getFileNames().scale, mappingFile.getFileName()});
}

void TuningManager::reset() { apply (Tuning(), {}); }

TuningManager::FileNames TuningManager::getFileNames() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return fileNames;
}

Tuning TuningManager::getTuning() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return tuning;
}

juce::String TuningManager::getDescription() const
{
    const auto description = getTuning().getDescription();
    return juce::String::fromUTF8 (description.data(), (int) description.size());
}

bool TuningManager::isStandard() const { return getTuning().isStandard(); }

void TuningManager::addTo (juce::ValueTree& state) const
{
    // Only this element is the tuning: one that came in with a preset file is not saved.
    for (auto stray = state.getChildWithName (TuningState::treeType); stray.isValid();
         stray = state.getChildWithName (TuningState::treeType))
        state.removeChild (stray, nullptr);

    // Tuning and names are copied under one lock, so a load on another thread cannot pair one
    // tuning with another's names. The encoding below runs after the lock is released.
    const auto [current, names] = [this]
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::pair (tuning, fileNames);
    }();
    // takeFrom reads a missing element as standard tuning, so leaving it out restores the same
    // thing.
    if (current.isStandard())
        return;

    auto element = TuningState::toValueTree (current);
    for (const auto& [property, name] : {std::pair (TuningState::scaleFileProperty, names.scale),
                                         std::pair (TuningState::mappingFileProperty, names.mapping)})
        if (name.isNotEmpty())
            element.setProperty (property, name, nullptr);
    state.appendChild (element, nullptr);
}

void TuningManager::takeFrom (juce::ValueTree& state)
{
    const auto element = state.getChildWithName (TuningState::treeType);
    // element stays readable after its removal, since a ValueTree refers to shared, counted data.
    // Duplicates are removed as well, and only the first is loaded.
    for (auto child = element; child.isValid(); child = state.getChildWithName (TuningState::treeType))
        state.removeChild (child, nullptr);

    if (! element.isValid())
        reset();
    else
        load (TuningState::fromValueTree (element),
              {TuningState::fileNameOf (element, TuningState::scaleFileProperty),
               TuningState::fileNameOf (element, TuningState::mappingFileProperty)});
}
