#pragma once

#include "engine/TuningHandOver.h"
#include "files/Result.h"
#include "files/Tuning.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <mutex>
#include <string>

/** The session's tuning, for the editor (message thread), the host's state thread and tools.
    Each load either replaces the whole tuning, which it hands to the audio thread (the voices
    play it from the next block on), or fails and changes nothing, its error the one line for the
    user and the line of the file it points at (0 when it is about a whole file). The tuning
    travels in the host state, not in presets. The lock serialises the message thread's and the
    state thread's changes and is never taken on the audio thread. */
class TuningManager
{
public:
    /** The names of the files the current scale and mapping were loaded from ("19-equal.scl");
        empty for the standard one and for a text given without a file. Saved with the tuning. */
    struct FileNames
    {
        juce::String scale, mapping;
    };

    /** Every change is published to handOver, which the audio thread takes from. */
    explicit TuningManager (TuningHandOver& handOver);

    /** A tuning from the texts of a .scl and a .kbm file; an empty text is the standard scale or
        mapping. */
    Result<> loadTexts (std::string scaleText, std::string mappingText);
    /** A tuning from a .scl and a .kbm file; juce::File() stands for the standard one. */
    Result<> loadFiles (const juce::File& scaleFile, const juce::File& mappingFile);
    /** A new scale with the current mapping, or a new mapping with the current scale. */
    Result<> loadScaleFile (const juce::File& scaleFile);
    Result<> loadMappingFile (const juce::File& mappingFile);
    /** Back to standard tuning. */
    void reset();

    /** The current scale's description ("12 equal" for standard tuning). */
    juce::String getDescription() const;
    bool isStandard() const;
    /** A copy of the current tuning. */
    Tuning getTuning() const;
    FileNames getFileNames() const;

    /** Grows with every change of the tuning; the editor compares it to know when to refresh. */
    juce::uint32 getChangeCount() const noexcept { return changes.load(); }

    /** Puts the tuning element into a state copy for the host (none for standard tuning), after
        removing any other tuning element it carries. */
    void addTo (juce::ValueTree& state) const;
    /** Takes the tuning element out of a state about to be loaded and applies it; a state without
        one is standard tuning, a bad one leaves the tuning as it was. */
    void takeFrom (juce::ValueTree& state);

private:
    void apply (Tuning newTuning, FileNames names);
    Result<> load (ScalaFiles::Result<Tuning> result, FileNames names = {});

    TuningHandOver& handOver;
    mutable std::mutex lock;
    Tuning tuning;
    FileNames fileNames;
    std::atomic<juce::uint32> changes{0};

    JUCE_DECLARE_NON_COPYABLE (TuningManager)
};
