/*
 * Checks the LFO at three levels: alone, stepped one sample at a time; as numbers turned into
 * gains, semitones and octaves by the modulation frame; and through a whole engine, where rendered
 * audio is measured. The direct tests read phase, hold value and smoothed value after known
 * numbers of samples, so their expected results follow from the 48 kHz rate. The engine tests set
 * parameters first, then send notes or controllers, then render, because elapsed time exists only
 * as rendered samples.
 */
#include "engine/Lfo.h"
#include "engine/ModulationFrame.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace EngineTest;

// The held value 0.42 is passed for every row but shows only for random and for a value outside
// the listed waves. Phase runs from 0 to 1 over a cycle: sawUp at 0.75 gives 2 × 0.75 − 1 = 0.5.
// The square rows at 0.49 and 0.5 pin the flip, with 0.5 itself already in the low half.
TEST (Lfo, WaveShapes)
{
    const struct
    {
        LfoWave wave;
        float phase, value;
    } cases[] = {
        {LfoWave::sine, 0.25f, 1.0f},
        {LfoWave::sine, 0.75f, -1.0f},
        {LfoWave::triangle, 0.0f, -1.0f},
        {LfoWave::triangle, 0.5f, 1.0f},
        {LfoWave::triangle, 0.25f, 0.0f},
        {LfoWave::triangle, 0.75f, 0.0f},
        {LfoWave::sawUp, 0.0f, -1.0f},
        {LfoWave::sawUp, 0.75f, 0.5f},
        {LfoWave::sawDown, 0.25f, 0.5f},
        {LfoWave::square, 0.49f, 1.0f},
        {LfoWave::square, 0.5f, -1.0f},
        {LfoWave::random, 0.3f, 0.42f},
        {static_cast<LfoWave> (9), 0.9f, 0.42f}, // any other value holds
    };
    for (const auto& c : cases)
        EXPECT_NEAR (Lfo::rawWave (c.wave, c.phase, 0.42f), c.value, 1e-6f)
            << indexOf (c.wave) << " @ " << c.phase;
}

// The rate in Hz counts only when unsynced, and the division and tempo only when synced, so a test
// can pass an unrelated value for the other to show that it is ignored.
Lfo makeLfo (LfoWave wave, bool synced, LfoDivision division, double rateHz, double tempo)
{
    Lfo lfo;
    lfo.setSampleRate (48000.0);
    lfo.resetClock();
    lfo.setBlockSettings ({wave, synced, division, rateHz}, tempo);
    return lfo;
}

TEST (Lfo, SyncedFollowsTheSongPositionWhilePlaying)
{
    auto lfo = makeLfo (LfoWave::random, true, LfoDivision::eighth, 5.0, 120.0); // half a beat per cycle
    // Phase is the fractional part of position over cycle length: 10.1 / 0.5 = 20.2 gives 0.2.
    // Position 10.2 gives 20.4, still in cycle 20, so the hold value must stay.
    lfo.step (10.1, true);
    EXPECT_NEAR (lfo.getPhase(), 0.2, 1e-9);
    const float held = lfo.getHoldValue();
    lfo.step (10.2, true);
    EXPECT_NEAR (lfo.getPhase(), 0.4, 1e-9);
    EXPECT_EQ (lfo.getHoldValue(), held);

    // A jump forward moves the phase at once; a jump back also draws a new value.
    lfo.step (33.9, true);
    // 33.9 / 0.5 = 67.8, and below 2.05 / 0.5 = 4.1: one step is enough to land there, with no
    // glide from the old phase.
    EXPECT_NEAR (lfo.getPhase(), 0.8, 1e-9);
    lfo.step (2.05, true);
    EXPECT_NEAR (lfo.getPhase(), 0.1, 1e-9);
    EXPECT_NE (lfo.getHoldValue(), held);
}

TEST (Lfo, RunsFreeWhenStoppedOrUnsynced)
{
    // Synced but stopped: tempo / 60 / cycle length, 120 BPM over "1/2" (2 beats) is 1 Hz.
    auto synced = makeLfo (LfoWave::sine, true, LfoDivision::half, 5.0, 120.0);
    // 12000 samples are a quarter of a second. The position stays at 1000, a whole number of
    // 2-beat cycles, so following it would leave the phase at 0.
    for (int i = 0; i < 12000; ++i)
        synced.step (1000.0, false);
    EXPECT_NEAR (synced.getPhase(), 0.25, 1e-6);

    auto free = makeLfo (LfoWave::sine, false, LfoDivision::half, 5.0, 120.0);
    // 4800 samples at 5 Hz are half a cycle. The song counts as playing at position 0, which an
    // unsynced LFO must ignore.
    for (int i = 0; i < 4800; ++i)
        free.step (0.0, true);
    EXPECT_NEAR (free.getPhase(), 0.5, 1e-6);
}

TEST (Lfo, RandomDrawsTheGeneratorsSequenceOncePerCycle)
{
    auto lfo =
        makeLfo (LfoWave::random, false, LfoDivision::twoBars, 10.0, 120.0); // a cycle every 4800 samples
    // Must have the same seed as the LFO's own generator, since values are compared draw by draw;
    // one extra draw on either side would shift all later ones.
    juce::Random expected (2155905152LL);

    int cycleStart = -1, draws = 0;
    float value = 0.0f, before = 0.0f;
    // The cycles end near samples 4800, 9600, 14400 and 19200. The extra 100 samples take in the
    // fourth draw and its check 95 samples later.
    for (int i = 0; i < 4 * 4800 + 100; ++i)
    {
        // Both are read before the step, because the step that draws a new hold value also starts
        // moving the smoothed one towards it.
        const float previousHold = lfo.getHoldValue();
        const float previousSmoothed = lfo.getSmoothed();
        lfo.step (0.0, false);
        if (lfo.getHoldValue() != previousHold)
        {
            value = expected.nextFloat() * 2.0f - 1.0f;
            EXPECT_FLOAT_EQ (lfo.getHoldValue(), value);
            // For the first draw both sides equal i + 1, so only later gaps are held to 4800
            // samples, give or take one for rounding in the phase.
            EXPECT_NEAR (i - cycleStart, cycleStart < 0 ? i + 1 : 4800, 1) << draws;
            cycleStart = i;
            before = previousSmoothed;
            ++draws;
        }
        // The 2 ms smoother: about 63 % of the way after 2 ms (96 samples), there after 20 ms.
        if (cycleStart >= 0 && i == cycleStart + 95)
        {
            // The share of the jump covered so far, which makes the check independent of the drawn
            // value's size and sign. The drawing step counts as the first, so offset 95 is the
            // 96th sample.
            EXPECT_NEAR ((lfo.getSmoothed() - before) / (value - before), 1.0f - std::exp (-1.0f), 0.01f);
        }
        if (cycleStart >= 0 && i == cycleStart + 960)
        {
            EXPECT_NEAR (lfo.getSmoothed(), value, 1e-3f);
        }
    }
    EXPECT_EQ (draws, 4);
}

TEST (Lfo, FadeInOnlyForNotesThatStartAPhrase)
{
    EngineRig rig;
    // Half a second is 24000 samples, so the 12000 rendered after the first note bring the fade to
    // 0.5.
    rig.set (P::lfoDelay, 0.5f);
    rig.render (64);
    EXPECT_EQ (rig.engine.getLfo().getFade(), 1.0f);

    rig.noteOn (60);
    rig.render (12000);
    EXPECT_NEAR (rig.engine.getLfo().getFade(), 0.5f, 1e-3f);
    rig.noteOn (64); // played while another key is held: no restart
    rig.render (12100);
    // 24100 samples after the first note the fade is complete. Had key 64 restarted it, it would
    // be only 12100 / 24000, about 0.5.
    EXPECT_EQ (rig.engine.getLfo().getFade(), 1.0f);

    // The pedal keeps a phrase going too.
    rig.controller (64, 127);
    rig.noteOff (60);
    rig.noteOff (64);
    rig.noteOn (67);
    EXPECT_EQ (rig.engine.getLfo().getFade(), 1.0f);
    rig.controller (64, 0);
    rig.noteOff (67);

    rig.noteOn (69);
    // Read before any rendering: with pedal and keys all up, the note-on itself sets the fade back
    // to 0.
    EXPECT_EQ (rig.engine.getLfo().getFade(), 0.0f);
    rig.noteOff (69);

    // A delay as short as 1 ms gives the full fade at the note-on, without a ramp.
    rig.set (P::lfoDelay, 0.001f);
    rig.render (64);
    rig.noteOn (71);
    EXPECT_EQ (rig.engine.getLfo().getFade(), 1.0f);
}

TEST (ModulationFrame, PerformanceControlsCombine)
{
    ModulationAmounts amounts;
    amounts.bendRange = 12.0f;
    amounts.lfoPitch = 0.2f;
    amounts.wheelVibrato = 0.5f;
    amounts.lfoAmp = 1.0f;
    amounts.wheelBright = 1.0f;
    amounts.filterWheel = 0.5f;
    amounts.modWheel = 0.3f;
    amounts.pitchBend = 0.7f;

    // The wheel and bend arguments are the live controls, while amounts holds the patch's own
    // modWheel and pitchBend that they combine with. A fresh cache per call keeps one case's wheel
    // gain out of the next.
    const auto frameOf = [&amounts] (float lfo, float wheel, float bend, float brightness)
    {
        ModulationFrame::WheelGainCache cache;
        return ModulationControls::compute (amounts, wheel, bend, cache).frameFor (lfo, brightness);
    };
    const auto frame = frameOf (0.5f, 0.8f, 0.7f, 2.0f);
    EXPECT_FLOAT_EQ (frame.vibratoSemitones, 0.5f * (0.2f + 0.5f * 0.8f)); // the higher wheel wins
    EXPECT_FLOAT_EQ (frame.bendSemitones, 12.0f);                          // 0.7 + 0.7 clamped to 1
    // The gain is 1 − lfoAmp × (1 − lfo) / 2, here 1 − 0.5 / 2, so an LFO at its top leaves the
    // level untouched.
    EXPECT_FLOAT_EQ (frame.amGain, 0.75f);
    EXPECT_FLOAT_EQ (frame.wheelBrightnessGain, std::exp2 (1.6f));
    EXPECT_FLOAT_EQ (frame.filterWheelOctaves, 0.8f * 0.5f * 4.0f);
    EXPECT_EQ (frame.brightness, 2.0f);

    amounts.pitchBend = -0.2f;
    amounts.lfoAmp = 0.6f;
    // With the live wheel at 0 the patch's 0.3 is the higher one, and −0.2 − 0.9 is clamped to −1,
    // a full bend down.
    const auto low = frameOf (-1.0f, 0.0f, -0.9f, 1.0f);
    EXPECT_FLOAT_EQ (low.bendSemitones, -12.0f);
    EXPECT_FLOAT_EQ (low.amGain, 0.4f); // 1 − "lfoAmp" at the LFO's bottom
    EXPECT_FLOAT_EQ (low.vibratoSemitones, -1.0f * (0.2f + 0.5f * 0.3f));
}

TEST (Performance, BrightnessRampsOver20Milliseconds)
{
    EngineRig rig;
    rig.render (64);
    EXPECT_EQ (rig.engine.getBrightness(), 1.0f);
    rig.set (P::brightness, 1.0f);
    rig.blockSize = 480;
    rig.render (480);
    // The ramp is linear in gain: 480 of 960 samples lead halfway from 1 to 4. The last check is
    // exact, so the ramp must end on its target rather than approach it.
    EXPECT_NEAR (rig.engine.getBrightness(), 2.5f, 1e-4f);
    rig.render (480);
    EXPECT_NEAR (rig.engine.getBrightness(), 4.0f, 1e-4f);
    rig.render (480);
    EXPECT_EQ (rig.engine.getBrightness(), 4.0f);
}

TEST (Performance, BendAndVibratoMoveThePitch)
{
    EngineRig rig;
    rig.singleSineCarrier();
    rig.set (P::bendRange, 7.0f);
    rig.set (P::pitchBend, 0.5f);
    rig.send (juce::MidiMessage::pitchWheel (1, 8192 + 4096)); // +0.5: together a full bend
    rig.noteOn (69);
    EXPECT_NEAR (measureFrequency (leftChannel (rig.render (48000)), 48000.0),
                 440.0 * std::pow (2.0, 7.0 / 12.0), 0.05);

    // Vibrato of one semitone from a square LFO at 1 Hz: half a second up, half a second down.
    EngineRig vibrato;
    vibrato.singleSineCarrier();
    vibrato.set (P::lfoWave, 4);
    vibrato.set (P::lfoRate, 1.0f);
    vibrato.set (P::lfoPitch, 1.0f);
    vibrato.set (P::wheelVibrato, 0.0f);
    vibrato.noteOn (69);
    const auto out = leftChannel (vibrato.render (48000));
    // Each half cycle is 24000 samples; 2400 are left out at both ends so that the note's start
    // and the smoothed flip don't disturb the measured pitch.
    const std::vector<float> high (out.begin() + 2400, out.begin() + 21600);
    const std::vector<float> low (out.begin() + 26400, out.begin() + 45600);
    EXPECT_NEAR (measureFrequency (high, 48000.0), 440.0 * std::pow (2.0, 1.0 / 12.0), 0.5);
    EXPECT_NEAR (measureFrequency (low, 48000.0), 440.0 * std::pow (2.0, -1.0 / 12.0), 0.5);
}

TEST (Performance, AmplitudeModulationActsOnOperatorsWithAmOn)
{
    for (const bool amOn : {false, true})
    {
        EngineRig rig;
        rig.singleSineCarrier();
        rig.set (P::lfoWave, 4);
        rig.set (P::lfoRate, 1.0f);
        rig.set (P::lfoAmp, 1.0f);
        rig.set (0, F::am, amOn ? 1.0f : 0.0f);
        rig.noteOn (69);
        const auto out = leftChannel (rig.render (48000));
        // The square LFO is +1 in the first half of the cycle and −1 in the second.
        EXPECT_NEAR (peak (std::vector<float> (out.begin() + 2400, out.begin() + 21600)), 1.0f, 1e-3f);
        // At full lfoAmp the LFO's bottom means a gain of 0, which silences the operator only if
        // its am switch is on.
        EXPECT_NEAR (peak (std::vector<float> (out.begin() + 26400, out.begin() + 45600)), amOn ? 0.0f : 1.0f,
                     1e-3f);
    }
}
} // namespace

// With no voice sounding the engine leaves the modulation frame alone, but the LFO and the
// brightness glide must run on exactly as with voices, so that the next voice meets them where
// they would be.
TEST (Performance, LfoAndBrightnessRunOnWhileNoVoiceSounds)
{
    for (const int wave : {0, 5}) // sine, random (a hold value drawn every cycle)
    {
        SCOPED_TRACE (wave);
        EngineRig idle;
        EngineRig busy;
        for (auto* rig : {&idle, &busy})
        {
            rig->set (P::lfoWave, (float) wave);
            rig->set (P::lfoRate, 7.3f);
            rig->set (P::lfoPitch, 0.5f);
            rig->set (P::lfoDelay, 0.0f);
        }
        busy.noteOn (40);

        for (auto* rig : {&idle, &busy})
        {
            // At 7.3 Hz, 10000 samples are about 1.5 cycles, so the random wave has passed a cycle
            // end before the states are compared.
            rig->render (10000);
            rig->set (P::brightness, 1.0f);
            rig->render (500); // within the 20 ms brightness glide
        }
        // Without this difference between the rigs the comparisons below would prove nothing.
        ASSERT_EQ (idle.engine.countActiveVoices(), 0);
        ASSERT_GT (busy.engine.countActiveVoices(), 0);

        const auto& a = idle.engine.getLfo();
        const auto& b = busy.engine.getLfo();
        // Exact equality is intended: both rigs must go through the same arithmetic, not merely
        // end up close.
        EXPECT_EQ (a.getPhase(), b.getPhase());
        EXPECT_EQ (a.getSmoothed(), b.getSmoothed());
        EXPECT_EQ (a.getHoldValue(), b.getHoldValue());
        EXPECT_EQ (idle.engine.getBrightness(), busy.engine.getBrightness());
        // Shows that the glide had begun, as two rigs both stuck at 1 would also compare equal.
        EXPECT_GT (busy.engine.getBrightness(), 1.0f);
    }
}
