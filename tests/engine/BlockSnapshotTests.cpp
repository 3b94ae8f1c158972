// The conversion of a block's parameter values into the engine's and the chain's settings,
// checked from parameter values in their own units, the way the processor calls it.

#include "arp/Arpeggiator.h"
#include "effects/StereoDelay.h"
#include "engine/Lfo.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace EngineTest;

// Holds the checks that turn choice texts, ratios, levels and times into expected engine numbers.
// Most tests start here: a default set of values is overlaid with the listed pairs in order, so a
// parameter listed twice keeps its last value, and the whole set is converted in one go. The tests
// then read fields of the result and compare them with values worked out by hand or from the
// choice texts through beatsOfText. The last two tests skip the conversion and look at the
// parameter descriptions and the value store themselves.
BlockSnapshot snapshotOf (std::initializer_list<std::pair<ParamId, float>> settings,
                          double sampleRate = 48000.0)
{
    ParameterValues values;
    for (const auto& [id, value] : settings)
        values.set (id, value);
    return makeBlockSnapshot (values, sampleRate);
}

// The result refers into the snapshot passed in. Called on a temporary, it is valid only until the
// end of that expression, so the tests read a field from it at once instead of keeping the
// reference.
const OperatorParams& firstOperator (const BlockSnapshot& s) { return s.engine.voice.operators[0]; }

// A musical length as the choice lists write it ("1/8T", "2 bars", "1/4D"), in beats.
double beatsOfText (const juce::String& text)
{
    // getIntValue reads the leading number, so "2 bars" gives 4.0 * 2 = 8 beats, with a bar taken
    // as four beats.
    if (text.endsWith ("bars"))
        return 4.0 * text.getIntValue();
    // The singular does not end in "bars", so it needs its own case before the text is treated as
    // a fraction.
    if (text == "1 bar")
        return 4.0;
    // The part after the slash still carries its suffix, but getIntValue stops at the first
    // non-digit: "1/8T" gives 8, and 4.0 / 8 = 0.5 beats. The numerator is not read, so fractions
    // must start with 1. A text without a slash yields 0 here and an infinite length, which
    // matches no real division.
    const double straight = 4.0 / text.fromFirstOccurrenceOf ("/", false, false).getIntValue();
    // Three triplets fill the time of two straight notes: "1/8T" is 0.5 * 2 / 3, a third of a
    // beat.
    if (text.endsWithChar ('T'))
        return straight * 2.0 / 3.0;
    // A dot adds half the length again, so "1/4D" is 1.0 * 1.5 = 1.5 beats.
    if (text.endsWithChar ('D'))
        return straight * 1.5;
    return straight;
}

TEST (BlockSnapshot, DefaultValuesGiveTheEngineAndChainDefaults)
{
    const auto s = snapshotOf ({});
    EXPECT_EQ (s.engine.voice.algorithm, 4);
    EXPECT_EQ (firstOperator (s).wave, OperatorWave::sine);
    EXPECT_EQ (firstOperator (s).levelGain, 1.0f);
    EXPECT_FALSE (s.engine.voice.filterActive);
    EXPECT_TRUE (s.engine.voice.filterSteep);
    EXPECT_EQ (s.engine.lfo.wave, LfoWave::triangle);
    EXPECT_EQ (s.engine.lfo.division, LfoDivision::quarter);
    EXPECT_EQ (s.engine.arp.rate, ArpRate::sixteenth);
    EXPECT_EQ (s.engine.arp.octaves, 1);
    EXPECT_EQ (s.engine.voiceMode, VoiceMode::poly);
    EXPECT_EQ (s.engine.brightnessGain, 1.0f);
    EXPECT_EQ (s.chain.chorus, ChorusMode::off);
    EXPECT_TRUE (s.chain.delay.sync);
    EXPECT_EQ (s.chain.delay.division, DelayDivision::dottedEighth);
    // Equal to the dotted eighth above at 120 beats per minute: 0.75 beats of 500 ms.
    EXPECT_FLOAT_EQ (s.chain.delay.timeMs, 375.0f);
}

TEST (BlockSnapshot, OperatorLevelRatioDetuneAndWave)
{
    using F = OperatorField;
    const auto op = [] (F field) { return ParameterSet::operatorParam (0, field); };

    // Level: 99 is unity, each step an eighth of an octave, 0 is silent.
    const struct
    {
        float level;
        // Above zero the gain is 2^((level - 99) / 8), so 91 gives 2^-1 = 0.5. Level 0 breaks the
        // curve on purpose: the formula would leave about 0.00019, and the 1e-7 tolerance is tight
        // enough to reject that in place of true silence.
        double gain;
    } levels[] = {{99.0f, 1.0}, {91.0f, 0.5}, {83.0f, 0.25}, {1.0f, std::exp2 (-98.0 / 8.0)}, {0.0f, 0.0}};
    for (const auto& c : levels)
        EXPECT_NEAR (firstOperator (snapshotOf ({{op (F::level), c.level}})).levelGain, c.gain, 1e-7)
            << c.level;

    // Ratio 0 is one half; Fine adds a fraction of the ratio.
    const struct
    {
        // The multiple is base * (1 + fine), with a base of 0.5 for ratio 0. The row 3 with 0.5
        // tells this from plain addition: 3 * 1.5 = 4.5, not 3.5. The row 1 with 0.41 could not,
        // since both ways give 1.41.
        float ratio, fine, multiple;
    } ratios[] = {{0.0f, 0.0f, 0.5f},
                  {0.0f, 0.5f, 0.75f},
                  {1.0f, 0.41f, 1.41f},
                  {3.0f, 0.5f, 4.5f},
                  {16.0f, 0.0f, 16.0f}};
    for (const auto& c : ratios)
        EXPECT_FLOAT_EQ (
            firstOperator (snapshotOf ({{op (F::ratio), c.ratio}, {op (F::fine), c.fine}})).ratio, c.multiple)
            << c.ratio << " + " << c.fine;

    // Detune: 1.5 cents a step, both ways.
    EXPECT_FLOAT_EQ (firstOperator (snapshotOf ({{op (F::detune), 7.0f}})).detuneCents, 10.5f);
    EXPECT_FLOAT_EQ (firstOperator (snapshotOf ({{op (F::detune), -2.0f}})).detuneCents, -3.0f);

    const auto waves = ParameterSet::describe (op (F::wave)).choices;
    // An assertion that ends the test, because the loop below indexes the texts and a wrong count
    // would make its results meaningless.
    ASSERT_EQ (waves.size(), choiceCount<OperatorWave>());
    for (int i = 0; i < waves.size(); ++i)
        EXPECT_EQ (indexOf (firstOperator (snapshotOf ({{op (F::wave), (float) i}})).wave), i) << waves[i];
    // The loop only proves that an index survives the conversion. Pinning names to enum values
    // catches texts listed in another order than the enum.
    EXPECT_EQ (waves[indexOf (OperatorWave::saw)], "Saw");
    EXPECT_EQ (waves[indexOf (OperatorWave::triangle)], "Triangle");

    // Every field lands on its own operator.
    const auto fourth = snapshotOf ({{ParameterSet::operatorParam (3, F::am), 1.0f},
                                     {ParameterSet::operatorParam (3, F::decay), 5.0f},
                                     {ParameterSet::operatorParam (3, F::rateScale), 0.7f}});
    EXPECT_TRUE (fourth.engine.voice.operators[3].amOn);
    // The neighbouring operator must stay at its default, which shows the value was not written to
    // a wrong or shared slot.
    EXPECT_FALSE (fourth.engine.voice.operators[2].amOn);
    EXPECT_NEAR (fourth.engine.voice.operators[3].decay, 5.0f, 1e-4f);
    EXPECT_FLOAT_EQ (fourth.engine.voice.operators[3].rateScaling, 0.7f);
}

TEST (BlockSnapshot, GlideCoversAllButOneTwentiethOfTheWayInTheGlideTime)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const float ms : {1.0f, 50.0f, 200.0f, 2000.0f})
        {
            // The rate matters because the coefficient applies per sample. For 50 ms at 48000 Hz
            // there are 2400 samples, so it is about e^(-3/2400) = 0.99875.
            const auto voice = snapshotOf ({{P::glide, ms}}, rate).engine.voice;
            EXPECT_NEAR (voice.glideSeconds, ms / 1000.0f, 1e-6f);
            // After the glide time, e^-3 (5 %) of the distance is left.
            const double left = std::pow ((double) voice.glideCoefficient, rate * voice.glideSeconds);
            // The tolerance leaves room for float rounding in the coefficient, which the power
            // magnifies: 2000 ms at 96000 Hz raises it to 192000, and an error of 3e-8 grows to
            // roughly 3e-4 here.
            EXPECT_NEAR (left, std::exp (-3.0), 1e-3) << rate << " " << ms;
        }
    // No glide is a separate case, since there is no sample count to spread the decay over. A
    // coefficient of exactly 0 leaves nothing of the distance after one step.
    EXPECT_EQ (snapshotOf ({{P::glide, 0.0f}}).engine.voice.glideCoefficient, 0.0f);
}

TEST (BlockSnapshot, TuneBrightnessAndFilterAmounts)
{
    const auto s = snapshotOf ({{P::transpose, -12.0f},
                                {P::tune, 25.0f},
                                {P::brightness, 0.5f},
                                {P::filterCutoff, 1000.0f},
                                {P::filterEnv, -0.5f},
                                {P::filterLfo, 0.25f},
                                {P::filterKey, 0.75f},
                                {P::filterReso, 0.6f},
                                {P::filterSlope, (float) indexOf (FilterSlope::twelveDb)}});
    const auto& voice = s.engine.voice;
    // Transpose counts semitones and tune counts cents: -12 + 25 / 100 = -11.75.
    EXPECT_NEAR (voice.tuneSemitones, -11.75f, 1e-5f);
    EXPECT_NEAR (s.engine.brightnessGain, 2.0f, 1e-5f); // +1 of brightness is 2 octaves
    // The base-2 logarithm puts the cutoff in octaves, the same unit as the envelope and LFO
    // amounts below.
    EXPECT_NEAR (voice.cutoffLog2, std::log2 (1000.0f), 1e-4f);
    EXPECT_FLOAT_EQ (voice.filterEnvOctaves, -4.0f); // full amount: 8 octaves
    EXPECT_FLOAT_EQ (voice.filterLfoOctaves, 1.0f);  // full amount: 4 octaves
    EXPECT_FLOAT_EQ (voice.keyFollow, 0.75f);
    EXPECT_FLOAT_EQ (voice.resonance, 0.6f);
    // Steep is the default, so only the 12 dB choice proves that the slope parameter is read.
    EXPECT_FALSE (voice.filterSteep);
    EXPECT_TRUE (voice.filterActive);
    EXPECT_TRUE (snapshotOf ({{P::filterSlope, (float) indexOf (FilterSlope::twentyFourDb)}})
                     .engine.voice.filterSteep);
}

TEST (BlockSnapshot, LfoDivisionsAreTheLengthsTheirTextsName)
{
    const auto& texts = ParameterSet::describe (P::lfoDivision).choices;
    ASSERT_EQ (texts.size(), choiceCount<LfoDivision>());
    for (int i = 0; i < texts.size(); ++i)
    {
        const auto s = snapshotOf ({{P::lfoDivision, (float) i}, {P::lfoSync, 1.0f}});
        EXPECT_TRUE (s.engine.lfo.sync);
        // The displayed text is the reference here, so moving a text or an enum value without the
        // other fails, as does a wrong length for a division.
        EXPECT_DOUBLE_EQ (Lfo::divisionBeatsFor (s.engine.lfo.division), beatsOfText (texts[i])) << texts[i];
    }
}

TEST (BlockSnapshot, LfoWaveRateAndDelay)
{
    const auto& texts = ParameterSet::describe (P::lfoWave).choices;
    ASSERT_EQ (texts.size(), choiceCount<LfoWave>());
    EXPECT_EQ (texts[indexOf (LfoWave::random)], "Random");
    EXPECT_EQ (texts[indexOf (LfoWave::sawDown)], "Saw Down");
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ (indexOf (snapshotOf ({{P::lfoWave, (float) i}}).engine.lfo.wave), i);

    const auto s = snapshotOf ({{P::lfoRate, 12.0f}, {P::lfoDelay, 0.7f}});
    EXPECT_NEAR (s.engine.lfo.rateHz, 12.0, 1e-4);
    EXPECT_NEAR (s.engine.lfoDelaySeconds, 0.7f, 1e-5f);
}

TEST (BlockSnapshot, ArpeggiatorSettings)
{
    const auto& rates = ParameterSet::describe (P::arpRate).choices;
    ASSERT_EQ (rates.size(), choiceCount<ArpRate>());
    for (int i = 0; i < rates.size(); ++i)
        EXPECT_DOUBLE_EQ (Arpeggiator::stepBeatsFor (snapshotOf ({{P::arpRate, (float) i}}).engine.arp.rate),
                          beatsOfText (rates[i]))
            << rates[i];

    const auto& modes = ParameterSet::describe (P::arpMode).choices;
    ASSERT_EQ (modes.size(), choiceCount<ArpMode>());
    EXPECT_EQ (modes[indexOf (ArpMode::upDown)], "Up/Down");
    EXPECT_EQ (modes[indexOf (ArpMode::asPlayed)], "As Played");

    const auto s = snapshotOf ({{P::arpOn, 1.0f},
                                {P::arpHold, 1.0f},
                                {P::arpOctaves, 3.0f},
                                {P::arpMode, (float) indexOf (ArpMode::random)},
                                {P::arpGate, 0.25f}});
    EXPECT_TRUE (s.engine.arpOn);
    EXPECT_TRUE (s.engine.arp.hold);
    EXPECT_EQ (s.engine.arp.octaves, 4); // the choice "4" is index 3
    EXPECT_EQ (s.engine.arp.mode, ArpMode::random);
    EXPECT_FLOAT_EQ (s.engine.arp.gate, 0.25f);
}

TEST (BlockSnapshot, PerformanceAmountsAndVoiceMode)
{
    // The numeric amounts all differ from one another, so two fields swapped in the conversion
    // would show up.
    const auto s = snapshotOf ({{P::bendRange, 7.0f},
                                {P::lfoPitch, 1.0f},
                                {P::wheelVibrato, 0.2f},
                                {P::lfoAmp, 0.3f},
                                {P::wheelBright, 0.4f},
                                {P::filterWheel, 0.6f},
                                {P::modWheel, 0.7f},
                                {P::pitchBend, -0.5f},
                                {P::voiceMode, (float) indexOf (VoiceMode::mono)},
                                {P::legato, 1.0f}});
    const auto& a = s.engine.amounts;
    EXPECT_EQ (a.bendRange, 7.0f);
    EXPECT_NEAR (a.lfoPitch, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ (a.wheelVibrato, 0.2f);
    EXPECT_FLOAT_EQ (a.lfoAmp, 0.3f);
    EXPECT_FLOAT_EQ (a.wheelBright, 0.4f);
    EXPECT_FLOAT_EQ (a.filterWheel, 0.6f);
    EXPECT_FLOAT_EQ (a.modWheel, 0.7f);
    EXPECT_FLOAT_EQ (a.pitchBend, -0.5f);
    EXPECT_EQ (s.engine.voiceMode, VoiceMode::mono);
    EXPECT_TRUE (s.engine.legato);
}

TEST (BlockSnapshot, ChainSettings)
{
    // The division is set to a non-default value while sync is off, to show that both the free
    // time and the division are passed on whatever the sync switch says.
    const auto chain = snapshotOf ({{P::tone, 5000.0f},
                                    {P::chorus, (float) indexOf (ChorusMode::both)},
                                    {P::delaySync, 0.0f},
                                    {P::delayDivision, (float) indexOf (DelayDivision::quarterTriplet)},
                                    {P::delayTime, 500.0f},
                                    {P::delayFeedback, 0.5f},
                                    {P::delayTone, 2000.0f},
                                    {P::delayPingPong, 0.0f},
                                    {P::delayMix, 0.4f},
                                    {P::reverbSize, 0.9f},
                                    {P::reverbDamping, 0.1f},
                                    {P::reverbMix, 0.3f},
                                    {P::output, -6.0f}})
                           .chain;
    // Frequencies and times get an absolute tolerance. Near 5000 neighbouring floats lie about
    // 0.0005 apart, so 0.01 allows some twenty steps, where EXPECT_FLOAT_EQ allows four.
    EXPECT_NEAR (chain.toneHz, 5000.0f, 0.01f);
    EXPECT_EQ (chain.chorus, ChorusMode::both);
    EXPECT_FALSE (chain.delay.sync);
    EXPECT_EQ (chain.delay.division, DelayDivision::quarterTriplet);
    EXPECT_NEAR (chain.delay.timeMs, 500.0f, 0.01f);
    EXPECT_FLOAT_EQ (chain.delay.feedback, 0.5f);
    EXPECT_NEAR (chain.delay.toneHz, 2000.0f, 0.01f);
    EXPECT_FALSE (chain.delay.pingPong);
    EXPECT_FLOAT_EQ (chain.delay.mix, 0.4f);
    EXPECT_FLOAT_EQ (chain.reverbSize, 0.9f);
    EXPECT_FLOAT_EQ (chain.reverbDamping, 0.1f);
    EXPECT_FLOAT_EQ (chain.reverbMix, 0.3f);
    EXPECT_FLOAT_EQ (chain.outputDb, -6.0f);

    // The delay's sync lengths follow the order of the choice texts.
    const auto& texts = ParameterSet::describe (P::delayDivision).choices;
    ASSERT_EQ (texts.size(), choiceCount<DelayDivision>());
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_DOUBLE_EQ (StereoDelay::beatsOf (choiceAt<DelayDivision> (i)), beatsOfText (texts[i]))
            << texts[i];
}

TEST (ParameterDescription, EveryChoiceListHasOneTextPerOption)
{
    const struct
    {
        ParamId id;
        int options;
    } choices[] = {
        {ParameterSet::operatorParam (3, OperatorField::wave), choiceCount<OperatorWave>()},
        {P::lfoWave, choiceCount<LfoWave>()},
        {P::lfoDivision, choiceCount<LfoDivision>()},
        {P::voiceMode, choiceCount<VoiceMode>()},
        {P::arpMode, choiceCount<ArpMode>()},
        {P::arpRate, choiceCount<ArpRate>()},
        {P::chorus, choiceCount<ChorusMode>()},
        {P::delayDivision, choiceCount<DelayDivision>()},
        {P::filterSlope, choiceCount<FilterSlope>()},
    };
    for (const auto& c : choices)
    {
        const auto& description = ParameterSet::describe (c.id);
        EXPECT_EQ (description.kind, ParameterDescription::Kind::choice) << description.id;
        EXPECT_EQ (description.choices.size(), c.options) << description.id;
        // Choice values are zero-based indices, so four options need a range ending at 3. A larger
        // end would admit an index with no option, a smaller one would make the last option
        // unreachable.
        EXPECT_EQ (description.range.end, (float) (c.options - 1)) << description.id;
    }

    // Operator fields sit in host order, four blocks of thirteen.
    EXPECT_EQ (ParameterSet::idOf (ParameterSet::operatorParam (0, OperatorField::wave)), "op1Wave");
    // Ids number the operators from 1 while the code counts from 0, so index 3 becomes "op4".
    EXPECT_EQ (ParameterSet::idOf (ParameterSet::operatorParam (3, OperatorField::am)), "op4Am");
    EXPECT_EQ (ParameterSet::idOf (ParameterSet::operatorParam (2, OperatorField::levelScale)),
               "op3LevelScale");
    EXPECT_EQ (ParameterSet::idOf (P::brightness), "brightness");
    EXPECT_EQ (ParameterSet::idOf (P::pitchBend), "pitchBend");
}

TEST (ParameterValues, HoldValuesAsTheHostParameterWould)
{
    ParameterValues values;
    values.set (P::transpose, 3.4f); // a step of 1
    EXPECT_EQ (values.get (P::transpose), 3.0f);
    values.set (P::output, 99.0f); // limited to the range
    EXPECT_EQ (values.get (P::output), 6.0f);
    // Far beyond the last index, so it is limited to the final option instead of being cast to an
    // enum value that does not exist.
    values.set (P::chorus, 9.0f);
    EXPECT_EQ (values.choice<ChorusMode> (P::chorus), ChorusMode::both);
    values.set (P::arpOn, 0.7f);
    EXPECT_TRUE (values.isOn (P::arpOn));
    // Limited at the lower end too. The value is written through the combined parameter id and
    // read back by operator index and field, so both ways must reach the same slot.
    values.set (ParameterSet::operatorParam (2, OperatorField::ratio), -3.0f);
    EXPECT_EQ (values.get (2, OperatorField::ratio), 0.0f);
}
} // namespace
