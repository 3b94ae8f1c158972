#include "presets/FactoryBank.h"

FactoryPreset makeFactoryPreset (const juce::String& name, int algorithmNumber,
                                 const std::array<OperatorSpec, 4>& operators,
                                 std::initializer_list<std::pair<const char*, float>> extraValues)
{
    FactoryPreset preset;
    preset.name = name;
    preset.values.reserve (1 + 13 * operators.size() + extraValues.size());
    preset.values.emplace_back ("algorithm", (float) (algorithmNumber - 1));

    for (size_t i = 0; i < operators.size(); ++i)
    {
        const auto& op = operators[i];
        const auto prefix = "op" + juce::String ((int) i + 1);

        for (const auto& [suffix, value] : { std::pair<const char*, float> { "Ratio", op.ratio },
                                             { "Fine", op.fine }, { "Detune", op.detune },
                                             { "Level", op.level }, { "Velocity", op.velocity },
                                             { "Attack", op.attack }, { "Decay", op.decay },
                                             { "Sustain", op.sustain }, { "Release", op.release },
                                             { "RateScale", op.rateScale }, { "LevelScale", op.levelScale },
                                             { "Wave", (float) op.wave }, { "Am", op.am ? 1.0f : 0.0f } })
            preset.values.emplace_back (prefix + suffix, value);
    }

    for (const auto& [id, value] : extraValues)
        preset.values.emplace_back (id, value);

    return preset;
}

namespace
{
using Op = OperatorSpec;

// Operator wave indices used by the bank.
constexpr int saw = 4;
constexpr int square = 5;
constexpr int triangle = 6;

// Choice indices and switches used by the extra pairs.
constexpr float mono = 1.0f;
constexpr float on = 1.0f;
constexpr float sine = 0.0f; // "lfoWave"
constexpr float chorusI = 1.0f, chorusII = 2.0f, chorusBoth = 3.0f;
constexpr float dottedEighth = 6.0f, dottedQuarter = 9.0f; // "delayDivision"
constexpr float twoBars = 0.0f;                            // "lfoDivision"
constexpr float upDown = 2.0f, twoOctaves = 1.0f, sixteenth = 3.0f;

// Each operator is Op (ratio, level, decay s, sustain, release s) and the fields that differ from
// the record defaults.
// clang-format off
std::vector<FactoryPreset> buildBank()
{
    std::vector<FactoryPreset> bank;
    bank.reserve (27);

    const auto add = [&bank] (const char* name, int algorithm, const std::array<Op, 4>& ops,
                              std::initializer_list<std::pair<const char*, float>> extras)
    { bank.push_back (makeFactoryPreset (name, algorithm, ops, extras)); };

    // 1
    add ("Keys/Tine Piano", 5,
         { Op (1, 99, 3.5f, 0, 0.6f).withDetune (1).withVelocity (0.5f).withRateScale (0.4f)
             .withLevelScale (0.1f),
           Op (14, 70, 0.5f, 0, 0.3f).withVelocity (0.8f).withRateScale (0.5f).withLevelScale (0.5f),
           Op (1, 95, 4, 0, 0.6f).withDetune (-1).withVelocity (0.5f).withRateScale (0.4f),
           Op (1, 80, 1.2f, 0.1f, 0.4f).withVelocity (0.9f).withRateScale (0.4f) },
         { { "feedback", 0.15f }, { "chorus", chorusI }, { "reverbMix", 0.2f }, { "spread", 0.4f } });

    // 2
    add ("Keys/Bright EP", 5,
         { Op (1, 99, 3, 0, 0.5f).withDetune (1).withVelocity (0.5f).withRateScale (0.4f)
             .withLevelScale (0.1f),
           Op (14, 78, 0.45f, 0, 0.3f).withVelocity (0.8f).withRateScale (0.5f).withLevelScale (0.4f),
           Op (1, 95, 3.5f, 0, 0.5f).withDetune (-2).withVelocity (0.5f).withRateScale (0.4f),
           Op (1, 86, 1, 0.12f, 0.4f).withVelocity (0.9f).withRateScale (0.4f) },
         { { "feedback", 0.2f }, { "velBright", 0.4f }, { "chorus", chorusII }, { "reverbMix", 0.25f },
           { "spread", 0.5f }, { "output", -2 } });

    // 3
    add ("Bass/Solid Bass", 5,
         { Op (1, 99, 1.5f, 0.5f, 0.06f),
           Op (1, 84, 0.25f, 0.25f, 0.06f).withVelocity (0.7f),
           Op (0, 90, 2, 0.7f, 0.06f).withVelocity (0.3f),
           Op (1, 70, 0.3f, 0.2f, 0.06f).withVelocity (0.6f) },
         { { "feedback", 0.5f }, { "voiceMode", mono }, { "output", 3 } });

    // 4
    add ("Bass/Slap Bass", 1,
         { Op (1, 99, 0.8f, 0.4f, 0.05f).withVelocity (0.5f),
           Op (1, 80, 0.3f, 0.3f, 0.05f).withVelocity (0.8f),
           Op (3, 70, 0.15f, 0, 0.05f).withVelocity (0.8f),
           Op (1, 70, 0.1f, 0, 0.05f).withVelocity (0.6f) },
         { { "feedback", 0.3f }, { "voiceMode", mono }, { "output", 3 } });

    // 5
    add ("Bass/Wood Bass", 5,
         { Op (1, 99, 1.2f, 0, 0.1f).withVelocity (0.5f).withRateScale (0.3f),
           Op (1, 78, 0.15f, 0.1f, 0.1f).withVelocity (0.8f),
           Op (0, 80, 1, 0, 0.1f),
           Op (2, 55, 0.08f, 0, 0.1f).withVelocity (0.8f) },
         { { "voiceMode", mono }, { "tone", 6000 }, { "output", 4 } });

    // 6
    add ("Bells/Tubular Bells", 5,
         { Op (1, 99, 7, 0, 3),
           Op (3, 80, 5, 0, 3).withFine (0.17f),
           Op (2, 85, 6, 0, 3).withDetune (2),
           Op (5, 72, 2, 0, 2).withFine (0.26f) },
         { { "reverbMix", 0.4f }, { "reverbSize", 0.75f }, { "output", -2 } });

    // 7
    add ("Bells/Chrome Bells FM", 5,
         { Op (1, 99, 2.5f, 0, 1.5f),
           Op (3, 80, 1.8f, 0, 1.5f).withVelocity (0.7f),
           Op (2, 80, 2, 0, 1.5f).withDetune (3),
           Op (7, 68, 0.8f, 0, 1).withVelocity (0.7f) },
         { { "chorus", chorusI }, { "delayDivision", dottedEighth }, { "delayMix", 0.2f },
           { "reverbMix", 0.35f }, { "reverbSize", 0.7f } });

    // 8
    add ("Bells/Glass Celeste", 5,
         { Op (1, 99, 1.6f, 0, 0.8f).withRateScale (0.4f).withLevelScale (0.2f),
           Op (7, 70, 0.3f, 0, 0.3f).withVelocity (0.7f),
           Op (4, 75, 1, 0, 0.6f).withRateScale (0.4f),
           Op (1, 55, 0.2f, 0, 0.3f) },
         { { "chorus", chorusI }, { "reverbMix", 0.35f }, { "output", 3 } });

    // 9
    add ("Mallets/Marimba", 5,
         { Op (1, 99, 0.6f, 0, 0.3f).withVelocity (0.5f).withRateScale (0.5f),
           Op (4, 74, 0.08f, 0, 0.1f).withVelocity (0.8f),
           Op (4, 70, 0.12f, 0, 0.1f).withRateScale (0.5f),
           Op (1, 60, 0.1f, 0, 0.1f) },
         { { "reverbMix", 0.2f }, { "output", 6 } });

    // 10
    add ("Mallets/Vibes", 5,
         { Op (1, 99, 4, 0, 0.8f).withRateScale (0.3f).withAm (true),
           Op (4, 66, 0.5f, 0, 0.3f).withVelocity (0.7f),
           Op (1, 85, 3, 0, 0.8f).withDetune (3).withRateScale (0.3f).withAm (true),
           Op (1, 50, 0.4f, 0, 0.3f) },
         { { "lfoAmp", 0.45f }, { "lfoWave", sine }, { "lfoRate", 5.5f }, { "reverbMix", 0.3f } });

    // 11
    add ("Mallets/Kalimba", 5,
         { Op (1, 99, 1, 0, 0.4f).withRateScale (0.4f),
           Op (6, 75, 0.06f, 0, 0.1f).withVelocity (0.8f),
           Op (3, 68, 0.4f, 0, 0.3f),
           Op (1, 55, 0.1f, 0, 0.1f) },
         { { "delayDivision", dottedEighth }, { "delayMix", 0.2f }, { "reverbMix", 0.3f }, { "output", 3 } });

    // 12
    add ("Brass/FM Brass", 5,
         { Op (1, 99, 0.4f, 0.85f, 0.2f).withAttack (0.04f),
           Op (1, 86, 0.5f, 0.7f, 0.2f).withVelocity (0.6f).withAttack (0.08f),
           Op (1, 95, 0.4f, 0.85f, 0.2f).withDetune (4).withAttack (0.04f),
           Op (1, 82, 0.5f, 0.65f, 0.2f).withAttack (0.1f) },
         { { "feedback", 0.35f }, { "velBright", 0.3f }, { "lfoPitch", 0.12f }, { "lfoDelay", 0.6f },
           { "lfoWave", sine }, { "chorus", chorusI }, { "reverbMix", 0.2f }, { "output", -2 } });

    // 13
    add ("Keys/Rock Organ FM", 8,
         { Op (0, 92, 1, 1, 0.04f).withVelocity (0).withAttack (0.002f),
           Op (1, 99, 1, 1, 0.04f).withVelocity (0).withAttack (0.002f),
           Op (2, 90, 1, 1, 0.04f).withVelocity (0).withAttack (0.002f),
           Op (3, 82, 1, 1, 0.04f).withVelocity (0).withAttack (0.002f) },
         { { "feedback", 0.1f }, { "lfoPitch", 0.08f }, { "lfoRate", 6.5f }, { "lfoWave", sine },
           { "chorus", chorusII }, { "reverbMix", 0.2f }, { "output", -5 } });

    // 14
    add ("Keys/FM Clav", 5,
         { Op (1, 99, 0.5f, 0, 0.1f).withVelocity (0.6f),
           Op (3, 82, 0.25f, 0, 0.1f).withVelocity (0.7f),
           Op (2, 85, 0.4f, 0, 0.1f).withVelocity (0.6f),
           Op (5, 70, 0.1f, 0, 0.1f).withVelocity (0.8f) },
         { { "chorus", chorusI }, { "reverbMix", 0.15f }, { "output", 6 } });

    // 15
    add ("Pads/Digital Glass", 5,
         { Op (1, 99, 3, 0.9f, 2.5f).withVelocity (0.2f).withAttack (1),
           Op (2, 76, 3, 0.5f, 2.5f).withVelocity (0.3f).withAttack (1.5f),
           Op (1, 92, 3, 0.9f, 2.5f).withDetune (5).withVelocity (0.2f).withAttack (1.2f),
           Op (7, 62, 1.2f, 0.15f, 1.5f).withVelocity (0.5f) },
         { { "chorus", chorusBoth }, { "delayDivision", dottedQuarter }, { "delayMix", 0.15f },
           { "reverbMix", 0.5f }, { "reverbSize", 0.85f }, { "spread", 0.7f }, { "output", -15 } });

    // 16
    add ("Pads/Warm FM Pad", 5,
         { Op (1, 99, 3, 0.9f, 2).withVelocity (0.2f).withAttack (0.8f),
           Op (1, 72, 3, 0.8f, 2).withVelocity (0.3f).withAttack (1.5f),
           Op (1, 95, 3, 0.9f, 2).withDetune (-4).withVelocity (0.2f).withAttack (0.8f),
           Op (2, 68, 3, 0.7f, 2).withAttack (1.2f) },
         { { "feedback", 0.2f }, { "chorus", chorusBoth }, { "reverbMix", 0.4f }, { "spread", 0.7f },
           { "tone", 7000 }, { "output", -7 } });

    // 17
    add ("Leads/FM Saw Lead", 1,
         { Op (1, 99, 1, 0.9f, 0.2f),
           Op (1, 74, 1, 0.8f, 0.2f),
           Op (1, 78, 1, 0.9f, 0.2f),
           Op (1, 82, 1, 0.9f, 0.2f) },
         { { "feedback", 0.7f }, { "voiceMode", mono }, { "glide", 50 }, { "legato", on },
           { "lfoPitch", 0.15f }, { "lfoDelay", 0.4f }, { "lfoWave", sine },
           { "delayDivision", dottedEighth }, { "delayMix", 0.2f }, { "reverbMix", 0.2f },
           { "output", -4 } });

    // 18
    add ("Leads/FM Flute", 5,
         { Op (1, 99, 1, 0.9f, 0.15f).withAttack (0.06f),
           Op (1, 66, 0.5f, 0.5f, 0.15f).withVelocity (0.5f).withAttack (0.1f),
           Op (2, 60, 1, 0.6f, 0.15f).withAttack (0.08f),
           Op (1, 45, 0.5f, 0.3f, 0.15f) },
         { { "voiceMode", mono }, { "legato", on }, { "glide", 40 }, { "lfoPitch", 0.2f },
           { "lfoDelay", 0.5f }, { "lfoWave", sine }, { "reverbMix", 0.3f } });

    // 19
    add ("Arps/FM Pluck Arp", 5,
         { Op (1, 99, 0.6f, 0, 0.2f),
           Op (3, 78, 0.12f, 0, 0.1f).withVelocity (0.7f),
           Op (2, 70, 0.4f, 0, 0.2f),
           Op (1, 60, 0.1f, 0, 0.1f) },
         { { "arpOn", on }, { "arpMode", upDown }, { "arpOctaves", twoOctaves }, { "arpRate", sixteenth },
           { "arpGate", 0.5f }, { "delayDivision", dottedEighth }, { "delayFeedback", 0.4f },
           { "delayMix", 0.25f }, { "reverbMix", 0.25f } });

    // 20
    add ("FX/Metal Hit", 1,
         { Op (1, 99, 1.2f, 0, 1),
           Op (2, 85, 0.8f, 0, 0.6f).withFine (0.37f),
           Op (1, 88, 0.6f, 0, 0.5f).withFine (0.41f),
           Op (5, 90, 0.4f, 0, 0.4f).withFine (0.7f) },
         { { "feedback", 0.5f }, { "reverbMix", 0.4f }, { "output", -3 } });

    // 21
    add ("Brass/Analog FM Brass", 5,
         { Op (1, 99, 1, 0.9f, 0.25f).withAttack (0.03f).withWave (saw),
           Op (1, 62, 0.6f, 0.5f, 0.25f).withVelocity (0.6f).withAttack (0.06f),
           Op (1, 96, 1, 0.9f, 0.25f).withDetune (5).withAttack (0.03f).withWave (saw),
           Op (1, 60, 0.6f, 0.5f, 0.25f).withVelocity (0.6f).withAttack (0.06f) },
         { { "filterCutoff", 700 }, { "filterEnv", 0.5f }, { "filterReso", 0.15f }, { "filterAttack", 0.06f },
           { "filterDecay", 0.6f }, { "filterSustain", 0.45f }, { "filterKey", 0.5f }, { "lfoPitch", 0.12f },
           { "lfoDelay", 0.6f }, { "lfoWave", sine }, { "chorus", chorusI }, { "reverbMix", 0.2f },
           { "spread", 0.5f }, { "output", 0 } });

    // 22
    add ("Bass/Growl Bass", 5,
         { Op (1, 99, 1.5f, 0.7f, 0.08f).withWave (saw),
           Op (1, 60, 0.35f, 0.3f, 0.08f).withVelocity (0.7f).withWave (saw),
           Op (0, 92, 2, 0.8f, 0.08f),
           Op (1, 40, 0.2f, 0.1f, 0.08f) },
         { { "filterCutoff", 450 }, { "filterReso", 0.3f }, { "filterEnv", 0.4f }, { "filterDecay", 0.25f },
           { "filterSustain", 0.2f }, { "filterKey", 0.4f }, { "voiceMode", mono }, { "output", 4 } });

    // 23
    add ("Leads/Saw FM Lead", 5,
         { Op (1, 99, 1, 0.9f, 0.2f).withWave (saw),
           Op (2, 56, 0.7f, 0.6f, 0.2f).withVelocity (0.6f),
           Op (1, 94, 1, 0.9f, 0.2f).withDetune (-5).withWave (saw),
           Op (2, 52, 0.7f, 0.6f, 0.2f).withVelocity (0.6f) },
         { { "filterCutoff", 3500 }, { "filterEnv", 0.2f }, { "filterReso", 0.1f }, { "filterDecay", 0.5f },
           { "filterSustain", 0.5f }, { "voiceMode", mono }, { "glide", 50 }, { "legato", on },
           { "lfoPitch", 0.15f }, { "lfoDelay", 0.4f }, { "lfoWave", sine },
           { "delayDivision", dottedEighth }, { "delayMix", 0.2f }, { "reverbMix", 0.2f }, { "output", 1 } });

    // 24
    add ("Pads/Saw FM Pad", 5,
         { Op (1, 99, 3, 0.9f, 2).withVelocity (0.2f).withAttack (0.9f).withWave (saw),
           Op (1, 50, 3, 0.7f, 2).withVelocity (0.3f).withAttack (1.4f),
           Op (1, 96, 3, 0.9f, 2).withDetune (6).withVelocity (0.2f).withAttack (0.9f).withWave (saw),
           Op (2, 46, 3, 0.6f, 2).withAttack (1.2f) },
         { { "filterCutoff", 1500 }, { "filterReso", 0.15f }, { "filterLfo", 0.15f }, { "lfoWave", sine },
           { "lfoSync", on }, { "lfoDivision", twoBars }, { "chorus", chorusBoth }, { "reverbMix", 0.4f },
           { "reverbSize", 0.8f }, { "spread", 0.7f }, { "output", -8 } });

    // 25
    add ("Keys/Square FM Keys", 5,
         { Op (1, 99, 1.4f, 0.1f, 0.2f).withWave (square),
           Op (3, 60, 0.12f, 0, 0.1f).withVelocity (0.8f),
           Op (1, 90, 1.6f, 0.15f, 0.2f).withDetune (4).withWave (square),
           Op (2, 50, 0.15f, 0, 0.1f).withVelocity (0.8f) },
         { { "filterCutoff", 3000 }, { "filterEnv", 0.3f }, { "filterDecay", 0.3f },
           { "filterSustain", 0.2f }, { "chorus", chorusI }, { "reverbMix", 0.2f }, { "output", -1 } });

    // 26
    add ("Bass/Triangle Sub FM", 5,
         { Op (1, 99, 1.2f, 0.8f, 0.08f).withWave (triangle),
           Op (2, 52, 0.12f, 0, 0.08f).withVelocity (0.8f),
           Op (0, 88, 1.5f, 0.85f, 0.08f),
           Op (1, 30, 0.1f, 0, 0.08f) },
         { { "voiceMode", mono }, { "filterCutoff", 1200 }, { "filterEnv", 0.2f }, { "output", 2 } });

    // 27: "output" 7 lies above the range and loads as +6 dB.
    add ("Arps/Saw FM Arp", 5,
         { Op (1, 99, 0.5f, 0, 0.15f).withWave (saw),
           Op (1, 58, 0.15f, 0, 0.1f).withVelocity (0.7f),
           Op (2, 85, 0.5f, 0, 0.15f).withWave (saw),
           Op (1, 50, 0.12f, 0, 0.1f) },
         { { "filterCutoff", 800 }, { "filterEnv", 0.5f }, { "filterReso", 0.3f }, { "filterDecay", 0.15f },
           { "filterSustain", 0 }, { "arpOn", on }, { "arpMode", upDown }, { "arpOctaves", twoOctaves },
           { "arpRate", sixteenth }, { "arpGate", 0.5f }, { "delayDivision", dottedEighth },
           { "delayMix", 0.25f }, { "reverbMix", 0.2f }, { "output", 7 } });

    return bank;
}
// clang-format on
} // namespace

const std::vector<FactoryPreset>& getFactoryBank()
{
    static const std::vector<FactoryPreset> bank = buildBank();
    return bank;
}
