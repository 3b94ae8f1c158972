/*
 * Keeps two key lists, the keys physically down and the latched ones that feed the pattern, and
 * expands the latter into the note sequence that is played. Key events and block settings only
 * edit these lists and rebuild the pattern; notes start and end solely through the events step
 * returns for each beat position. Step numbers come from the absolute beat, so the timing follows
 * the host position rather than a running counter.
 */
#include "arp/Arpeggiator.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr std::array<double, 6> stepLengths{1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};
constexpr double minimumStepBeats = 1.0 / 64.0;
// Keeps a beat position that lies a rounding error short of a grid line on that line.
constexpr double gridTolerance = 0.000000001;
constexpr double shortestNoteBeats = 0.000001;
} // namespace

template <int capacity> bool Arpeggiator::NoteList<capacity>::contains (int note) const noexcept
{
    return std::find (begin(), end(), note) != end();
}

template <int capacity> void Arpeggiator::NoteList<capacity>::remove (int note) noexcept
{
    // std::remove keeps the order of the remaining notes, which the as-played mode relies on.
    size = (int) (std::remove (notes.begin(), notes.begin() + size, note) - notes.begin());
}

static_assert (stepLengths.size() == (size_t) choiceCount<ArpRate>());

double Arpeggiator::stepBeatsFor (ArpRate rate) noexcept
{
    return stepLengths[(size_t) std::clamp (indexOf (rate), 0, (int) stepLengths.size() - 1)];
}

void Arpeggiator::reset() noexcept
{
    heldKeys.size = 0;
    latched.size = 0;
    pattern.size = 0;
    currentNote = -1;
    lastStep = noStep;
    // The lowest value keeps the first beat after a reset from counting as a jump back.
    previousBeat = std::numeric_limits<double>::lowest();
    stepIndex = 0;
    restart = false;
}

void Arpeggiator::setBlockSettings (const Settings& settings) noexcept
{
    const bool holdOn = settings.hold;
    gate = std::clamp (settings.gate, 0.05f, 1.0f);
    stepBeats = std::max (minimumStepBeats, stepBeatsFor (settings.rate));
    // Compared before mode and octaves are overwritten below.
    const bool patternChanged = settings.mode != mode || settings.octaves != octaves;
    octaves = std::clamp (settings.octaves, 1, maximumOctaves);
    mode = settings.mode;

    // Switching hold off drops the latched keys that are no longer down.
    if (hold && ! holdOn)
    {
        latched = heldKeys;
        if (! latched.empty())
            rebuildPattern();
        else
        {
            pattern.size = 0;
            stepIndex = 0;
        }
    }

    hold = holdOn;
    if (patternChanged)
        rebuildPattern();
}

void Arpeggiator::noteOn (int note, float velocity) noexcept
{
    // With hold, a chord played after every key was let go replaces the latched one.
    if (hold && heldKeys.empty())
        latched.size = 0;

    noteVelocity[(size_t) note] = velocity;

    if (! heldKeys.contains (note))
        heldKeys.add (note);

    // The first note of a new chord starts at the next step call, even in the middle of a grid
    // step.
    if (latched.empty())
        restart = true;
    if (! latched.contains (note))
        latched.add (note);

    rebuildPattern();
}

void Arpeggiator::noteOff (int note) noexcept
{
    // Tracked under hold too, since noteOn needs to know when every key has been let go.
    heldKeys.remove (note);
    if (hold)
        return;

    latched.remove (note);
    if (latched.empty())
    {
        pattern.size = 0;
        stepIndex = 0;
    }
    else
    {
        rebuildPattern();
    }
}

void Arpeggiator::rebuildPattern() noexcept
{
    // Sorting a copy leaves latched in the order of playing.
    std::array<int, numNotes> base{};
    std::copy (latched.begin(), latched.end(), base.begin());
    const auto baseEnd = base.begin() + latched.size;
    if (mode != ArpMode::asPlayed)
        std::sort (base.begin(), baseEnd);

    pattern.size = 0;
    for (int octave = 0; octave < octaves; ++octave)
        for (auto it = base.begin(); it != baseEnd; ++it)
            if (*it + 12 * octave <= 127)
                pattern.add (*it + 12 * octave);

    if (mode == ArpMode::down)
    {
        std::reverse (pattern.notes.begin(), pattern.notes.begin() + pattern.size);
    }
    else if (mode == ArpMode::upDown)
    {
        // The way back leaves out the top and bottom notes: a b c d c b, then a again.
        const int expandedSize = pattern.size;
        // Four notes add indices 2 and 1, giving six; one or two notes add nothing.
        for (int i = expandedSize - 2; i >= 1; --i)
            pattern.add (pattern[i]);
    }
}

float Arpeggiator::velocityFor (int note) const noexcept
{
    // An octave copy plays with the velocity of the key it was copied from.
    for (const auto key : latched)
        if (note >= key && (note - key) % 12 == 0)
            return noteVelocity[(size_t) key];
    return noteVelocity[(size_t) std::clamp (note, 0, numNotes - 1)];
}

void Arpeggiator::passIdle (double firstBeat, double lastBeat) noexcept
{
    // The same test as in step, so a loop passed while idle does not block a step whose number was
    // already played.
    if (firstBeat < previousBeat - shortestNoteBeats)
        lastStep = noStep;
    previousBeat = lastBeat;
}

Arpeggiator::StepEvents Arpeggiator::step (double beat) noexcept
{
    StepEvents events;

    // A beat that goes backwards (a loop, a stop, a relocation) ends the sounding note at once,
    // and a pattern starts a step at the new position, instead of waiting for the clock to return.
    const bool jumpedBack = beat < previousBeat - shortestNoteBeats;
    previousBeat = beat;
    if (jumpedBack)
        lastStep = noStep;

    // Comes before the empty-pattern return, so the last note still ends after its key is gone.
    if (currentNote >= 0 && (beat >= noteOffBeat || jumpedBack))
    {
        events.releaseNote = currentNote;
        currentNote = -1;
    }

    if (pattern.empty())
        return events;

    // With steps of 0.25, beat 0.7499999999 gives 2.9999999996, which the tolerance lifts to step
    // 3.
    const auto stepNumber = (std::int64_t) std::floor (beat / stepBeats + gridTolerance);

    if (! restart && stepNumber == lastStep)
        return events;

    // A restart or a changed rate can begin a step before the gate has run out.
    if (currentNote >= 0)
    {
        events.releaseNote = currentNote;
        currentNote = -1;
    }

    if (restart)
        stepIndex = 0;
    restart = false;
    lastStep = stepNumber;

    int note;
    if (mode == ArpMode::random)
    {
        note = pattern[random.nextInt (pattern.size)];
    }
    else
    {
        // The pattern may have shrunk since the last step: index 5 in three notes becomes 2.
        const int i = stepIndex % pattern.size;
        note = pattern[i];
        stepIndex = (i + 1) % pattern.size;
    }

    const double stepStart = (double) stepNumber * stepBeats;
    // The gate runs from the actual start but ends before the next grid line. With steps of 0.25
    // and gate 0.5, a start at 1.0 ends just before 1.125; a restart at 1.2 would reach 1.325 and
    // is cut just before 1.25.
    noteOffBeat = std::max (beat + shortestNoteBeats, std::min (std::max (stepStart, beat) + gate * stepBeats,
                                                                (double) (stepNumber + 1) * stepBeats) -
                                                          shortestNoteBeats);

    currentNote = note;
    events.startNote = note;
    events.startVelocity = velocityFor (note);
    return events;
}
