/*
 * Turns a hand-written table of 27 sounds into presets that hold plain floats. Each table row
 * passes through a small helper to makeFactoryPreset, which starts from a default set of values
 * and lays the algorithm, the four operators and the row's extra pairs over it in that order. Enum
 * choices are converted to their indices by constants set up ahead of the table, so the rows stay
 * readable. The finished list lives in one function-local static that getFactoryBank hands out by
 * const reference, so callers share a single copy.
 */
#include "presets/FactoryBank.h"

// The three assignment stages run from general to specific: algorithm, operator fields, extras.
// Nothing here checks a range, so the caller must give an algorithm number from 1 to 8 and extras
// in the units of their parameters. The array type fixes the operator count at four, but a row
// with fewer initialisers would still compile, and its remaining operators would be default ones
// with level 0.
FactoryPreset makeFactoryPreset (const juce::String& name, int algorithmNumber,
                                 const std::array<OperatorSpec, 4>& operators,
                                 std::initializer_list<std::pair<ParamId, float>> extraValues)
{
    // The fresh values already hold every parameter's default, which is why a row lists only what
    // differs. Solid Bass, for instance, gives no reverbMix and so keeps the default for it.
    FactoryPreset preset;
    preset.name = name;
    // Rows use the one-based number and the parameter stores a zero-based index: the 5 in most
    // rows becomes 4.0, and the 8 of Rock Organ FM becomes 7.0.
    preset.values.assign (ParamId::algorithm, (float) (algorithmNumber - 1));

    // Writes every field of every operator, not just those a row sets. An operator without
    // withVelocity therefore gets the 0.4 from OperatorSpec, whatever default the parameter itself
    // has, so a change to the record defaults alters each row that relies on them.
    for (size_t i = 0; i < operators.size(); ++i)
        for (int field = 0; field < ParameterSet::fieldsPerOperator; ++field)
        {
            // The cast needs OperatorField to number its fields from 0 without gaps, and
            // fieldsPerOperator must not exceed OperatorField::count. The array behind get has
            // count elements and its index is not checked, so a larger loop bound would read past
            // its end.
            const auto f = static_cast<OperatorField> (field);
            // The position in the row decides the operator: the first Op goes to index 0 and the
            // fourth to index 3. Swapping two Op cells changes the sound, because the algorithm
            // gives each position its role.
            preset.values.assign (ParameterSet::operatorParam ((int) i, f), operators[i].get (f));
        }

    // The extras come last, so a pair that names the algorithm or an operator field would override
    // what was assigned above. Pairs are taken in list order, and an empty list simply leaves the
    // remaining defaults in place.
    for (const auto& [id, value] : extraValues)
        preset.values.assign (id, value);

    return preset;
}

namespace
{
using Op = OperatorSpec;
using P = ParamId;

// Goes through indexOf so that the table follows the enum when its choices change order, instead
// of carrying bare numbers. The result is a float because the extra pairs store one for every kind
// of parameter, and constexpr lets the constants below be worked out at compile time.
template <typename Choice> constexpr float choice (Choice c) { return (float) indexOf (c); }

// Operator waves used by the bank.
constexpr auto saw = OperatorWave::saw;
// These wave names keep the enum type, unlike the float constants further down, because withWave
// takes an OperatorWave and does the index conversion itself. Sine needs no name here, as it is
// the wave an Op starts with.
constexpr auto square = OperatorWave::square;
constexpr auto triangle = OperatorWave::triangle;

// Choice indices and switches used by the extra pairs.
constexpr float mono = choice (VoiceMode::mono);
// Switch parameters hold 0 or 1 as a float. The rows use this for arpOn, legato and lfoSync; a
// switch that a row leaves out stays at its default.
constexpr float on = 1.0f;
// This is an index into LfoWave and belongs with P::lfoWave only. An operator's sine is a
// different enum, and since both end up as floats the compiler would not notice a mix-up.
constexpr float sine = choice (LfoWave::sine);
constexpr float chorusI = choice (ChorusMode::one), chorusII = choice (ChorusMode::two),
                chorusBoth = choice (ChorusMode::both);
// Both index DelayDivision and go with P::delayDivision. Rows that set a division also set
// delayMix, which decides how much of the delay is heard.
constexpr float dottedEighth = choice (DelayDivision::dottedEighth),
                dottedQuarter = choice (DelayDivision::dottedQuarter);
// Pairs with P::lfoDivision. Saw FM Pad, the one row that uses it, also turns lfoSync on, so that
// the LFO takes its rate from the division.
constexpr float twoBars = choice (LfoDivision::twoBars);
// The mode and the rate are looked up in their enums, but twoOctaves is a literal index. It does
// not follow a change to the octave choices and has to be kept in step by hand.
constexpr float upDown = choice (ArpMode::upDown), twoOctaves = 1.0f, sixteenth = choice (ArpRate::sixteenth);

// Each operator is Op (ratio, level, decay s, sustain, release s) and the fields that differ from
// the record defaults.
// clang-format off
std::vector<FactoryPreset> buildBank()
{
    // Each with call returns a changed copy, so the calls on an Op can come in any order unless
    // two set the same field, where the last one counts. In Tine Piano the second cell, Op (14,
    // 70, 0.5f, 0, 0.3f), has ratio 14, level 70, a 0.5 s decay, no sustain and a 0.3 s release;
    // its three calls then set velocity 0.8, rate scale 0.5 and level scale 0.5. Attack stays at
    // 0.001 s, fine and detune at 0, the wave at sine and AM off.
    std::vector<FactoryPreset> bank;
    // Matches the number of rows below, so the vector allocates once. A row more or less still
    // works; a stale number costs only a reallocation or some unused room.
    bank.reserve (27);

    // Appends one row, so the order of the calls is the bank order and a row inserted in the
    // middle moves the index of each one after it. Categories are not grouped: the Keys rows are
    // numbers 1, 2, 13, 14 and 25. The name becomes a juce::String from a plain char pointer,
    // which JUCE expects to be ASCII.
    const auto add = [&bank] (const char* name, int algorithm, const std::array<Op, 4>& ops,
                              std::initializer_list<std::pair<ParamId, float>> extras)
    { bank.push_back (makeFactoryPreset (name, algorithm, ops, extras)); };

    // 1
    add ("Keys/Tine Piano", 5,
         { Op (1, 99, 3.5f, 0, 0.6f).withDetune (1).withVelocity (0.5f).withRateScale (0.4f)
             .withLevelScale (0.1f),
           Op (14, 70, 0.5f, 0, 0.3f).withVelocity (0.8f).withRateScale (0.5f).withLevelScale (0.5f),
           Op (1, 95, 4, 0, 0.6f).withDetune (-1).withVelocity (0.5f).withRateScale (0.4f),
           Op (1, 80, 1.2f, 0.1f, 0.4f).withVelocity (0.9f).withRateScale (0.4f) },
         { { P::feedback, 0.15f }, { P::chorus, chorusI }, { P::reverbMix, 0.2f }, { P::spread, 0.4f } });

    // 2
    add ("Keys/Bright EP", 5,
         { Op (1, 99, 3, 0, 0.5f).withDetune (1).withVelocity (0.5f).withRateScale (0.4f)
             .withLevelScale (0.1f),
           Op (14, 78, 0.45f, 0, 0.3f).withVelocity (0.8f).withRateScale (0.5f).withLevelScale (0.4f),
           Op (1, 95, 3.5f, 0, 0.5f).withDetune (-2).withVelocity (0.5f).withRateScale (0.4f),
           Op (1, 86, 1, 0.12f, 0.4f).withVelocity (0.9f).withRateScale (0.4f) },
         { { P::feedback, 0.2f }, { P::velBright, 0.4f }, { P::chorus, chorusII }, { P::reverbMix, 0.25f },
           { P::spread, 0.5f }, { P::output, -2 } });

    // 3
    add ("Bass/Solid Bass", 5,
         { Op (1, 99, 1.5f, 0.5f, 0.06f),
           Op (1, 84, 0.25f, 0.25f, 0.06f).withVelocity (0.7f),
           Op (0, 90, 2, 0.7f, 0.06f).withVelocity (0.3f),
           Op (1, 70, 0.3f, 0.2f, 0.06f).withVelocity (0.6f) },
         { { P::feedback, 0.5f }, { P::voiceMode, mono }, { P::output, 3 } });

    // 4
    add ("Bass/Slap Bass", 1,
         { Op (1, 99, 0.8f, 0.4f, 0.05f).withVelocity (0.5f),
           Op (1, 80, 0.3f, 0.3f, 0.05f).withVelocity (0.8f),
           Op (3, 70, 0.15f, 0, 0.05f).withVelocity (0.8f),
           Op (1, 70, 0.1f, 0, 0.05f).withVelocity (0.6f) },
         { { P::feedback, 0.3f }, { P::voiceMode, mono }, { P::output, 3 } });

    // 5
    add ("Bass/Wood Bass", 5,
         { Op (1, 99, 1.2f, 0, 0.1f).withVelocity (0.5f).withRateScale (0.3f),
           Op (1, 78, 0.15f, 0.1f, 0.1f).withVelocity (0.8f),
           Op (0, 80, 1, 0, 0.1f),
           Op (2, 55, 0.08f, 0, 0.1f).withVelocity (0.8f) },
         { { P::voiceMode, mono }, { P::tone, 6000 }, { P::output, 4 } });

    // 6
    add ("Bells/Tubular Bells", 5,
         { Op (1, 99, 7, 0, 3),
           Op (3, 80, 5, 0, 3).withFine (0.17f),
           Op (2, 85, 6, 0, 3).withDetune (2),
           Op (5, 72, 2, 0, 2).withFine (0.26f) },
         { { P::reverbMix, 0.4f }, { P::reverbSize, 0.75f }, { P::output, -2 } });

    // 7
    add ("Bells/Chrome Bells FM", 5,
         { Op (1, 99, 2.5f, 0, 1.5f),
           Op (3, 80, 1.8f, 0, 1.5f).withVelocity (0.7f),
           Op (2, 80, 2, 0, 1.5f).withDetune (3),
           Op (7, 68, 0.8f, 0, 1).withVelocity (0.7f) },
         { { P::chorus, chorusI }, { P::delayDivision, dottedEighth }, { P::delayMix, 0.2f },
           { P::reverbMix, 0.35f }, { P::reverbSize, 0.7f } });

    // 8
    add ("Bells/Glass Celeste", 5,
         { Op (1, 99, 1.6f, 0, 0.8f).withRateScale (0.4f).withLevelScale (0.2f),
           Op (7, 70, 0.3f, 0, 0.3f).withVelocity (0.7f),
           Op (4, 75, 1, 0, 0.6f).withRateScale (0.4f),
           Op (1, 55, 0.2f, 0, 0.3f) },
         { { P::chorus, chorusI }, { P::reverbMix, 0.35f }, { P::output, 3 } });

    // 9
    add ("Mallets/Marimba", 5,
         { Op (1, 99, 0.6f, 0, 0.3f).withVelocity (0.5f).withRateScale (0.5f),
           Op (4, 74, 0.08f, 0, 0.1f).withVelocity (0.8f),
           Op (4, 70, 0.12f, 0, 0.1f).withRateScale (0.5f),
           Op (1, 60, 0.1f, 0, 0.1f) },
         { { P::reverbMix, 0.2f }, { P::output, 6 } });

    // 10
    add ("Mallets/Vibes", 5,
         { Op (1, 99, 4, 0, 0.8f).withRateScale (0.3f).withAm (true),
           Op (4, 66, 0.5f, 0, 0.3f).withVelocity (0.7f),
           Op (1, 85, 3, 0, 0.8f).withDetune (3).withRateScale (0.3f).withAm (true),
           Op (1, 50, 0.4f, 0, 0.3f) },
         { { P::lfoAmp, 0.45f }, { P::lfoWave, sine }, { P::lfoRate, 5.5f }, { P::reverbMix, 0.3f } });

    // 11
    add ("Mallets/Kalimba", 5,
         { Op (1, 99, 1, 0, 0.4f).withRateScale (0.4f),
           Op (6, 75, 0.06f, 0, 0.1f).withVelocity (0.8f),
           Op (3, 68, 0.4f, 0, 0.3f),
           Op (1, 55, 0.1f, 0, 0.1f) },
         { { P::delayDivision, dottedEighth }, { P::delayMix, 0.2f }, { P::reverbMix, 0.3f }, { P::output, 3 } });

    // 12
    add ("Brass/FM Brass", 5,
         { Op (1, 99, 0.4f, 0.85f, 0.2f).withAttack (0.04f),
           Op (1, 86, 0.5f, 0.7f, 0.2f).withVelocity (0.6f).withAttack (0.08f),
           Op (1, 95, 0.4f, 0.85f, 0.2f).withDetune (4).withAttack (0.04f),
           Op (1, 82, 0.5f, 0.65f, 0.2f).withAttack (0.1f) },
         { { P::feedback, 0.35f }, { P::velBright, 0.3f }, { P::lfoPitch, 0.12f }, { P::lfoDelay, 0.6f },
           { P::lfoWave, sine }, { P::chorus, chorusI }, { P::reverbMix, 0.2f }, { P::output, -2 } });

    // 13
    add ("Keys/Rock Organ FM", 8,
         { Op (0, 92, 1, 1, 0.04f).withVelocity (0).withAttack (0.002f),
           Op (1, 99, 1, 1, 0.04f).withVelocity (0).withAttack (0.002f),
           Op (2, 90, 1, 1, 0.04f).withVelocity (0).withAttack (0.002f),
           Op (3, 82, 1, 1, 0.04f).withVelocity (0).withAttack (0.002f) },
         { { P::feedback, 0.1f }, { P::lfoPitch, 0.08f }, { P::lfoRate, 6.5f }, { P::lfoWave, sine },
           { P::chorus, chorusII }, { P::reverbMix, 0.2f }, { P::output, -5 } });

    // 14
    add ("Keys/FM Clav", 5,
         { Op (1, 99, 0.5f, 0, 0.1f).withVelocity (0.6f),
           Op (3, 82, 0.25f, 0, 0.1f).withVelocity (0.7f),
           Op (2, 85, 0.4f, 0, 0.1f).withVelocity (0.6f),
           Op (5, 70, 0.1f, 0, 0.1f).withVelocity (0.8f) },
         { { P::chorus, chorusI }, { P::reverbMix, 0.15f }, { P::output, 6 } });

    // 15
    add ("Pads/Digital Glass", 5,
         { Op (1, 99, 3, 0.9f, 2.5f).withVelocity (0.2f).withAttack (1),
           Op (2, 76, 3, 0.5f, 2.5f).withVelocity (0.3f).withAttack (1.5f),
           Op (1, 92, 3, 0.9f, 2.5f).withDetune (5).withVelocity (0.2f).withAttack (1.2f),
           Op (7, 62, 1.2f, 0.15f, 1.5f).withVelocity (0.5f) },
         { { P::chorus, chorusBoth }, { P::delayDivision, dottedQuarter }, { P::delayMix, 0.15f },
           { P::reverbMix, 0.5f }, { P::reverbSize, 0.85f }, { P::spread, 0.7f }, { P::output, -15 } });

    // 16
    add ("Pads/Warm FM Pad", 5,
         { Op (1, 99, 3, 0.9f, 2).withVelocity (0.2f).withAttack (0.8f),
           Op (1, 72, 3, 0.8f, 2).withVelocity (0.3f).withAttack (1.5f),
           Op (1, 95, 3, 0.9f, 2).withDetune (-4).withVelocity (0.2f).withAttack (0.8f),
           Op (2, 68, 3, 0.7f, 2).withAttack (1.2f) },
         { { P::feedback, 0.2f }, { P::chorus, chorusBoth }, { P::reverbMix, 0.4f }, { P::spread, 0.7f },
           { P::tone, 7000 }, { P::output, -7 } });

    // 17
    add ("Leads/FM Saw Lead", 1,
         { Op (1, 99, 1, 0.9f, 0.2f),
           Op (1, 74, 1, 0.8f, 0.2f),
           Op (1, 78, 1, 0.9f, 0.2f),
           Op (1, 82, 1, 0.9f, 0.2f) },
         { { P::feedback, 0.7f }, { P::voiceMode, mono }, { P::glide, 50 }, { P::legato, on },
           { P::lfoPitch, 0.15f }, { P::lfoDelay, 0.4f }, { P::lfoWave, sine },
           { P::delayDivision, dottedEighth }, { P::delayMix, 0.2f }, { P::reverbMix, 0.2f },
           { P::output, -4 } });

    // 18
    add ("Leads/FM Flute", 5,
         { Op (1, 99, 1, 0.9f, 0.15f).withAttack (0.06f),
           Op (1, 66, 0.5f, 0.5f, 0.15f).withVelocity (0.5f).withAttack (0.1f),
           Op (2, 60, 1, 0.6f, 0.15f).withAttack (0.08f),
           Op (1, 45, 0.5f, 0.3f, 0.15f) },
         { { P::voiceMode, mono }, { P::legato, on }, { P::glide, 40 }, { P::lfoPitch, 0.2f },
           { P::lfoDelay, 0.5f }, { P::lfoWave, sine }, { P::reverbMix, 0.3f } });

    // 19
    add ("Arps/FM Pluck Arp", 5,
         { Op (1, 99, 0.6f, 0, 0.2f),
           Op (3, 78, 0.12f, 0, 0.1f).withVelocity (0.7f),
           Op (2, 70, 0.4f, 0, 0.2f),
           Op (1, 60, 0.1f, 0, 0.1f) },
         { { P::arpOn, on }, { P::arpMode, upDown }, { P::arpOctaves, twoOctaves }, { P::arpRate, sixteenth },
           { P::arpGate, 0.5f }, { P::delayDivision, dottedEighth }, { P::delayFeedback, 0.4f },
           { P::delayMix, 0.25f }, { P::reverbMix, 0.25f } });

    // 20
    add ("FX/Metal Hit", 1,
         { Op (1, 99, 1.2f, 0, 1),
           Op (2, 85, 0.8f, 0, 0.6f).withFine (0.37f),
           Op (1, 88, 0.6f, 0, 0.5f).withFine (0.41f),
           Op (5, 90, 0.4f, 0, 0.4f).withFine (0.7f) },
         { { P::feedback, 0.5f }, { P::reverbMix, 0.4f }, { P::output, -3 } });

    // 21
    add ("Brass/Analog FM Brass", 5,
         { Op (1, 99, 1, 0.9f, 0.25f).withAttack (0.03f).withWave (saw),
           Op (1, 62, 0.6f, 0.5f, 0.25f).withVelocity (0.6f).withAttack (0.06f),
           Op (1, 96, 1, 0.9f, 0.25f).withDetune (5).withAttack (0.03f).withWave (saw),
           Op (1, 60, 0.6f, 0.5f, 0.25f).withVelocity (0.6f).withAttack (0.06f) },
         { { P::filterCutoff, 700 }, { P::filterEnv, 0.5f }, { P::filterReso, 0.15f }, { P::filterAttack, 0.06f },
           { P::filterDecay, 0.6f }, { P::filterSustain, 0.45f }, { P::filterKey, 0.5f }, { P::lfoPitch, 0.12f },
           { P::lfoDelay, 0.6f }, { P::lfoWave, sine }, { P::chorus, chorusI }, { P::reverbMix, 0.2f },
           { P::spread, 0.5f }, { P::output, 0 } });

    // 22
    add ("Bass/Growl Bass", 5,
         { Op (1, 99, 1.5f, 0.7f, 0.08f).withWave (saw),
           Op (1, 60, 0.35f, 0.3f, 0.08f).withVelocity (0.7f).withWave (saw),
           Op (0, 92, 2, 0.8f, 0.08f),
           Op (1, 40, 0.2f, 0.1f, 0.08f) },
         { { P::filterCutoff, 450 }, { P::filterReso, 0.3f }, { P::filterEnv, 0.4f }, { P::filterDecay, 0.25f },
           { P::filterSustain, 0.2f }, { P::filterKey, 0.4f }, { P::voiceMode, mono }, { P::output, 4 } });

    // 23
    add ("Leads/Saw FM Lead", 5,
         { Op (1, 99, 1, 0.9f, 0.2f).withWave (saw),
           Op (2, 56, 0.7f, 0.6f, 0.2f).withVelocity (0.6f),
           Op (1, 94, 1, 0.9f, 0.2f).withDetune (-5).withWave (saw),
           Op (2, 52, 0.7f, 0.6f, 0.2f).withVelocity (0.6f) },
         { { P::filterCutoff, 3500 }, { P::filterEnv, 0.2f }, { P::filterReso, 0.1f }, { P::filterDecay, 0.5f },
           { P::filterSustain, 0.5f }, { P::voiceMode, mono }, { P::glide, 50 }, { P::legato, on },
           { P::lfoPitch, 0.15f }, { P::lfoDelay, 0.4f }, { P::lfoWave, sine },
           { P::delayDivision, dottedEighth }, { P::delayMix, 0.2f }, { P::reverbMix, 0.2f }, { P::output, 1 } });

    // 24
    add ("Pads/Saw FM Pad", 5,
         { Op (1, 99, 3, 0.9f, 2).withVelocity (0.2f).withAttack (0.9f).withWave (saw),
           Op (1, 50, 3, 0.7f, 2).withVelocity (0.3f).withAttack (1.4f),
           Op (1, 96, 3, 0.9f, 2).withDetune (6).withVelocity (0.2f).withAttack (0.9f).withWave (saw),
           Op (2, 46, 3, 0.6f, 2).withAttack (1.2f) },
         { { P::filterCutoff, 1500 }, { P::filterReso, 0.15f }, { P::filterLfo, 0.15f }, { P::lfoWave, sine },
           { P::lfoSync, on }, { P::lfoDivision, twoBars }, { P::chorus, chorusBoth }, { P::reverbMix, 0.4f },
           { P::reverbSize, 0.8f }, { P::spread, 0.7f }, { P::output, -8 } });

    // 25
    add ("Keys/Square FM Keys", 5,
         { Op (1, 99, 1.4f, 0.1f, 0.2f).withWave (square),
           Op (3, 60, 0.12f, 0, 0.1f).withVelocity (0.8f),
           Op (1, 90, 1.6f, 0.15f, 0.2f).withDetune (4).withWave (square),
           Op (2, 50, 0.15f, 0, 0.1f).withVelocity (0.8f) },
         { { P::filterCutoff, 3000 }, { P::filterEnv, 0.3f }, { P::filterDecay, 0.3f },
           { P::filterSustain, 0.2f }, { P::chorus, chorusI }, { P::reverbMix, 0.2f }, { P::output, -1 } });

    // 26
    add ("Bass/Triangle Sub FM", 5,
         { Op (1, 99, 1.2f, 0.8f, 0.08f).withWave (triangle),
           Op (2, 52, 0.12f, 0, 0.08f).withVelocity (0.8f),
           Op (0, 88, 1.5f, 0.85f, 0.08f),
           Op (1, 30, 0.1f, 0, 0.08f) },
         { { P::voiceMode, mono }, { P::filterCutoff, 1200 }, { P::filterEnv, 0.2f }, { P::output, 2 } });

    // 27: "output" 7 lies above the range and loads as +6 dB.
    add ("Arps/Saw FM Arp", 5,
         { Op (1, 99, 0.5f, 0, 0.15f).withWave (saw),
           Op (1, 58, 0.15f, 0, 0.1f).withVelocity (0.7f),
           Op (2, 85, 0.5f, 0, 0.15f).withWave (saw),
           Op (1, 50, 0.12f, 0, 0.1f) },
         { { P::filterCutoff, 800 }, { P::filterEnv, 0.5f }, { P::filterReso, 0.3f }, { P::filterDecay, 0.15f },
           { P::filterSustain, 0 }, { P::arpOn, on }, { P::arpMode, upDown }, { P::arpOctaves, twoOctaves },
           { P::arpRate, sixteenth }, { P::arpGate, 0.5f }, { P::delayDivision, dottedEighth },
           { P::delayMix, 0.25f }, { P::reverbMix, 0.2f }, { P::output, 7 } });

    // Index 0 is now Tine Piano and index 26 is Saw FM Arp, each one less than the number above
    // its row.
    return bank;
}
// clang-format on
} // namespace

// The reference and the addresses of the presets stay valid until static destruction at exit,
// because the vector is const and never grows again. A caller that wants to edit a preset has to
// copy it first.
const std::vector<FactoryPreset>& getFactoryBank()
{
    // The first call runs the whole build, with its string and vector allocations, while other
    // threads that arrive meanwhile wait for it. That makes it unsuited to a first call from the
    // audio thread. If the build throws, the static stays uninitialised and the next call tries
    // again.
    static const std::vector<FactoryPreset> bank = buildBank();
    return bank;
}
