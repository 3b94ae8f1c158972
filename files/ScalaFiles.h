#pragma once

#include "files/BoundedFile.h"
#include "files/Result.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/** Readers for the two text formats of a microtuning: the scale (.scl), a list of pitches above
    an implicit 1/1 whose last entry is the period, and the keyboard mapping (.kbm), which places
    scale degrees on MIDI keys and fixes one key's frequency. The parsers take the file's bytes and
    touch no file; they run on the message thread (they allocate). */
namespace ScalaFiles
{
/** The largest file accepted, in bytes. */
constexpr size_t maximumFileBytes = BoundedFile::largestFileBytes;

/** The most pitches a scale may list. */
constexpr int maximumScaleNotes = 1024;

/** The largest pitch a scale may list, in cents either way from its 1/1: the whole span of pitches
    a key can take (TuningTable's lowest to highest pitch), so that every degree the keys reach,
    whole periods included, stays a finite number. */
constexpr double largestPitchCents = 38400.0;

/** The range of a mapping's reference frequency, in Hz. */
constexpr double lowestReferenceHz = 1.0;
constexpr double highestReferenceHz = 20000.0;

/** A parsed value, or the error (with the line it points at) that stopped the parse. */
using ::Error;
using ::Result;

/** A scale: degree 0 is the implicit 1/1, pitchCents[i] is degree i + 1, and the last entry is
    the interval after which the pattern repeats. */
struct Scale
{
    std::string description;
    std::vector<double> pitchCents;
};

/** A keyboard mapping. With mapSize 0 every key is the next degree (key − middleNote); otherwise
    the degrees list repeats every mapSize keys, each repetition octaveDegree degrees higher. */
struct KeyboardMapping
{
    static constexpr int unmapped = -1;

    int mapSize = 0;
    int firstNote = 0;
    int lastNote = 127;
    int middleNote = 60;
    int referenceNote = 69;
    double referenceFrequencyHz = 440.0;
    /** The degree one pattern spans; 0 stands for the scale's size. */
    int octaveDegree = 0;
    /** One entry per key of the pattern, unmapped for "x"; keys past the list's end are unmapped. */
    std::vector<int> degrees;

    // The lines the checks against a scale point at (0 for the standard mapping).
    int referenceNoteLine = 0;
    int octaveDegreeLine = 0;
    std::vector<int> degreeLines;
};

/** Parses the bytes of a .scl file: UTF-8 text of at most maximumFileBytes, "!" comment lines,
    a description line, the note count (0..maximumScaleNotes) and that many pitches, each cents
    (a number with a dot, which may be negative) or a positive ratio ("a/b" or a whole number),
    within largestPitchCents of the 1/1. */
Result<Scale> parseScale (std::string_view bytes);

/** Parses the bytes of a .kbm file: UTF-8 text of at most maximumFileBytes, "!" comment lines,
    map size, first and last note, middle note, reference note, reference frequency, octave degree
    and up to map size entries of a degree or "x", one a line: a blank line between entries is
    refused, since skipping it would move every later key. Whether the degrees exist in a scale
    is checked where the two meet (Tuning). */
Result<KeyboardMapping> parseMapping (std::string_view bytes);

/** Twelve equal steps of 100 cents to the octave. */
Scale standardScale();

/** Every key a degree, degree 0 on note 60, note 69 at 440 Hz. */
KeyboardMapping standardMapping();

enum class FileKind
{
    scale,
    mapping
};

/** Reads a whole file that must be a regular file of at most maximumFileBytes. */
Result<std::string> readFile (const juce::File& file, FileKind kind);
} // namespace ScalaFiles
