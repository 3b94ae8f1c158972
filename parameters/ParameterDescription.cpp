/*
 * Describes each parameter for the host and gives values the rounding a host parameter would give
 * them. A Builder writes each entry at the place its ParamId gives, so the order of the calls does
 * not set the host order. ParameterSet::all() builds the table on its first call and hands out the
 * same one afterwards. The constructor and set() of ParameterValues read it too, as hostValue()
 * needs the range of the entry. The range helpers decide how a control's travel is spread and
 * whether it has steps.
 */
#include "parameters/ParameterDescription.h"

#include "parameters/ValueText.h"

#include <cmath>

namespace
{
using Kind = ParameterDescription::Kind;
using Range = juce::NormalisableRange<float>;
using TextFunction = juce::String (*) (float);

// A step of 0 leaves the range continuous; a step above 0 makes snapToLegalValue round to the
// start plus a whole number of steps.
Range linearRange (float start, float end, float step) { return {start, end, step}; }

// The centre must lie strictly between the ends, since the skew comes from its share of the range:
// for 0 to 2000 with 200 in the middle it is log(0.5) / log(0.1), about 0.30.
Range centredRange (float start, float end, float centre)
{
    Range range (start, end);
    range.setSkewForCentre (centre);
    return range;
}

// The position is the linear share of the range raised to the skew, so a skew of log(0.5) /
// log(share) puts that share at the middle.
Range skewedRange (float start, float end, double skew) { return {start, end, 0.0f, (float) skew}; }

// start × (end / start)^p, evaluated in double so that p = 0 and p = 1 land exactly on the ends.
Range logRange (float start, float end)
{
    // The functions are, in order, position to value, value to position, and the snap, which only
    // limits to the ends because there is no step. The start must be above 0 and below the end, or
    // the logarithms break down.
    return {start, end,
            [] (float s, float e, float p)
            {
                if (p <= 0.0f)
                    return s;
                if (p >= 1.0f)
                    return e;
                // Halfway through 20 to 20000 this gives 20 × 1000^0.5, about 632: equal travel
                // multiplies the value by an equal factor.
                return (float) ((double) s * std::pow ((double) e / (double) s, (double) p));
            },
            [] (float s, float e, float x)
            {
                // The negated comparison also sends NaN to 0, and values at or below zero never
                // reach the logarithm.
                if (! (x > s))
                    return 0.0f;
                if (x >= e)
                    return 1.0f;
                return (float) (std::log ((double) x / (double) s) / std::log ((double) e / (double) s));
            },
            [] (float s, float e, float x) { return juce::jlimit (s, e, x); }};
}

using Table = std::array<ParameterDescription, ParameterSet::numParameters>;

// Fills the table it refers to and owns nothing, so the table must outlive it. Writing the same id
// twice keeps only the later entry.
struct Builder
{
    Table& table;

    ParameterDescription& at (ParamId id) { return table[(size_t) ParameterSet::indexOf (id)]; }

    void number (ParamId id, juce::String key, juce::String name, Range range, float defaultValue,
                 TextFunction text)
    {
        at (id) = {std::move (key), std::move (name), Kind::number, range, defaultValue, {}, text};
    }

    // The value is the option's index, so eight options give a range of 0 to 7 in steps of 1.
    // Calls with an int default come here, since a plain function wins over an equally good
    // template.
    void choice (ParamId id, juce::String key, juce::String name, const juce::StringArray& options,
                 int defaultIndex)
    {
        at (id) = {std::move (key),
                   std::move (name),
                   Kind::choice,
                   Range (0.0f, (float) options.size() - 1.0f, 1.0f),
                   (float) defaultIndex,
                   options,
                   nullptr};
    }

    // For choices backed by an enum. The texts must stand in the order of the enumerators, since
    // only the index is kept; the assertion compares the counts, not the order.
    template <typename Choice>
    void choice (ParamId id, juce::String key, juce::String name, const juce::StringArray& options,
                 Choice defaultChoice)
    {
        jassert (options.size() == choiceCount<Choice>());
        choice (id, std::move (key), std::move (name), options, indexOf (defaultChoice));
    }

    // The step of 1 makes snapping land on 0 or 1, with 0.5 going up to 1, the same threshold
    // isOn() uses.
    void toggle (ParamId id, juce::String key, juce::String name, bool defaultValue)
    {
        at (id) = {std::move (key),
                   std::move (name),
                   Kind::toggle,
                   Range (0.0f, 1.0f, 1.0f),
                   defaultValue ? 1.0f : 0.0f,
                   {},
                   nullptr};
    }
};

// The defaults that differ between operators; the others are written once in addOperator().
struct OperatorDefaults
{
    float ratio, level, decay, sustain;
};

constexpr OperatorDefaults operatorDefaults[ParameterSet::numOperators] = {
    {1.0f, 99.0f, 2.0f, 0.6f},
    {1.0f, 72.0f, 1.2f, 0.3f},
    {1.0f, 0.0f, 2.0f, 0.6f},
    {1.0f, 0.0f, 1.2f, 0.3f},
};

// Writes the whole block of one operator, index counting from 0. For index 1 the level goes to
// place 4 + 1 × 13 + 4 = 21, with the ID "op2Level" and the name "Op 2 Level".
void addOperator (Builder& b, int index)
{
    using F = OperatorField;
    using namespace ValueText;
    const auto& d = operatorDefaults[index];
    const auto number = juce::String (index + 1);
    const auto id = [index] (F field) { return ParameterSet::operatorParam (index, field); };
    const auto key = [&number] (const char* suffix) { return "op" + number + suffix; };
    const auto name = [&number] (const char* part) { return "Op " + number + " " + part; };

    b.choice (id (F::wave), key ("Wave"), name ("Wave"),
              {"Sine", "Half Sine", "Abs Sine", "Quarter Sine", "Saw", "Square", "Triangle"},
              OperatorWave::sine);
    // Whole steps, where 0 stands for one half: the ratio text shows it as "x0.5".
    b.number (id (F::ratio), key ("Ratio"), name ("Ratio"), linearRange (0.0f, 16.0f, 1.0f), d.ratio, ratio);
    b.number (id (F::fine), key ("Fine"), name ("Fine"), linearRange (0.0f, 0.99f, 0.01f), 0.0f, plusPercent);
    b.number (id (F::detune), key ("Detune"), name ("Detune"), linearRange (-7.0f, 7.0f, 1.0f), 0.0f,
              signedInteger);
    b.number (id (F::level), key ("Level"), name ("Level"), linearRange (0.0f, 99.0f, 1.0f), d.level,
              integer);
    b.number (id (F::velocity), key ("Velocity"), name ("Velocity"), linearRange (0.0f, 1.0f, 0.0f), 0.4f,
              percent);
    // A logarithmic range cannot start at 0, so the shortest attack is 1 ms.
    b.number (id (F::attack), key ("Attack"), name ("Attack"), logRange (0.001f, 10.0f), 0.001f, seconds);
    b.number (id (F::decay), key ("Decay"), name ("Decay"), logRange (0.01f, 20.0f), d.decay, seconds);
    b.number (id (F::sustain), key ("Sustain"), name ("Sustain"), linearRange (0.0f, 1.0f, 0.0f), d.sustain,
              percent);
    b.number (id (F::release), key ("Release"), name ("Release"), logRange (0.005f, 10.0f), 0.3f, seconds);
    b.number (id (F::rateScale), key ("RateScale"), name ("Rate Scaling"), linearRange (0.0f, 1.0f, 0.0f),
              0.2f, percent);
    b.number (id (F::levelScale), key ("LevelScale"), name ("Level Scaling"), linearRange (0.0f, 1.0f, 0.0f),
              0.0f, percent);
    b.toggle (id (F::am), key ("Am"), name ("AM"), false);
}

// A new ParamId needs a call here, otherwise its entry keeps an empty ID and the check at the end
// fails in debug builds.
Table buildTable()
{
    using P = ParamId;
    using namespace ValueText;
    Table table;
    Builder b{table};

    // Voice core
    b.choice (P::algorithm, "algorithm", "Algorithm", {"1", "2", "3", "4", "5", "6", "7", "8"}, 4);
    b.number (P::feedback, "feedback", "Feedback", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);
    b.number (P::transpose, "transpose", "Transpose", linearRange (-24.0f, 24.0f, 1.0f), 0.0f,
              signedSemitones);
    b.number (P::tune, "tune", "Fine Tune", linearRange (-50.0f, 50.0f, 0.1f), 0.0f, cents);

    for (int index = 0; index < ParameterSet::numOperators; ++index)
        addOperator (b, index);

    // Brightness and tone
    b.number (P::brightness, "brightness", "Brightness", linearRange (-1.0f, 1.0f, 0.01f), 0.0f, tilt);
    b.number (P::velBright, "velBright", "Velocity > Brightness", linearRange (0.0f, 1.0f, 0.0f), 0.0f,
              percent);
    b.number (P::wheelBright, "wheelBright", "Mod Wheel > Brightness", linearRange (0.0f, 1.0f, 0.0f), 0.0f,
              percent);
    b.number (P::tone, "tone", "Tone", logRange (500.0f, 20000.0f), 20000.0f, frequency);

    // LFO
    b.choice (P::lfoWave, "lfoWave", "LFO Wave",
              {"Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Random"}, LfoWave::triangle);
    b.number (P::lfoRate, "lfoRate", "LFO Rate", logRange (0.05f, 30.0f), 5.5f, rate);
    b.toggle (P::lfoSync, "lfoSync", "LFO Sync", false);
    b.choice (P::lfoDivision, "lfoDivision", "LFO Sync Rate",
              {"2 bars", "1 bar", "1/2", "1/4", "1/8", "1/16", "1/4T", "1/8T", "1/16T", "1/4D", "1/8D"},
              LfoDivision::quarter);
    b.number (P::lfoDelay, "lfoDelay", "LFO Delay", skewedRange (0.0f, 5.0f, std::log (0.5) / std::log (0.2)),
              0.0f, seconds);
    // Held in semitones but shown in cents: the skew puts 0.15 × 2 = 0.3 at the middle, shown as
    // "30 ct".
    b.number (P::lfoPitch, "lfoPitch", "LFO > Pitch",
              skewedRange (0.0f, 2.0f, std::log (0.5) / std::log (0.15)), 0.0f, centsOfSemitones);
    b.number (P::lfoAmp, "lfoAmp", "LFO > AM Operators", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);

    // Voice mode and performance ranges
    b.choice (P::voiceMode, "voiceMode", "Voice Mode", {"Poly", "Mono"}, VoiceMode::poly);
    b.toggle (P::legato, "legato", "Legato", false);
    b.number (P::glide, "glide", "Glide", centredRange (0.0f, 2000.0f, 200.0f), 0.0f, ValueText::glide);
    b.number (P::spread, "spread", "Stereo Spread", linearRange (0.0f, 1.0f, 0.0f), 0.3f, percent);
    b.number (P::bendRange, "bendRange", "Bend Range", linearRange (0.0f, 12.0f, 1.0f), 2.0f, semitones);
    b.number (P::wheelVibrato, "wheelVibrato", "Mod Wheel > Vibrato", linearRange (0.0f, 1.0f, 0.0f), 0.5f,
              percent);

    // Arpeggiator
    b.toggle (P::arpOn, "arpOn", "Arp On", false);
    b.choice (P::arpMode, "arpMode", "Arp Mode", {"Up", "Down", "Up/Down", "Random", "As Played"},
              ArpMode::up);
    // The default is an index, so 0 selects the option "1"; the number shown is one more than the
    // value stored.
    b.choice (P::arpOctaves, "arpOctaves", "Arp Octaves", {"1", "2", "3", "4"}, 0);
    b.choice (P::arpRate, "arpRate", "Arp Rate", {"1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"},
              ArpRate::sixteenth);
    b.number (P::arpGate, "arpGate", "Arp Gate", linearRange (0.05f, 1.0f, 0.0f), 0.5f, percent);
    b.toggle (P::arpHold, "arpHold", "Arp Hold", false);

    // Master effects and output
    b.choice (P::chorus, "chorus", "Chorus", {"Off", "I", "II", "I+II"}, ChorusMode::off);
    b.toggle (P::delaySync, "delaySync", "Delay Sync", true);
    b.choice (
        P::delayDivision, "delayDivision", "Delay Sync Time",
        {"1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4T", "1/4", "1/4D", "1/2", "1 bar"},
        DelayDivision::dottedEighth);
    b.number (P::delayTime, "delayTime", "Delay Time", centredRange (1.0f, 2000.0f, 350.0f), 375.0f,
              milliseconds);
    b.number (P::delayFeedback, "delayFeedback", "Delay Feedback", linearRange (0.0f, 0.95f, 0.0f), 0.35f,
              percent);
    b.number (P::delayTone, "delayTone", "Delay Tone", logRange (800.0f, 16000.0f), 4500.0f, frequency);
    b.toggle (P::delayPingPong, "delayPingPong", "Delay Ping-Pong", true);
    b.number (P::delayMix, "delayMix", "Delay Mix", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);
    b.number (P::reverbSize, "reverbSize", "Reverb Size", linearRange (0.0f, 1.0f, 0.0f), 0.55f, percent);
    b.number (P::reverbDamping, "reverbDamping", "Reverb Damping", linearRange (0.0f, 1.0f, 0.0f), 0.4f,
              percent);
    b.number (P::reverbMix, "reverbMix", "Reverb Mix", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);
    b.number (P::output, "output", "Output", linearRange (-24.0f, 6.0f, 0.1f), 0.0f, decibels);

    // Voice filter
    b.number (P::filterCutoff, "filterCutoff", "Filter Cutoff", logRange (20.0f, 20000.0f), 20000.0f,
              frequency);
    b.number (P::filterReso, "filterReso", "Filter Resonance", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);
    b.choice (P::filterSlope, "filterSlope", "Filter Slope", {"12 dB", "24 dB"}, FilterSlope::twentyFourDb);
    b.number (P::filterEnv, "filterEnv", "Filter Env Amount", linearRange (-1.0f, 1.0f, 0.0f), 0.0f,
              signedPercent);
    b.number (P::filterKey, "filterKey", "Filter Key Follow", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);
    b.number (P::filterLfo, "filterLfo", "LFO > Filter", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);
    b.number (P::filterWheel, "filterWheel", "Mod Wheel > Filter", linearRange (0.0f, 1.0f, 0.0f), 0.0f,
              percent);
    b.number (P::filterAttack, "filterAttack", "Filter Attack", logRange (0.001f, 10.0f), 0.001f, seconds);
    b.number (P::filterDecay, "filterDecay", "Filter Decay", logRange (0.005f, 10.0f), 0.4f, seconds);
    b.number (P::filterSustain, "filterSustain", "Filter Sustain", linearRange (0.0f, 1.0f, 0.0f), 0.3f,
              percent);
    b.number (P::filterRelease, "filterRelease", "Filter Release", logRange (0.005f, 10.0f), 0.3f, seconds);

    // On-screen performance controls
    b.number (P::modWheel, "modWheel", "Mod Wheel", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);
    b.number (P::pitchBend, "pitchBend", "Pitch Bend", linearRange (-1.0f, 1.0f, 0.0f), 0.0f, signedPercent);

    // An entry that no call filled still has an empty ID. Where assertions are compiled out the
    // loop body does nothing, so the variable may go unused.
    for ([[maybe_unused]] const auto& description : table)
        jassert (description.id.isNotEmpty());

    return table;
}
} // namespace

namespace ParameterSet
{
const std::array<ParameterDescription, numParameters>& all()
{
    // The first caller initialises the static while others wait. It lives until the program ends,
    // so the references that describe() and idOf() return stay valid.
    static const Table table = buildTable();
    return table;
}
} // namespace ParameterSet

namespace
{
// The value a ranged host parameter reports after being given this one: snapped, normalised,
// denormalised and snapped again.
float hostValue (ParamId id, float value)
{
    const auto& range = ParameterSet::describe (id).range;
    // Snapping also limits to the range, and jlimit keeps rounding in the conversion inside 0 to
    // 1. A transpose of 30 becomes 24, then position 1, then 24 again; a tune of 12.34 ends as
    // 12.3.
    const float normalised = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue (value)));
    return range.snapToLegalValue (range.convertFrom0to1 (normalised));
}
} // namespace

ParameterValues::ParameterValues()
{
    // A fresh parameter reports its default after one round trip.
    for (int i = 0; i < ParameterSet::numParameters; ++i)
    {
        // Most places inside the operator blocks have no enumerator of their own; the cast is
        // still valid because ParamId has int as its fixed underlying type.
        const auto id = static_cast<ParamId> (i);
        assign (id, hostValue (id, ParameterSet::describe (id).defaultValue));
    }
}

// Values beyond the range end up at the nearest end. On a skewed or logarithmic range each trip
// may shift the last bits, so the number of trips is part of the result.
void ParameterValues::set (ParamId id, float value)
{
    // The parameter stores one round trip of the value, and its reader applies another.
    assign (id, hostValue (id, hostValue (id, value)));
}
