#pragma once

#include "files/Result.h"
#include "parameters/ParameterDescription.h"
#include "presets/SysexMapping.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <optional>
#include <vector>

/** Turns the voices of a four-operator FM SysEx file into preset files of this instrument: one
    ordinary user preset per voice, in a folder of its own. Message thread or any worker thread,
    never the audio thread. */
namespace SysexImport
{
/** The folder below the preset root that banks are imported into by default, one subfolder per
    file. */
constexpr const char* importedFolderName = "Imported";

/** The patch as a complete preset state of the given type: one "PARAM" child for every
    parameter, marked as a preset a user saved (so no factory installation replaces it). */
juce::ValueTree makePresetState (const SysexMapping::ImportedPatch& patch, const juce::Identifier& stateType);

/** A file's name as the name of a folder for its presets: characters a file name cannot hold
    replaced, control characters as spaces, white space and leading or trailing dots trimmed,
    at most 60 characters; "Bank" when nothing is left. */
juce::String sanitiseFolderName (const juce::String& name);

/** The folder a bank is imported into. With into empty: "Imported/<the file's name without its
    extension, sanitised>" below the preset root. A relative into is a folder below the root
    ("/"-separated, "." and ".." resolved) and is refused when it leads out of it; an absolute
    into is used as it is; refused with the reason. */
::Result<juce::File> targetFolder (const juce::File& bankFile, const juce::File& presetRoot,
                                   const juce::String& into);

/** One voice that was written. */
struct ImportedVoice
{
    juce::String name;        // the preset's file name without the extension
    juce::File file;          // where it was written
    juce::StringArray report; // what was approximated or dropped
    int messageIndex = 0;     // where it came from in the file (1-based)
    int bankSlot = -1;        // 0..31 in a bank, -1 for a single voice
};

struct Result
{
    juce::File folder;                 // where the presets went (or would have gone)
    std::vector<ImportedVoice> voices; // every preset written, in the file's order
    juce::StringArray skipped;         // one line for every message, or run of bytes, refused
    juce::StringArray failures;        // the folder or a preset that could not be written
    juce::String fileProblem;          // why the file as a whole was refused, else empty
    int voicesRead = 0;                // the voices found in the file
    int voicesNotWritten = 0;          // of those, the ones that could not be written
    bool stopped = false;              // the import was asked to stop before its end

    /** The first written preset's name below the preset root ("Imported/Bank/E.PIANO 1"); empty
        when nothing was written or the folder lies outside the root. */
    juce::String firstPresetName;

    /** One line per written voice: its name and what was approximated or dropped. */
    juce::StringArray voiceLines() const;

    /** "N voices imported, M messages skipped.", with the voices not written counted when there
        are any, or what the file is when it was refused as a whole. */
    juce::String summary() const;

    /** True when every voice found was written and the folder could be used. */
    bool complete() const { return failures.isEmpty() && voicesNotWritten == 0 && ! stopped; }
};

/** How far an import running on another thread has got, and a request to stop it. */
struct Progress
{
    std::atomic<int> voicesDone{0};  // written or failed so far
    std::atomic<int> voicesTotal{0}; // known once the file is read
    std::atomic<bool> stop{false};   // set to end the import after the voice being written
};

/** The name each voice is written under before clashes are numbered: the sanitised voice name,
    after its place in the file, zero-padded, when the file holds more than one voice ("01 BASS"),
    so that the folder lists a bank in its slot order. */
juce::StringArray wantedNames (const std::vector<SysexMapping::ImportedPatch>& patches);

/** Reads the file, maps each voice and writes one preset per voice into the target folder (see
    targetFolder), created when needed and only when there is a voice to write. The presets are
    named as wantedNames says, with clashes numbered, also against the names already in the
    folder. Every file is written atomically and only as a new file: a name another writer takes
    meanwhile is never replaced, the voice takes the next free number instead. With progress, the
    count of voices done is kept there and a stop request ends the import between two voices. */
Result importBank (const juce::File& bankFile, const juce::File& presetRoot, const juce::String& into,
                   const juce::Identifier& stateType, const juce::String& extension,
                   Progress* progress = nullptr);
} // namespace SysexImport
