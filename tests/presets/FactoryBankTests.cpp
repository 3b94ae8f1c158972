// The factory bank's shape and a sample of its cells, checked against the parameter set.

#include "plugin/ParameterLayout.h"
#include "presets/FactoryBank.h"
#include "tests/presets/PresetTestSupport.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
using F = OperatorField;

// Compares the built-in bank with hand-written expectations, then plays its presets. An id string
// becomes a ParamId here, entry() finds a preset by name, and the table test joins the two to read
// one value; an unknown id is reported as a failure and gives the count marker. Defaults come from
// a fresh ParameterValues. The sound test takes another path: it loads the installed files through
// the preset manager and renders them with one processor.
ParamId paramNamed (const juce::String& id)
{
    for (int i = 0; i < ParameterSet::numParameters; ++i)
        if (ParameterSet::idOf (static_cast<ParamId> (i)) == id)
            return static_cast<ParamId> (i);
    ADD_FAILURE() << "no parameter " << id;
    return ParamId::count;
}

// Asks a newly made value set, so the tests follow the parameter set's own defaults instead of
// repeating the numbers.
float defaultOf (ParamId id) { return ParameterValues().get (id); }

// The name must be one in the bank. The result refers into the bank's own vector and is not a
// copy, which works because getFactoryBank hands out the same vector on each call.
const FactoryPreset& entry (const juce::String& name)
{
    const auto& bank = getFactoryBank();
    const auto it = std::find_if (bank.begin(), bank.end(), [&] (const auto& p) { return p.name == name; });
    EXPECT_NE (it, bank.end()) << name;
    return *it;
}

TEST (FactoryBank, HoldsTheTwentySevenEntriesInBankOrder)
{
    // The position counts as well as the name: an entry inserted in the middle of the bank shifts
    // the later ones and fails the comparison.
    const char* expected[] = {
        "Keys/Tine Piano",       "Keys/Bright EP",       "Bass/Solid Bass",       "Bass/Slap Bass",
        "Bass/Wood Bass",        "Bells/Tubular Bells",  "Bells/Chrome Bells FM", "Bells/Glass Celeste",
        "Mallets/Marimba",       "Mallets/Vibes",        "Mallets/Kalimba",       "Brass/FM Brass",
        "Keys/Rock Organ FM",    "Keys/FM Clav",         "Pads/Digital Glass",    "Pads/Warm FM Pad",
        "Leads/FM Saw Lead",     "Leads/FM Flute",       "Arps/FM Pluck Arp",     "FX/Metal Hit",
        "Brass/Analog FM Brass", "Bass/Growl Bass",      "Leads/Saw FM Lead",     "Pads/Saw FM Pad",
        "Keys/Square FM Keys",   "Bass/Triangle Sub FM", "Arps/Saw FM Arp",
    };

    const auto& bank = getFactoryBank();
    // Stops the test on a different length, because the loop below uses one index for both lists.
    ASSERT_EQ (bank.size(), std::size (expected));
    std::set<juce::String> categories;
    for (size_t i = 0; i < bank.size(); ++i)
    {
        EXPECT_EQ (bank[i].name, expected[i]);
        // The text before the slash is the category, so "Keys/Tine Piano" gives "Keys". The set
        // drops repeats, which brings 27 names down to nine categories.
        categories.insert (bank[i].name.upToFirstOccurrenceOf ("/", false, false));
    }

    EXPECT_EQ (categories, (std::set<juce::String>{"Keys", "Bass", "Bells", "Mallets", "Brass", "Pads",
                                                   "Leads", "Arps", "FX"}));
    EXPECT_EQ (&getFactoryBank(), &bank) << "built once";
}

TEST (FactoryBank, EveryValueIsFiniteAndWhatNoEntryNamesKeepsItsDefault)
{
    for (const auto& preset : getFactoryBank())
    {
        SCOPED_TRACE (preset.name);
        for (int i = 0; i < ParameterSet::numParameters; ++i)
            EXPECT_TRUE (std::isfinite (preset.values.get (static_cast<ParamId> (i)))) << i;
        EXPECT_EQ (preset.values.get (ParamId::filterSlope), defaultOf (ParamId::filterSlope));
    }

    // Entry 1 names the algorithm, the operators and four others; the rest hold their defaults,
    // as stored for a fresh parameter.
    const auto& tine = getFactoryBank().front();
    const std::set<ParamId> named{ParamId::feedback, ParamId::chorus, ParamId::reverbMix, ParamId::spread};
    for (int i = 0; i < ParameterSet::numParameters; ++i)
    {
        const auto id = static_cast<ParamId> (i);
        // The operator parameters are taken to be one unbroken run from firstOperator up to, but
        // not including, brightness. A parameter added inside that run would be skipped by this
        // check.
        const bool isOperator = i >= (int) ParamId::firstOperator && i < (int) ParamId::brightness;
        if (id != ParamId::algorithm && ! isOperator && named.count (id) == 0)
        {
            EXPECT_EQ (tine.values.get (id), defaultOf (id)) << ParameterSet::idOf (id);
        }
    }
}

TEST (FactoryBank, CellsHoldTheValuesOfTheTable)
{
    struct Cell
    {
        const char* preset;
        const char* id;
        float value;
    };

    // These are the values as stored, before loading limits them to a range: the output of 7 in
    // Arps/Saw FM Arp becomes 6 once that preset is loaded. The algorithm is stored counting from
    // zero, so 4 here means algorithm number 5.
    const Cell cells[] = {
        {"Keys/Tine Piano", "algorithm", 4},
        {"Keys/Tine Piano", "op2Ratio", 14},
        {"Keys/Tine Piano", "op1Detune", 1},
        {"Keys/Tine Piano", "op1LevelScale", 0.1f},
        {"Keys/Tine Piano", "op4Sustain", 0.1f},
        {"Keys/Tine Piano", "op3Attack", 0.001f},
        {"Keys/Tine Piano", "op2RateScale", 0.5f},
        {"Keys/Tine Piano", "op4LevelScale", 0},
        {"Keys/Tine Piano", "spread", 0.4f},
        {"Bass/Slap Bass", "algorithm", 0},
        {"Bass/Solid Bass", "op3Ratio", 0},
        {"Bass/Solid Bass", "op1Velocity", 0.4f},
        {"Bells/Tubular Bells", "op4Fine", 0.26f},
        {"Bells/Tubular Bells", "op1Decay", 7},
        {"Mallets/Vibes", "op1Am", 1},
        {"Mallets/Vibes", "op2Am", 0},
        {"Mallets/Vibes", "op3Am", 1},
        {"Mallets/Vibes", "lfoAmp", 0.45f},
        {"Keys/Rock Organ FM", "algorithm", 7},
        {"Keys/Rock Organ FM", "op4Velocity", 0},
        {"Keys/Rock Organ FM", "op1Attack", 0.002f},
        {"Pads/Digital Glass", "delayDivision", 9},
        {"Pads/Digital Glass", "output", -15},
        {"Leads/FM Saw Lead", "legato", 1},
        {"Leads/FM Saw Lead", "glide", 50},
        {"Arps/FM Pluck Arp", "arpOctaves", 1},
        {"Brass/Analog FM Brass", "op1Wave", 4},
        {"Brass/Analog FM Brass", "op2Wave", 0},
        {"Brass/Analog FM Brass", "filterCutoff", 700},
        {"Keys/Square FM Keys", "op3Wave", 5},
        {"Bass/Triangle Sub FM", "op1Wave", 6},
        {"Pads/Saw FM Pad", "lfoDivision", 0},
        {"Pads/Saw FM Pad", "lfoSync", 1},
        {"Pads/Saw FM Pad", "op4Ratio", 2},
        {"Arps/Saw FM Arp", "output", 7},
        {"Arps/Saw FM Arp", "filterSustain", 0},
    };

    for (const auto& cell : cells)
    {
        // An exact comparison, which holds only while the bank stores the table's number as the
        // same float, without arithmetic on the way.
        EXPECT_EQ (entry (cell.preset).values.get (paramNamed (cell.id)), cell.value)
            << cell.preset << " " << cell.id;
    }
}

TEST (FactoryBank, OperatorSpecHasTheRecordDefaultsAndBothConstructions)
{
    // Declaring both constexpr also checks that the constructors work at compile time. The five
    // arguments are ratio, level, decay, sustain and release, in that order.
    constexpr OperatorSpec none;
    constexpr OperatorSpec given (3, 77, 1.5f, 0.25f, 0.8f);
    // The first five rows differ between the two specs. The other eight show that the short
    // construction leaves those fields at their defaults.
    const struct
    {
        F field;
        float none, given;
    } fields[] = {
        {F::ratio, 1, 3},
        {F::level, 0, 77},
        {F::decay, 2, 1.5f},
        {F::sustain, 0.6f, 0.25f},
        {F::release, 0.3f, 0.8f},
        {F::fine, 0, 0},
        {F::detune, 0, 0},
        {F::velocity, 0.4f, 0.4f},
        {F::attack, 0.001f, 0.001f},
        {F::rateScale, 0.2f, 0.2f},
        {F::levelScale, 0, 0},
        {F::wave, 0, 0},
        {F::am, 0, 0},
    };
    // Ties the table to the number of operator fields, so a new field needs a row here.
    ASSERT_EQ (std::size (fields), (size_t) ParameterSet::fieldsPerOperator);
    for (const auto& f : fields)
    {
        EXPECT_EQ (none.get (f.field), f.none) << (int) f.field;
        EXPECT_EQ (given.get (f.field), f.given) << (int) f.field;
    }

    // Each operator's fields go to that operator's parameters; values outside a range stay as written.
    const auto built = makeFactoryPreset (
        "Test/One", 5, {none, given.withAm (true).withWave (OperatorWave::triangle), none, none},
        {{ParamId::output, 7}});
    EXPECT_EQ (built.name, "Test/One");
    // The call passes algorithm number 5 and the value set holds index 4.
    EXPECT_EQ (built.values.get (ParamId::algorithm), 4.0f);
    // Operator indexes count from zero too, so 1 is the second spec in the list. Flags and wave
    // choices are held as floats: true is 1 and triangle is 6.
    EXPECT_EQ (built.values.get (1, F::am), 1.0f);
    EXPECT_EQ (built.values.get (1, F::wave), 6.0f);
    EXPECT_EQ (built.values.get (1, F::level), 77.0f);
    // The neighbours on both sides are checked as well, which would catch one operator's fields
    // written to another's parameters.
    EXPECT_EQ (built.values.get (0, F::level), 0.0f);
    EXPECT_EQ (built.values.get (2, F::am), 0.0f);
    EXPECT_EQ (built.values.get (ParamId::output), 7.0f);
}
// Empty because it only gives the shared fixture a suite name of its own.
class FactoryBankSound : public PresetTestSupport::FreshProcessor
{
};

// Every factory preset, loaded from its installed file into the processor and played as a held
// chord at full velocity, sounds, stays finite and stays below full scale, tail included.
TEST_F (FactoryBankSound, EveryPresetRendersFiniteAudibleAndBelowFullScale)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int heldBlocks = 70, tailBlocks = 40; // about 0.75 s held and 0.43 s of tail
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (const auto& preset : getFactoryBank())
    {
        SCOPED_TRACE (preset.name);
        ASSERT_TRUE (manager().loadPreset ("Factory/" + preset.name));
        // One processor plays the whole bank, so it is prepared again after each load and before
        // that preset's first block.
        processor->prepareToPlay (rate, blockSize);

        // Both results are gathered over the whole render and checked once. A preset gives 110
        // blocks of 512 samples on two channels, 112640 values, far too many for a check on each.
        bool finite = true;
        float peak = 0.0f;
        for (int block = 0; block < heldBlocks + tailBlocks; ++block)
        {
            juce::MidiBuffer midi;
            for (const int note : {48, 60, 64, 67})
            {
                // The chord starts on the first sample of block 0 and is released on the first
                // sample of block 70, which leaves blocks 70 to 109 for the tail.
                if (block == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
                if (block == heldBlocks)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            }
            processor->processBlock (buffer, midi);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto x = buffer.getSample (channel, i);
                    // Once false it stays false. It is needed beside the peak, because std::max
                    // (peak, NaN) returns peak and would hide the bad sample.
                    finite = finite && std::isfinite (x);
                    peak = std::max (peak, std::abs (x));
                }
        }
        EXPECT_TRUE (finite);
        // A peak of 0.1 is 20 dB below full scale, so a preset that is silent or nearly so fails
        // here.
        EXPECT_GT (peak, 0.1f);
        EXPECT_LT (peak, 1.0f);
    }
}
} // namespace
