#pragma once

#include "files/Result.h"
#include "presets/PresetManager.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class OrvaneFMProcessor;
#include <optional>

/** Offline rendering of a MIDI sequence through the processor, linked directly. */
namespace OfflineRender
{
struct Options
{
    juce::File midiFile; // empty: the built-in demo phrase
    juce::File outputFile;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double tailSeconds = 2.0;
    double maximumSeconds = 3600.0; // longest render accepted, tail included
    std::optional<double> tempo;    // overrides the MIDI file's tempo map
    int bitsPerSample = 24;         // 24-bit integer or 32-bit float
    juce::String preset;            // a preset name or a preset file; empty: the default state
    juce::File scaleFile;           // a .scl file; empty: the standard scale
    juce::File mappingFile;         // a .kbm file; empty: the standard mapping
    bool listPresets = false;
    bool showHelp = false;
    juce::File importBank;   // a SysEx file to import as presets instead of rendering
    juce::String importInto; // the folder for them; empty: "Imported/<file name>"

    bool mpe = false;                      // per-note expression on from the start
    std::optional<float> mpeBendSemitones; // the member channels' bend range
};

/** Reads the command line, or fails with the one line that says what is wrong with it. */
Result<Options> parseArguments (const juce::StringArray& args);

juce::String usage();

/** Loads the preset to render with: a value ending in ".ovfmpreset" is a file (relative to the
    working folder), anything else a preset name, tried as given and then inside "Factory/". The
    names are resolved by the preset manager, so only inside the preset folder. */
Result<> applyPreset (PresetManager& presets, const juce::String& preset);

/** Imports options.importBank into the preset folder at presetRoot (or options.importInto, a
    folder below the root or an absolute path), one preset per voice. lines gets one line per
    written voice with what was dropped or approximated, and a last line with the count and the
    folder; problems one line per refused message and per preset that could not be written,
    and, when not every voice found was written, a last line that says so. False then. */
bool importBank (const Options& options, const juce::File& presetRoot, juce::StringArray& lines,
                 juce::StringArray& problems);

/** Loads the tuning of the options' scale and mapping files into the processor (nothing to do
    without either). On failure, with the tuning left standard, the error is the one line that
    says what is wrong and where. */
Result<> applyTuning (OrvaneFMProcessor& processor, const Options& options);

/** Turns per-note expression on (the lower zone with 15 member channels) and sets the member
    channels' bend range where the options ask for it. */
void applyMpe (OrvaneFMProcessor& processor, const Options& options);

/** A note sequence with its tempo map, all tracks merged, times in seconds. */
struct Sequence
{
    juce::MidiMessageSequence events;

    struct TempoSegment
    {
        double startSeconds, startBeat, bpm;
    };
    std::vector<TempoSegment> tempoMap; // never empty

    double lengthSeconds() const;
    double bpmAt (double seconds) const;
    double beatAt (double seconds) const;
};

/** Reads a standard MIDI file. A file without a usable time base (a division of 0, a tempo of 0 or
    faster than 1000 BPM) is refused. */
Result<Sequence> loadMidiFile (const juce::File& file);

/** The built-in demo phrase: a few bars of chords and a melody at 120 BPM. */
Sequence demoPhrase();

/** Fails when the output path names one of the given input files, also through symbolic links,
    ".." or another hard link. */
Result<> checkOutputIsNotAnInput (const juce::File& output, const juce::Array<juce::File>& inputs);

/** The preset files a --preset value may load: the file itself, or the named preset's candidates
    in the preset folder. */
juce::Array<juce::File> presetFilesFor (const PresetManager& presets, const juce::String& preset);

/** Appends a MIDI message to a buffer whose events all lie at or before samplePosition, in
    constant time (addEvent searches the buffer from its start for every event). Meta events and
    messages addEvent would refuse are left out, as addEvent leaves them out. */
void appendInOrder (juce::MidiBuffer& buffer, const juce::MidiMessage& message, int samplePosition);

/** Renders the sequence through the processor into the output file (written to a temporary
    file first, checked on the disk, and moved into place only when complete). A render longer
    than options.maximumSeconds is refused. progress receives 0..1 after every block; when it
    returns false the render stops and fails with the error "interrupted". */
Result<> render (juce::AudioProcessor& processor, const Sequence& sequence, const Options& options,
                 const std::function<bool (double)>& progress = {});
} // namespace OfflineRender
