/*
 * Checks the plugin's parameter set as a host meets it: order and IDs, defaults, range shapes, and
 * the conversion between values and text in both directions. Most checks go through a real
 * processor, using helpers that turn normalised positions into a parameter's own unit or a value
 * into its shown text. The text tests build on each other: fixed tables pin the formats and the
 * accepted spellings, then a sweep types each shown text back in and compares the result with the
 * value it came from. Text that cannot be read must leave the current value standing, so tests of
 * typed text first move the parameter to a known place where that fallback could hide a failure.
 */
#include "parameters/ValueText.h"
#include "plugin/OrvaneFMProcessor.h"
#include "plugin/ParameterLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// GoogleTest builds a new fixture for each test, so parameter values set in one test do not leak
// into the next.
class ParameterSet : public ::testing::Test
{
protected:
    OrvaneFMProcessor processor;

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Takes a position from 0 to 1, as a host would send it, and gives the value in the
    // parameter's own unit.
    float valueAt (const juce::String& id, float normalised)
    {
        return parameter (id).convertFrom0to1 (normalised);
    }

    // getText expects a normalised value, so the value passes through the range first. That step
    // also snaps it to a legal one, and the text shows the snapped value. The 64 is the longest
    // text allowed.
    juce::String textOf (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        return p.getText (p.convertTo0to1 (value), 64);
    }
};

TEST_F (ParameterSet, HasTheParametersInHostOrder)
{
    const auto& list = processor.getParameters();
    ASSERT_EQ (list.size(), 104);

    // The entries pin the edges of the groups, not each parameter. Operator 1 runs from index 4 to
    // 16 and operator 4 ends at 55, so a parameter inserted or removed in between shifts a later
    // entry and fails here.
    const std::pair<int, const char*> expected[] = {
        {0, "algorithm"},       {1, "feedback"},   {3, "tune"},        {4, "op1Wave"}, {16, "op1Am"},
        {17, "op2Wave"},        {55, "op4Am"},     {56, "brightness"}, {59, "tone"},   {60, "lfoWave"},
        {67, "voiceMode"},      {73, "arpOn"},     {79, "chorus"},     {90, "output"}, {91, "filterCutoff"},
        {101, "filterRelease"}, {102, "modWheel"}, {103, "pitchBend"},
    };

    for (const auto& [index, id] : expected)
    {
        // The processor's list holds plain parameter pointers without an ID, so the cast is needed
        // to reach it.
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (list[index]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), juce::String (id)) << "index " << index;
        EXPECT_EQ (withId->getVersionHint(), 1);
    }
}

TEST_F (ParameterSet, OperatorBlocksFollowTheNamingRule)
{
    const char* suffixes[] = {"Wave",  "Ratio",   "Fine",    "Detune",    "Level",      "Velocity", "Attack",
                              "Decay", "Sustain", "Release", "RateScale", "LevelScale", "Am"};
    const auto& list = processor.getParameters();

    for (int n = 1; n <= 4; ++n)
        for (int r = 0; r < 13; ++r)
        {
            // The four globals come first, then 13 parameters for each operator. For n = 3 and r =
            // 10 the index is 4 + 26 + 10 = 40, which must be op3RateScale.
            const auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (list[4 + 13 * (n - 1) + r]);
            EXPECT_EQ (p->getParameterID(), "op" + juce::String (n) + suffixes[r]);
        }

    // The names shown to the user are written separately from the IDs, so they are checked on
    // their own.
    EXPECT_EQ (parameter ("op3LevelScale").getName (64), "Op 3 Level Scaling");
    EXPECT_EQ (parameter ("op4Am").getName (64), "Op 4 AM");
    EXPECT_EQ (parameter ("lfoPitch").getName (64), "LFO > Pitch");
}

TEST_F (ParameterSet, DefaultsAreReadInTheirOwnUnits)
{
    // Raw values are in the parameter's own unit, and for choices that is the index counted from
    // 0: algorithm 4 is the one shown as "5", and delayDivision 6 is "1/8D".
    const std::pair<const char*, float> expected[] = {
        {"algorithm", 4.0f},   {"op1Level", 99.0f},     {"op2Level", 72.0f},   {"op3Level", 0.0f},
        {"op2Decay", 1.2f},    {"op2Sustain", 0.3f},    {"op1Velocity", 0.4f}, {"op1Attack", 0.001f},
        {"tone", 20000.0f},    {"lfoWave", 1.0f},       {"lfoRate", 5.5f},     {"arpRate", 3.0f},
        {"delaySync", 1.0f},   {"delayDivision", 6.0f}, {"delayTime", 375.0f}, {"filterSlope", 1.0f},
        {"filterDecay", 0.4f}, {"spread", 0.3f},        {"bendRange", 2.0f},   {"wheelVibrato", 0.5f},
    };

    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (id)->load(), value) << id;
}

TEST_F (ParameterSet, LogarithmicAndSkewedRangesPutTheirCentreValuesMidway)
{
    // On a logarithmic range the middle position is the geometric mean of the ends. Ends of 20 and
    // 20000, for instance, give the square root of 400000, about 632.456. A linear range would put
    // the middle near 10010.
    EXPECT_NEAR (valueAt ("op1Attack", 0.5f), 0.1f, 1e-6f);
    EXPECT_NEAR (valueAt ("filterCutoff", 0.5f), 632.456f, 0.01f);
    EXPECT_NEAR (valueAt ("tone", 0.5f), 3162.28f, 0.05f);
    EXPECT_NEAR (valueAt ("glide", 0.5f), 200.0f, 0.01f);
    EXPECT_NEAR (valueAt ("delayTime", 0.5f), 350.0f, 0.01f);
    EXPECT_NEAR (valueAt ("lfoDelay", 0.5f), 1.0f, 1e-4f);
    EXPECT_NEAR (valueAt ("lfoPitch", 0.5f), 0.3f, 1e-5f);

    for (const auto* id : {"op1Attack", "op1Decay", "op1Release", "tone", "lfoRate", "delayTone",
                           "filterCutoff", "filterAttack", "filterDecay", "filterRelease"})
    {
        const auto range = parameter (id).getNormalisableRange();
        // Both ends are compared exactly, because a logarithm followed by an exponential can miss
        // the end by a rounding error, and the value would then lie slightly outside or short of
        // the range.
        EXPECT_EQ (valueAt (id, 0.0f), range.start) << id;
        EXPECT_EQ (valueAt (id, 1.0f), range.end) << id;
        // Half of the start lies below the range only because a logarithmic range starts above
        // zero.
        EXPECT_EQ (range.snapToLegalValue (range.start * 0.5f), range.start) << id;
        EXPECT_EQ (range.snapToLegalValue (range.end * 2.0f), range.end) << id;
        EXPECT_FLOAT_EQ (range.convertTo0to1 (range.end), 1.0f) << id;
    }
}

TEST_F (ParameterSet, ValueTextsMatchTheFormats)
{
    // Several rows sit on a boundary. The unit is chosen before rounding: 0.9996 s is below one
    // second, so it is written in milliseconds and rounds up to "1000 ms" instead of "1.00 s".
    // Delay time is held in milliseconds and attack in seconds, yet both give that text. Glide
    // turns from "Off" to "1 ms" between 0.4 and 0.6, and brightness is a fraction of 12 dB, so
    // -0.5 reads "-6.0 dB".
    const std::tuple<const char*, float, const char*> cases[] = {
        {"op1Ratio", 0.0f, "x0.5"},        {"op1Ratio", 16.0f, "x16"},       {"op1Fine", 0.0f, "+0%"},
        {"op1Fine", 0.5f, "+50%"},         {"op1Detune", 0.0f, "0"},         {"op1Detune", 3.0f, "+3"},
        {"op1Detune", -7.0f, "-7"},        {"op1Level", 99.0f, "99"},        {"glide", 0.4f, "Off"},
        {"glide", 0.6f, "1 ms"},           {"glide", 200.0f, "200 ms"},      {"tone", 20000.0f, "20 kHz"},
        {"tone", 1000.0f, "1 kHz"},        {"tone", 4500.0f, "4.5 kHz"},     {"tone", 1250.0f, "1.25 kHz"},
        {"tone", 500.0f, "500 Hz"},        {"delayTime", 999.6f, "1000 ms"}, {"delayTime", 2000.0f, "2.00 s"},
        {"op1Attack", 0.9996f, "1000 ms"}, {"op1Attack", 2.0f, "2.00 s"},    {"op1Attack", 0.001f, "1 ms"},
        {"lfoRate", 0.999f, "1.00 Hz"},    {"lfoRate", 0.05f, "0.05 Hz"},    {"lfoRate", 30.0f, "30.0 Hz"},
        {"brightness", 0.004f, "0.0 dB"},  {"brightness", 1.0f, "+12.0 dB"}, {"brightness", -0.5f, "-6.0 dB"},
        {"tune", 0.0f, "0.0 ct"},          {"tune", 12.5f, "+12.5 ct"},      {"tune", -3.2f, "-3.2 ct"},
        {"filterEnv", -1.0f, "-100%"},     {"filterEnv", 0.5f, "+50%"},      {"pitchBend", 0.004f, "0%"},
        {"transpose", 7.0f, "+7 st"},      {"transpose", -12.0f, "-12 st"},  {"transpose", 0.0f, "0 st"},
        {"bendRange", 2.0f, "2 st"},       {"lfoPitch", 0.3f, "30 ct"},      {"output", 6.0f, "+6.0 dB"},
        {"output", -24.0f, "-24.0 dB"},    {"output", 0.0f, "0.0 dB"},       {"spread", 0.55f, "55%"},
    };

    for (const auto& [id, value, text] : cases)
        EXPECT_EQ (textOf (id, value), juce::String (text)) << id << " at " << value;
}

TEST (ValueTextFormats, TiesGoToTheEvenNeighbourAndSignsFollowTheThresholds)
{
    // 12.5 goes down to 12 and 13.5 up to 14, the even neighbour in both cases. Rounding halves up
    // would give 13 for the first.
    EXPECT_EQ (ValueText::percent (0.125f), "12%");
    EXPECT_EQ (ValueText::percent (0.135f), "14%");
    EXPECT_EQ (ValueText::percent (1.0f), "100%");
    EXPECT_EQ (ValueText::signedPercent (-0.25f), "-25%");
    EXPECT_EQ (ValueText::signedPercent (0.0f), "0%");
    // The plus needs more than 0.05: the rounded text alone does not decide it.
    EXPECT_EQ (ValueText::cents (0.05f), "0.1 ct");
    // 0.004 of 12 dB is 0.048 dB. That is under the 0.05 threshold, so the text has no plus sign.
    EXPECT_EQ (ValueText::tilt (0.004f), "0.0 dB");
}

TEST_F (ParameterSet, ChoicesAndSwitchesShowTheirTextsAndIndices)
{
    // The label counts from 1 while the stored index counts from 0, so the default index 4 shows
    // as "5".
    EXPECT_EQ (parameter ("algorithm").getCurrentValueAsText(), "5");
    EXPECT_EQ (parameter ("lfoDivision").getCurrentValueAsText(), "1/4");
    EXPECT_EQ (parameter ("delayDivision").getCurrentValueAsText(), "1/8D");
    EXPECT_EQ (parameter ("chorus").getCurrentValueAsText(), "Off");
    EXPECT_EQ (parameter ("filterSlope").getCurrentValueAsText(), "24 dB");
    // The cast is to a reference, so an ID that is not a choice parameter throws and fails the
    // test instead of giving an empty list.
    const auto choicesOf = [this] (const char* id)
    { return dynamic_cast<juce::AudioParameterChoice&> (parameter (id)).choices; };
    // The lists are compared whole because both size and order carry meaning. A choice's
    // normalised value is its index divided by the size less one: with 7 waves, index 3 sits at
    // 0.5. Even an entry added at the end would move the positions of the others.
    for (const auto* id : {"op1Wave", "op2Wave", "op3Wave", "op4Wave"})
        EXPECT_EQ (choicesOf (id), (juce::StringArray{"Sine", "Half Sine", "Abs Sine", "Quarter Sine", "Saw",
                                                      "Square", "Triangle"}));
    EXPECT_EQ (choicesOf ("lfoDivision"), (juce::StringArray{"2 bars", "1 bar", "1/2", "1/4", "1/8", "1/16",
                                                             "1/4T", "1/8T", "1/16T", "1/4D", "1/8D"}));
    EXPECT_EQ (choicesOf ("delayDivision"),
               (juce::StringArray{"1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4T", "1/4",
                                  "1/4D", "1/2", "1 bar"}));
}

// getValueForText is what the host's text entry (VST3 getParamValueByString) and the editor's
// value boxes reach.
TEST_F (ParameterSet, TypedTextsReadTheirUnitsAndBareNumbersTheParametersOwnUnit)
{
    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };
    // The same unit can scale differently by parameter: "1 st" is 1 for lfoPitch, which is held in
    // semitones, while "0.2 st" is 20 for tune, which is held in cents. A bare number is taken in
    // the parameter's own unit, so "20" for delayTime is 20 ms. Choices match their label, with
    // case and missing spaces ignored, so algorithm "3" gives index 2 and "1bar" finds "1 bar".
    // Switches take words as well as 0 and 1.
    const Case cases[] = {
        {"op1Attack", "500 ms", 0.5f},
        {"op1Attack", "500ms", 0.5f},
        {"op1Attack", "0.5 s", 0.5f},
        {"op1Attack", "0.5", 0.5f},
        {"op1Attack", "2 S", 2.0f},
        {"op1Attack", " 1000 MS ", 1.0f},
        {"op2Release", "224ms", 0.224f},
        {"lfoDelay", "1.50 s", 1.5f},
        {"filterCutoff", "1 kHz", 1000.0f},
        {"filterCutoff", "4.5kHz", 4500.0f},
        {"filterCutoff", "440 hz", 440.0f},
        {"filterCutoff", "632", 632.0f},
        {"tone", "20 KHZ", 20000.0f},
        {"lfoRate", "0.05 Hz", 0.05f},
        {"lfoRate", "5.5Hz", 5.5f},
        {"op1Velocity", "50%", 0.5f},
        {"op1Velocity", "50 %", 0.5f},
        {"op1Velocity", "0.5", 0.5f},
        {"filterEnv", "-25%", -0.25f},
        {"pitchBend", "+50 %", 0.5f},
        {"op3Fine", "+41%", 0.41f},
        {"transpose", "+7 st", 7.0f},
        {"transpose", "-12st", -12.0f},
        {"bendRange", "7", 7.0f},
        {"tune", "+12.5 ct", 12.5f},
        {"tune", "0.2 st", 20.0f},
        {"lfoPitch", "30 ct", 0.3f},
        {"lfoPitch", "1 st", 1.0f},
        {"lfoPitch", "0.3", 0.3f},
        {"brightness", "+6.0 dB", 0.5f},
        {"brightness", "-12dB", -1.0f},
        {"brightness", "0.25", 0.25f},
        {"output", "-6 dB", -6.0f},
        {"output", "+3.5DB", 3.5f},
        {"delayTime", "375 ms", 375.0f},
        {"delayTime", "1.5 s", 1500.0f},
        {"delayTime", "20", 20.0f},
        {"glide", "Off", 0.0f},
        {"glide", "OFF", 0.0f},
        {"glide", "200 ms", 200.0f},
        {"op1Ratio", "x0.5", 0.0f},
        {"op1Ratio", "x16", 16.0f},
        {"op1Ratio", "X 3", 3.0f},
        {"op1Ratio", "2x", 2.0f},
        {"op1Ratio", "0", 0.0f},
        {"op1Detune", "+3", 3.0f},
        {"op1Detune", "-7", -7.0f},
        {"op1Level", "91", 91.0f},
        {"lfoDivision", "1/8T", 7.0f},
        {"lfoDivision", "1/8t", 7.0f},
        {"lfoDivision", "2 Bars", 0.0f},
        {"delayDivision", "1bar", 11.0f},
        {"filterSlope", "12dB", 0.0f},
        {"op1Wave", "half sine", 1.0f},
        {"voiceMode", "MONO", 1.0f},
        {"algorithm", "3", 2.0f},
        {"arpMode", "as played", 4.0f},
        {"delaySync", "Off", 0.0f},
        {"delaySync", "0", 0.0f},
        {"legato", "on", 1.0f},
        {"legato", "1", 1.0f},
        {"arpHold", "TRUE", 1.0f},
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        // getValueForText answers with a normalised value, so it is converted back before the
        // comparison with the table.
        const auto value = p.convertFrom0to1 (p.getValueForText (c.text));
        // The tolerance is 0.0001 up to a value of 1 and grows with the value above that, so 20000
        // Hz may be off by 2 Hz. A fixed tolerance would be too strict there, because the value
        // has passed through a logarithm in single precision.
        EXPECT_NEAR (value, c.value, 1e-4f * std::max (1.0f, std::abs (c.value)))
            << c.id << " \"" << c.text << "\"";
    }
}

TEST_F (ParameterSet, ATextThatIsNotAValueGivesTheCurrentValue)
{
    struct Case
    {
        const char* id;
        float value; // set first, away from the default and the range start
        const char* text;
    };
    // The rows cover text with no number, malformed numbers, units of another kind, and labels
    // that do not exist. Part of a label is not enough, so "Quarter" does not find "Quarter Sine".
    // A percent sign is refused by op1Level, although op1Velocity accepts it, because the level is
    // shown as a bare number.
    const Case cases[] = {
        {"op1Attack", 0.3f, "abc"},      {"op1Attack", 0.3f, ""},        {"op1Attack", 0.3f, "500 Hz"},
        {"op1Attack", 0.3f, "ms"},       {"op1Attack", 0.3f, "1.2.3 s"}, {"op1Attack", 0.3f, "--3"},
        {"filterCutoff", 800.0f, "5 s"}, {"filterCutoff", 800.0f, "k"},  {"op1Velocity", 0.7f, "50 %%"},
        {"op1Velocity", 0.7f, "% 50"},   {"output", -3.0f, "dB"},        {"output", -3.0f, "loud"},
        {"op1Ratio", 4.0f, "x"},         {"op1Ratio", 4.0f, "x2x"},      {"op1Level", 50.0f, "50 %"},
        {"glide", 300.0f, "on"},         {"lfoRate", 2.0f, "Sine"},      {"lfoDivision", 5.0f, "1/3"},
        {"op1Wave", 2.0f, "Quarter"},    {"algorithm", 6.0f, "9"},       {"legato", 1.0f, "maybe"},
        {"delaySync", 0.0f, "x"},
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        p.setValueNotifyingHost (p.convertTo0to1 (c.value));
        // The normalised value is read back after the set, not computed from the table. The
        // fallback must return exactly this number, so no tolerance is needed.
        const auto before = p.getValue();
        EXPECT_EQ (p.getValueForText (c.text), before) << c.id << " \"" << c.text << "\"";
    }
}

// Every parameter's value text, typed back, gives the value it shows (to the text's last digit).
TEST_F (ParameterSet, EveryValueTextReadsBackToItsValue)
{
    // One unit of the text's last digit, in the parameter's own unit ("1.25 kHz": 10 Hz).
    const auto lastDigitStep = [] (ValueText::Format format, const juce::String& text)
    {
        // For "1.25 kHz" the last digit is at index 3 and the walk back stops at 0, so the number
        // is "1.25" with 2 decimals. Its last digit is then worth "0.01".
        const int last = text.lastIndexOfAnyOf ("0123456789");
        int first = last;
        // The walk stops at the first character that is neither a digit nor a point, so a sign or
        // a leading "x" stays outside the number.
        while (first > 0 && juce::String ("0123456789.").containsChar (text[first - 1]))
            --first;
        const auto number = text.substring (first, last + 1);
        const int decimals = number.containsChar ('.') ? number.length() - 1 - number.indexOfChar ('.') : 0;
        const auto one =
            decimals > 0 ? "0." + juce::String::repeatedString ("0", decimals - 1) + "1" : juce::String ("1");
        // The unit text is put back around the step, so "0.01 kHz" parses to 10 Hz in the
        // parameter's own unit. Signs are removed because the step must be positive even for a
        // negative value. If the parse fails the step is 0, which the check on the tolerance below
        // reports.
        return ValueText::parse (format, text.substring (0, first).removeCharacters ("+-") + one +
                                             text.substring (last + 1))
            .value_or (0.0f);
    };

    // The leading colons pick the global ParameterSet that describes the parameters. Without them
    // the name would mean this test's fixture class.
    for (const auto& d : ::ParameterSet::all())
    {
        auto& p = parameter (d.id);
        // Discrete parameters are tried at each step. Continuous ones get 17 evenly spaced
        // positions, sixteenths of the travel, which include both ends and the middle.
        const int positions = p.isDiscrete() ? p.getNumSteps() : 17;
        for (int k = 0; k < positions; ++k)
        {
            p.setValueNotifyingHost ((float) k / (float) (positions - 1));
            const auto shown = p.getCurrentValueAsText();
            // The value is read back after the set, so any snapping by the range is already part
            // of the expected result.
            const auto value = p.convertFrom0to1 (p.getValue());

            // The parameter is moved to a different position before the text is typed. Unreadable
            // text returns the current value, so without this move a failed parse would look like
            // a perfect round trip.
            p.setValueNotifyingHost (k == 0 ? 1.0f : 0.0f);
            p.setValueNotifyingHost (p.getValueForText (shown));
            const auto typed = p.convertFrom0to1 (p.getValue());

            // Discrete texts, and parameters that have no value format, must come back exactly.
            // There is no rounding to allow for.
            if (p.isDiscrete() || d.valueText == nullptr)
            {
                EXPECT_EQ (typed, value) << d.id << " \"" << shown << "\"";
                continue;
            }
            // Rounding to the last digit moves a value by at most half a step, so "1.25 kHz" may
            // stand for a value up to 5 Hz away. "Off" holds no digit to measure, so it gets a
            // fixed 0.5, the size of the stretch of glide values that show it.
            const auto tolerance = shown == "Off" ? 0.5f : 0.5f * lastDigitStep (d.valueText, shown);
            EXPECT_GT (tolerance, 0.0f) << d.id << " \"" << shown << "\"";
            // The small extra term covers single-precision error in the conversions, which matters
            // when a value lies almost on a rounding boundary.
            EXPECT_NEAR (typed, value, tolerance + 1e-5f * std::max (1.0f, std::abs (value)))
                << d.id << " \"" << shown << "\"";
        }
    }
}
} // namespace
