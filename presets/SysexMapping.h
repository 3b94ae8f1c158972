#pragma once

#include "parameters/ParameterDescription.h"
#include "presets/SysexBank.h"

#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>

/** Turns a voice of the four-operator FM family (SysexBank) into settings of this instrument, by
    meaning and in this instrument's own units, with a list of what could only be approximated or
    had to be dropped. The table of rules is in SysexMapping.cpp; the curves it uses are below. */
namespace SysexMapping
{
/** A whole patch: a value for every parameter. The voice's settings go where they belong; the
    effects, the filter and the arpeggiator are set off so that the patch sounds dry, as on the
    hardware; every other parameter keeps its default. */
struct ImportedPatch
{
    juce::String name; // sanitised, not yet made unique (see makeUniqueNames)
    ParameterValues values;

    /** What was approximated or dropped, one line each, naming the family's operator numbers. */
    juce::StringArray report;
};

/** The patch for one decoded voice. */
ImportedPatch mapVoice (const SysexBank::VoiceData& voice);

/** The voice name as a preset name: the family's character codes as text (codes outside
    printable ASCII and the family's arrows become spaces), characters a file name cannot hold
    replaced, white space and leading dots trimmed. Empty when nothing is left. */
juce::String sanitiseName (const std::array<uint8_t, 10>& name);

/** The names made unique without regard to case, in order: an empty name becomes "Voice", a name
    already used, here or in taken, gets " 2", " 3", ..., or " (2)", " (3)", ... when it ends in
    a digit ("BRASS 1 (2)"). Linear in the number of names. */
juce::StringArray makeUniqueNames (const juce::StringArray& names, const juce::StringArray& taken = {});

/** The same naming one name at a time, for a writer that may find a name taken after all. */
class UniqueNames
{
public:
    explicit UniqueNames (const juce::StringArray& taken = {});

    /** The name, or its first numbered copy that is not taken; taken from then on. */
    juce::String next (const juce::String& name);

    /** Marks a name as taken. */
    void take (const juce::String& name);

private:
    std::unordered_set<std::string> used;            // lower-case
    std::unordered_map<std::string, int> nextNumber; // per lower-case name
};

/** How the family's algorithm (0..7, shown 1..8) becomes one of this instrument's rows. Both
    have the feedback on operator 4; where the family's routing exists here only with the
    operators renumbered, the feedback may land on another operator and is then moved or dropped. */
struct AlgorithmRoute
{
    int row;                        // this instrument's "algorithm" row
    std::array<int, 4> operatorFor; // [family operator - 1] = this instrument's operator - 1
    enum class Feedback
    {
        exact,
        movedToChainTop,
        dropped
    } feedback;
};

/** The route for each of the family's eight algorithms. */
const std::array<AlgorithmRoute, 8>& algorithmRoutes();

/** The family's curves, from its chips' and firmware's documented behaviour; each says where
    its numbers come from and which are estimates. */
namespace Curves
{
/** OUT 0..99 as amplitude: 0.75 dB a step down from 99 (0 dB), 0 silent. */
double outputLevelGain (int outputLevel);

/** The 5-bit key code that rate scaling uses: 4 per octave, 16 at middle C (note 60). */
int keyCode (int midiNote);

/** The chip's rate 0..63 for AR, D1R or D2R (0..31) at a key: 2 x rate plus the key code
    shifted by 3 - RS; a rate of 0 stays 0 (the stage never moves). */
int effectiveRate (int rate, int rateScaling, int midiNote);

/** The chip's rate 0..63 for RR (1..15) at a key: 4 x RR + 2 plus the key code part. */
int effectiveReleaseRate (int releaseRate, int rateScaling, int midiNote);

/** Seconds a decay or release stage takes for 96 dB at a chip rate; infinite below rate 4. */
double decaySeconds96 (int chipRate);

/** Seconds the attack takes from silence to full level at a chip rate; infinite below rate 4,
    0 from rate 62. */
double attackSeconds (int chipRate);

/** D1L 0..15 as the level the first decay ends at, in dB (0 down to -93). */
double decay1LevelDb (int decay1Level);

/** LFS 0..99 in Hz. */
double lfoSpeedHz (int lfoSpeed);

/** LFD 0..99 in seconds (estimate). */
double lfoDelaySeconds (int lfoDelay);

/** PMD 0..99 with PMS 0..7 as the vibrato's peak deviation in cents. */
double pitchModCents (int pitchModDepth, int pitchModSensitivity);

/** AMD 0..99 with AMS 0..3 as the tremolo's depth in dB (the level swings from 0 down to it). */
double ampModDepthDb (int ampModDepth, int ampModSensitivity);

/** PORT 0..99 in milliseconds (estimate). */
double portamentoMilliseconds (int portamentoTime);

/** FBL 0..7 as operator 4's phase shift per unit of its own output, in cycles. */
double feedbackCycles (int feedbackLevel);

/** CRS 0..63 with FINE 0..15 as a frequency ratio (the DX21, DX27 and DX100 have FINE 0). */
double coarseRatio (int coarse, int fine);

/** CRS 0..63, FINE 0..15 and FIXRG 0..7 as a fixed frequency in Hz. */
double fixedFrequencyHz (int coarse, int fine, int fixedRange);

/** DBT 0..6 in cents (estimate). */
double detuneCents (int detune);

/** KVS 0..7 as the "Velocity" amount 0..1 (estimate). */
float velocitySensitivity (int keyVelocitySensitivity);

/** LS 0..99 as the "LevelScale" amount 0..1 (estimate). */
float levelScaling (int levelScalingDepth);

/** RS 0..3 as the "RateScale" amount 0..1. */
float rateScaling (int rateScalingDepth);
} // namespace Curves
} // namespace SysexMapping
