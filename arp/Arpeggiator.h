#pragma once

#include "parameters/ParameterChoices.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <limits>

/** Turns held keys into a tempo-locked pattern: five orders over one to four octaves, steps on the
    beat grid, gate and hold. Audio thread only; its lists have fixed capacity, so it never allocates. */
class Arpeggiator
{
public:
    static constexpr int numNotes = 128;
    static constexpr int maximumOctaves = 4;
    // Up/Down over four octaves of 128 keys: the expanded list and its way back without the ends.
    static constexpr int maximumPatternLength = 2 * maximumOctaves * numNotes - 2;
    static constexpr std::int64_t noStep = std::numeric_limits<std::int64_t>::min();

    /** What the arpeggiator takes from the parameters at every block start. */
    struct Settings
    {
        bool hold = false;
        float gate = 0.5f; // 0.05..1 of a step
        ArpRate rate = ArpRate::sixteenth;
        int octaves = 1; // 1..4
        ArpMode mode = ArpMode::up;
    };

    /** What one sample's step asks of the voice pool: first release a note, then start one. */
    struct StepEvents
    {
        int releaseNote = -1;
        int startNote = -1;
        float startVelocity = 0.0f;
    };

    /** A list of notes with a fixed capacity. */
    template <int capacity> struct NoteList
    {
        std::array<int, (size_t) capacity> notes{};
        int size = 0;

        bool empty() const noexcept { return size == 0; }
        bool contains (int note) const noexcept;
        void add (int note) noexcept { notes[(size_t) size++] = note; }
        void remove (int note) noexcept;
        int operator[] (int i) const noexcept { return notes[(size_t) i]; }
        const int* begin() const noexcept { return notes.data(); }
        const int* end() const noexcept { return notes.data() + size; }
    };

    /** Step length in beats of a rate. */
    static double stepBeatsFor (ArpRate rate) noexcept;

    /** Empties the lists and ends the run; the sounding note is forgotten (callers release it first). */
    void reset() noexcept;

    /** Block settings; gate and octaves are limited to their ranges. */
    void setBlockSettings (const Settings& settings) noexcept;

    /** A key pressed while the arpeggiator is on; note 0..127, velocity 0..1. */
    void noteOn (int note, float velocity) noexcept;

    /** A key let go while the arpeggiator is on; note 0..127. */
    void noteOff (int note) noexcept;

    /** One sample at the given beat position: which note to release and which to start. */
    StepEvents step (double beat) noexcept;

    /** True while no note sounds and no pattern is set: then a step starts and ends nothing. */
    bool isIdle() const noexcept { return currentNote < 0 && pattern.empty(); }

    /** What step does, while idle, for every sample from firstBeat to lastBeat (lastBeat ≥ every
        beat between): only the jump back at the first one can matter, and the last beat is kept. */
    void passIdle (double firstBeat, double lastBeat) noexcept;

    /** The note now sounding, −1 for none. */
    int getCurrentNote() const noexcept { return currentNote; }

    bool hasHeldKeys() const noexcept { return ! heldKeys.empty(); }
    const NoteList<numNotes>& getHeldKeys() const noexcept { return heldKeys; }
    const NoteList<numNotes>& getLatched() const noexcept { return latched; }
    const NoteList<maximumPatternLength>& getPattern() const noexcept { return pattern; }
    double getNoteOffBeat() const noexcept { return noteOffBeat; }

private:
    void rebuildPattern() noexcept;
    float velocityFor (int note) const noexcept;

    NoteList<numNotes> heldKeys;
    NoteList<numNotes> latched;
    NoteList<maximumPatternLength> pattern;
    std::array<float, numNotes> noteVelocity{};
    ArpMode mode = ArpMode::up;
    int octaves = 1;
    int stepIndex = 0;
    int currentNote = -1;
    double stepBeats = 0.25;
    double noteOffBeat = 0.0;
    float gate = 0.5f;
    bool hold = false;
    bool restart = false;
    std::int64_t lastStep = noStep;
    double previousBeat = std::numeric_limits<double>::lowest(); // the last step's beat position
    juce::Random random{24301};
};
