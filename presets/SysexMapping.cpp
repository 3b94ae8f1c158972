#include "presets/SysexMapping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace SysexMapping
{
// =============================================================================================
// The curves.
namespace Curves
{
namespace
{
constexpr double infinity = std::numeric_limits<double>::infinity();

/** The firmware's expansion of a 0..99 value to 0..255: value x 165 / 64, rounded down. */
int expand (int value) { return (std::clamp (value, 0, 99) * 165) >> 6; }

/** The firmware's logarithmic table of an index 0..255, in closed form (within one step of the
    table): 32 steps less for each doubling of the index, 255 at 0 and 1. */
int logTable (int index)
{
    if (index <= 1)
        return 255;
    return std::clamp ((int) std::lround (256.0 - 32.0 * std::log2 ((double) index)), 0, 255);
}
} // namespace

// The chip's total level: 0.75 dB a step (YM2151 data: TL in 0.75 dB steps). The firmware's
// OUT-to-TL table was not in the sources found; OUT is taken as 99 - TL over its whole range,
// which is this instrument's own level law (1/8 octave of gain a step).
double outputLevelGain (int outputLevel)
{
    const auto out = std::clamp (outputLevel, 0, 99);
    return out == 0 ? 0.0 : std::exp2 ((out - 99) / 8.0);
}

// Key code = octave x 4 + a quarter of the octave (the chip's 5-bit KC), counted from C0 at
// note 12: 16 at middle C, 4 per octave, 31 at most.
int keyCode (int midiNote) { return std::clamp ((midiNote - 12) / 3, 0, 31); }

// The chip's key scaling: the rate is raised by KC >> (3 - RS).
int effectiveRate (int rate, int rateScaling, int midiNote)
{
    const auto r = std::clamp (rate, 0, 31);
    if (r == 0)
        return 0;
    return std::min (63, 2 * r + (keyCode (midiNote) >> (3 - std::clamp (rateScaling, 0, 3))));
}

int effectiveReleaseRate (int releaseRate, int rateScaling, int midiNote)
{
    const auto r = std::clamp (releaseRate, 1, 15);
    return std::min (63, 4 * r + 2 + (keyCode (midiNote) >> (3 - std::clamp (rateScaling, 0, 3))));
}

// The chip's published decay times (YM2151 data, 0 to -96 dB): 110209.71 ms at rate 4, halving
// every 4 rates, 6.73 ms from rate 60 on; no movement below rate 4. The steps between the
// published rates follow the halving law (rate 59 gives 8.0 ms against the published 7.49).
double decaySeconds96 (int chipRate)
{
    const auto r = std::clamp (chipRate, 0, 63);
    if (r < 4)
        return infinity;
    if (r >= 60)
        return 0.00673;
    return 110.20971 * std::exp2 (-(r - 4) / 4.0);
}

// Measured from the same family of envelope generators: their data sheets give the attack
// (silence to full) at 2826.24 ms and the decay (0 to -96 dB) at 39280.64 ms for the same rate
// (YMF262 data), so the attack is taken as 0.07195 of the decay time at every rate; rates 62
// and 63 are instant (AR 31).
double attackSeconds (int chipRate)
{
    const auto r = std::clamp (chipRate, 0, 63);
    if (r < 4)
        return infinity;
    if (r >= 62)
        return 0.0;
    return decaySeconds96 (r) * (2826.24 / 39280.64);
}

// The chip's first-decay level: 3 dB a step (YM2151 data: D1L in 3 dB steps, the last one
// -93 dB); the family's D1L counts up from that, 15 being 0 dB.
double decay1LevelDb (int decay1Level)
{
    const auto l = std::clamp (decay1Level, 0, 15);
    return l == 0 ? -93.0 : -3.0 * (15 - l);
}

// From the firmware (TX81Z): LFS is expanded to 0..255 and looked up in its logarithmic table,
// whose value (32 steps an octave of the index) goes to the chip's LFO frequency register, whose
// frequency doubles every 16 steps: the frequency grows with the square of the expanded value.
// The scale, 50 Hz at 99, is an estimate (the top of the family's published LFO range).
double lfoSpeedHz (int lfoSpeed)
{
    constexpr double fastestHz = 50.0;
    const auto expanded = std::max (1, expand (lfoSpeed));
    return fastestHz * (expanded / 255.0) * (expanded / 255.0);
}

// Estimate: no curve was found; a square law reaching this instrument's longest delay, 5 s.
double lfoDelaySeconds (int lfoDelay)
{
    const auto d = std::clamp (lfoDelay, 0, 99) / 99.0;
    return 5.0 * d * d;
}

// The chip's PMS depths (YM2151 data: 0, 5, 10, 20, 50, 100, 400 and 700 cents at full depth);
// the firmware expands PMD to 0..255 and writes half of it to the 7-bit depth register.
double pitchModCents (int pitchModDepth, int pitchModSensitivity)
{
    static constexpr std::array<double, 8> fullCents{0, 5, 10, 20, 50, 100, 400, 700};
    return fullCents[(size_t) std::clamp (pitchModSensitivity, 0, 7)] * (expand (pitchModDepth) >> 1) / 127.0;
}

// The chip's AMS depths (YM2151 data: 0, 23.90625, 47.8125 and 95.625 dB at full depth); the
// firmware writes the log table at 255 minus the expanded AMD, halved, to the depth register,
// so most of the depth comes in the top of AMD's range.
double ampModDepthDb (int ampModDepth, int ampModSensitivity)
{
    static constexpr std::array<double, 4> fullDb{0.0, 23.90625, 47.8125, 95.625};
    const auto reg = logTable (255 - expand (ampModDepth)) >> 1;
    return fullDb[(size_t) std::clamp (ampModSensitivity, 0, 3)] * reg / 127.0;
}

// Estimate: no curve was found; a square law reaching this instrument's longest glide, 2 s.
double portamentoMilliseconds (int portamentoTime)
{
    const auto p = std::clamp (portamentoTime, 0, 99) / 99.0;
    return 2000.0 * p * p;
}

// The chip's feedback levels (YM2151 data: pi/16, pi/8, ... 4 pi at full output for FBL 1..7),
// applied, as here, to the mean of operator 4's last two outputs.
double feedbackCycles (int feedbackLevel)
{
    const auto f = std::clamp (feedbackLevel, 0, 7);
    return f == 0 ? 0.0 : std::exp2 (f - 6);
}

// The family's 64 coarse ratios are steps of four multipliers, the chip's coarse detune of 0,
// 600, 781 and 950 cents (YM2151 data: x1, x1.41, x1.57, x1.73): multiplier x n, or x 1/2 for
// n = 0. FINE adds a sixteenth of the multiplier a step (TX81Z firmware: (16 n + FINE) / 16, and
// (8 + FINE) / 16 for n = 0). With FINE 0 these are the published ratio list, 0.50 0.71 0.78
// 0.87 1.00 1.41 ... 24.22 25.95, which the displays round (14.14 is shown as 14.10).
struct CoarseStep
{
    uint8_t multiplier;
    uint8_t n;
};

// clang-format off
constexpr std::array<CoarseStep, 64> coarseSteps {{
    {0,0},{1,0},{2,0},{3,0},{0,1},{1,1},{2,1},{3,1},{0,2},{1,2},{0,3},{2,2},{3,2},{0,4},{1,3},{2,3},
    {0,5},{3,3},{1,4},{0,6},{2,4},{3,4},{0,7},{1,5},{2,5},{0,8},{1,6},{3,5},{0,9},{2,6},{1,7},{0,10},
    {3,6},{2,7},{0,11},{1,8},{0,12},{3,7},{2,8},{1,9},{0,13},{3,8},{0,14},{1,10},{2,9},{0,15},{1,11},{3,9},
    {2,10},{1,12},{2,11},{3,10},{1,13},{2,12},{3,11},{1,14},{2,13},{3,12},{1,15},{2,14},{3,13},{2,15},{3,14},{3,15},
}};
// clang-format on

double coarseRatio (int coarse, int fine)
{
    static const std::array<double, 4> multipliers{1.0, std::exp2 (600.0 / 1200.0),
                                                   std::exp2 (781.0 / 1200.0), std::exp2 (950.0 / 1200.0)};
    const auto step = coarseSteps[(size_t) std::clamp (coarse, 0, 63)];
    const auto f = std::clamp (fine, 0, 15);
    const auto sixteenths = step.n == 0 ? 8 + f : 16 * step.n + f;
    return multipliers[step.multiplier] * sixteenths / 16.0;
}

// TX81Z firmware: ((CRS / 4) x 16, or 8 for CRS 0..3, plus FINE) Hz, doubled FIXRG times; the
// ranges reach 255 Hz, 510 Hz, 1 kHz ... 32 kHz as the manual lists them.
double fixedFrequencyHz (int coarse, int fine, int fixedRange)
{
    const auto c = std::clamp (coarse, 0, 63) >> 2;
    const auto base = (c == 0 ? 8 : 16 * c) + std::clamp (fine, 0, 15);
    return (double) (base << std::clamp (fixedRange, 0, 7));
}

// Estimate: the chip's detune is a small offset of the phase step that varies with the key;
// about 3 cents a step around middle C.
double detuneCents (int detune) { return 3.0 * (std::clamp (detune, 0, 6) - 3); }

// Estimate: the family's velocity curves were not found; KVS 7 is taken as full sensitivity.
float velocitySensitivity (int keyVelocitySensitivity)
{
    return (float) std::clamp (keyVelocitySensitivity, 0, 7) / 7.0f;
}

// Estimate: the family's level scaling curve was not found; LS 99 is taken as this
// instrument's full level scaling (12 dB an octave above middle C).
float levelScaling (int levelScalingDepth) { return (float) std::clamp (levelScalingDepth, 0, 99) / 99.0f; }

// The chip raises the rate by KC >> (3 - RS), 4 KC an octave, and 4 rates halve a time: RS 0..3
// halve the times 1/8, 1/4, 1/2 and 1 time an octave. Here 1.5 x RateScale halvings an octave.
float rateScaling (int rateScalingDepth)
{
    const auto halvingsPerOctave = std::exp2 (std::clamp (rateScalingDepth, 0, 3) - 3);
    return (float) (halvingsPerOctave / 1.5);
}
} // namespace Curves

// =============================================================================================
// The algorithms. The family's eight (its manuals' charts; operator 4 has the feedback):
//   1: 4>3>2>1   2: (4+3)>2>1   3: (4 + 3>2)>1   4: (4>3 + 2)>1   5: 4>3, 2>1 (carriers 1, 3)
//   6: 4>1, 4>2, 4>3 (carriers 1-3)   7: 4>3 (carriers 1-3)   8: four carriers.
// This instrument's rows 0, 1, 4, 5 and 7 are algorithms 1, 2, 5, 6 and 8; row 2 is algorithm 4.
// Algorithm 3 is row 3 (4>2>1, 3>1) with operators 3 and 4 swapped, algorithm 7 row 6 (2>1,
// carriers 1, 3, 4) with the operators renumbered; in both the family's feedback operator is not
// this instrument's operator 4.
const std::array<AlgorithmRoute, 8>& algorithmRoutes()
{
    using F = AlgorithmRoute::Feedback;
    // clang-format off
    static const std::array<AlgorithmRoute, 8> routes { {
        { 0, { 0, 1, 2, 3 }, F::exact },
        { 1, { 0, 1, 2, 3 }, F::exact },
        { 3, { 0, 1, 3, 2 }, F::movedToChainTop },
        { 2, { 0, 1, 2, 3 }, F::exact },
        { 4, { 0, 1, 2, 3 }, F::exact },
        { 5, { 0, 1, 2, 3 }, F::exact },
        { 6, { 2, 3, 0, 1 }, F::dropped },
        { 7, { 0, 1, 2, 3 }, F::exact },
    } };
    // clang-format on
    return routes;
}

// =============================================================================================
// The mapping table.
namespace
{
using SysexBank::OperatorData;
using SysexBank::VoiceData;

constexpr int middleC = 60;
constexpr double middleCHz = 261.6255653;

// A second decay slower than this (dB a second) is left out: the level holds instead.
constexpr double slowestFoldedSecondDecayDbPerSecond = 3.0;

// Times are converted so that the fall in dB a second matches; this instrument's decay and
// release remove 60 dB in their set time, the family's stages are given for 96 dB.
constexpr double sixtyOfNinetySix = 60.0 / 96.0;

juce::String number (double value, int decimals) { return juce::String (value, decimals); }

juce::String seconds (double value)
{
    return value >= 1.0 ? number (value, 2) + " s" : number (value * 1000.0, value < 0.01 ? 1 : 0) + " ms";
}

/** A field's value limited to its range; a value outside it is reported. */
int ranged (juce::StringArray& report, const juce::String& what, int value, int low, int high)
{
    if (value >= low && value <= high)
        return value;
    const auto limited = std::clamp (value, low, high);
    report.add (what + " " + juce::String (value) + " is outside " + juce::String (low) + "-" +
                juce::String (high) + ", taken as " + juce::String (limited) + ".");
    return limited;
}

/** A time limited to a range; reported when that changes it by more than a quarter. */
double limitTime (juce::StringArray& report, const juce::String& what, double value, double low, double high)
{
    const auto limited = std::clamp (value, low, high);
    if (std::abs (std::log (limited / value)) > std::log (1.25))
        report.add (what + " " + seconds (value) + " is outside " + seconds (low) + " to " + seconds (high) +
                    ", set to " + seconds (limited) + ".");
    return limited;
}

struct NearestRatio
{
    int ratio;
    int finePercent;
    int detune;
    double errorCents;
};

/** This instrument's closest ratio, fine and detune for a ratio and a detune in cents. */
NearestRatio nearestRatio (double target, double detuneCents)
{
    NearestRatio best{1, 0, 0, std::numeric_limits<double>::infinity()};
    const auto targetCents = 1200.0 * std::log2 (std::max (target, 1.0e-6)) + detuneCents;
    // Whole ratios first, so that an exact ratio is written without fine.
    for (int ratio = 16; ratio >= 0; --ratio)
    {
        const auto base = ratio == 0 ? 0.5 : (double) ratio;
        for (int fine = 0; fine <= 99; ++fine)
        {
            const auto remaining = targetCents - 1200.0 * std::log2 (base * (1.0 + fine / 100.0));
            const auto detune = (int) std::clamp (std::lround (remaining / 1.5), -7L, 7L);
            const auto error = remaining - 1.5 * detune;
            if (std::abs (error) < std::abs (best.errorCents) - 1.0e-9)
                best = {ratio, fine, detune, error};
        }
    }
    return best;
}

juce::String ratioText (const NearestRatio& r)
{
    const auto base = r.ratio == 0 ? 0.5 : (double) r.ratio;
    return "x" + number (base * (1.0 + r.finePercent / 100.0), 3) + " detune " + juce::String (r.detune);
}

struct VoiceContext
{
    const VoiceData& voice;
    ImportedPatch& patch;
    juce::StringArray& report;

    void set (ParamId id, float value) { patch.values.set (id, value); }
    void set (ParamId id, bool on) { set (id, on ? 1.0f : 0.0f); }
};

struct OperatorContext
{
    const VoiceData& voice;
    const OperatorData& op;
    int number;        // the family's operator number 1..4
    int operatorIndex; // this instrument's operator it goes to, 0..3
    ParameterValues& values;
    juce::StringArray& report;

    juce::String name() const { return "OP" + juce::String (number); }

    void set (OperatorField field, float value)
    {
        values.set (ParameterSet::operatorParam (operatorIndex, field), value);
    }
};

using P = ParamId;
using F = OperatorField;

// ---------------------------------------------------------------------------------------------
// Operators.

void mapOutputLevel (OperatorContext& c)
{
    const auto out = ranged (c.report, c.name() + " output level", c.op.outputLevel, 0, 99);
    const auto gain = Curves::outputLevelGain (out);
    const auto level =
        gain <= 0.0 ? 0 : std::clamp ((int) std::lround (99.0 + 8.0 * std::log2 (gain)), 1, 99);
    c.set (F::level, (float) level);
}

void mapEnvelope (OperatorContext& c)
{
    const auto& op = c.op;
    const auto n = c.name();
    const auto rs = ranged (c.report, n + " rate scaling", op.rateScaling, 0, 3);
    const auto ar = ranged (c.report, n + " attack rate", op.attackRate, 0, 31);
    const auto d1r = ranged (c.report, n + " decay 1 rate", op.decay1Rate, 0, 31);
    const auto d2r = ranged (c.report, n + " decay 2 rate", op.decay2Rate, 0, 31);
    const auto rr = ranged (c.report, n + " release rate", op.releaseRate, 1, 15);
    const auto d1l = ranged (c.report, n + " decay 1 level", op.decay1Level, 0, 15);
    const auto shift = c.voice.hasAdditionalData ? ranged (c.report, n + " EG shift", op.egShift, 0, 3) : 0;

    // With EG shift the chip's envelope covers 96 dB divided by 2, 4 or 8 in the same time.
    const auto depthScale = 1.0 / (1 << shift);
    if (shift > 0)
        c.report.add (n + ": EG shift " + juce::String (96 >> shift) +
                      " dB approximated: sustain and decay floor raised, the release still ends in silence.");

    const auto attackRate = Curves::effectiveRate (ar, rs, middleC);
    const auto attack = Curves::attackSeconds (attackRate);
    if (std::isinf (attack))
    {
        c.set (F::level, 0.0f);
        c.report.add (n + ": attack rate 0 never rises; the operator is silent.");
    }
    else
    {
        // Faster than the shortest attack here (AR 31 is instant) needs no word.
        c.set (F::attack,
               (float) (attack < 0.001 ? 0.001 : limitTime (c.report, n + " attack", attack, 0.001, 10.0)));
    }

    const auto firstDepthDb = -Curves::decay1LevelDb (d1l) * depthScale; // output dB at D1L
    const auto floorDb = 96.0 * depthScale;                              // the envelope's bottom
    const auto first96 = Curves::decaySeconds96 (Curves::effectiveRate (d1r, rs, middleC));
    const auto second96 = Curves::decaySeconds96 (Curves::effectiveRate (d2r, rs, middleC));
    const auto firstSpeed = std::isinf (first96) ? 0.0 : floorDb / first96; // dB a second
    const auto secondSpeed = std::isinf (second96) ? 0.0 : floorDb / second96;

    double sustainDb = 0.0;
    double decay = 1.0;
    if (firstDepthDb > 0.0 && firstSpeed <= 0.0)
    {
        sustainDb = 0.0; // the first decay never moves: full level while held
    }
    else if (secondSpeed < slowestFoldedSecondDecayDbPerSecond)
    {
        if (secondSpeed > 0.0)
            c.report.add (n + ": decay 2 rate " + juce::String (d2r) + " (" + number (secondSpeed, 1) +
                          " dB/s) dropped; the level holds where decay 1 ends.");
        sustainDb = firstDepthDb;
        if (firstDepthDb > 0.0)
            decay = limitTime (c.report, n + " decay", 60.0 / firstSpeed, 0.01, 20.0);
    }
    else
    {
        // Both decays as one that ends at the envelope's bottom (silence without EG shift),
        // taking as long as the two do to fall 60 dB, or to the bottom when that is higher.
        const auto target = std::min (60.0, floorDb);
        double time = 0.0;
        if (firstDepthDb >= target)
            time = target / firstSpeed;
        else
            time = (firstDepthDb > 0.0 ? firstDepthDb / firstSpeed : 0.0) +
                   (target - firstDepthDb) / secondSpeed;
        sustainDb = floorDb >= 60.0 ? std::numeric_limits<double>::infinity() : floorDb;
        decay = limitTime (c.report, n + " decay", time, 0.01, 20.0);
        if (firstDepthDb < target) // otherwise decay 1 alone reaches the target
            c.report.add (
                n + ": decay 2 rate " + juce::String (d2r) + " folded into the decay (" + seconds (time) +
                (floorDb >= 60.0 ? juce::String (" to -60 dB, sustain 0).")
                                 : " to the EG shift's floor of -" + number (floorDb, 0) + " dB)."));
    }
    c.set (F::decay, (float) decay);
    // D1L 0 (-93 dB) lies below the envelope's end threshold: taken as 0, so the note can end.
    c.set (F::sustain, sustainDb >= 90.0 ? 0.0f : (float) std::pow (10.0, -sustainDb / 20.0));

    const auto release96 = Curves::decaySeconds96 (Curves::effectiveReleaseRate (rr, rs, middleC));
    c.set (F::release,
           (float) limitTime (c.report, n + " release", release96 * sixtyOfNinetySix, 0.005, 10.0));
}

void mapFrequency (OperatorContext& c)
{
    const auto& op = c.op;
    const auto n = c.name();
    const auto coarse = ranged (c.report, n + " coarse frequency", op.coarse, 0, 63);
    const auto fine =
        c.voice.hasAdditionalData ? ranged (c.report, n + " fine frequency", op.fine, 0, 15) : 0;
    const auto detune = Curves::detuneCents (ranged (c.report, n + " detune", op.detune, 0, 6));
    const bool fixed = c.voice.hasAdditionalData && op.fixedFrequency != 0;

    const auto range = fixed ? ranged (c.report, n + " fixed range", op.fixedRange, 0, 7) : 0;
    const auto hz = fixed ? Curves::fixedFrequencyHz (coarse, fine, range) : 0.0;
    const auto target = fixed ? hz / middleCHz : Curves::coarseRatio (coarse, fine);
    const auto best = nearestRatio (target, detune);
    c.set (F::ratio, (float) best.ratio);
    c.set (F::fine, (float) best.finePercent / 100.0f);
    c.set (F::detune, (float) best.detune);

    if (fixed)
        c.report.add (n + ": fixed " + number (hz, 0) + " Hz approximated by " + ratioText (best) +
                      " at middle C (" + number (best.errorCents, 1) +
                      " cents off there); it now follows the keys.");
    else if (std::abs (best.errorCents) > 1.0)
        c.report.add (n + ": ratio " + number (target, 3) + " approximated by " + ratioText (best) + " (" +
                      number (best.errorCents, 1) + " cents off).");
}

void mapWave (OperatorContext& c)
{
    if (! c.voice.hasAdditionalData)
        return;
    // The family's W1..W8 (one cycle, phase t in 0..1, s = sin 2 pi t): W1 s; W2 s |s|; W3 and W4
    // those two in the first half cycle and 0 in the second; W5 sin 4 pi t in the first half and
    // 0 in the second; W6 its signed square; W7 and W8 the absolute values of W5 and W6. Each
    // takes the wave here whose harmonic amplitudes (1 to 64, both waves at peak 1) lie closest,
    // among those that have a fundamental: all eight have a strong one (W5 to W8 within 2 dB of
    // their strongest harmonic), which Abs Sine and Quarter Sine lack, so W5 to W8 take the saw,
    // whose fundamental and second harmonic come nearest theirs. W1 and W3 are exact.
    struct WaveRule
    {
        OperatorWave wave;
        bool exact;
    };
    using W = OperatorWave;
    // clang-format off
    static constexpr std::array<WaveRule, 8> waves { {
        { W::sine, true }, { W::triangle, false }, { W::halfSine, true }, { W::halfSine, false },
        { W::saw, false }, { W::saw, false }, { W::saw, false }, { W::saw, false },
    } };
    // clang-format on
    const auto& names = ParameterSet::describe (ParameterSet::operatorParam (0, F::wave)).choices;
    const auto w = ranged (c.report, c.name() + " wave", c.op.waveform, 0, 7);
    const auto wave = waves[(size_t) w].wave;
    c.set (F::wave, (float) indexOf (wave));
    if (! waves[(size_t) w].exact)
        c.report.add (c.name() + ": wave W" + juce::String (w + 1) + " approximated by " +
                      names[indexOf (wave)] + ".");
}

void mapVelocity (OperatorContext& c)
{
    c.set (F::velocity, Curves::velocitySensitivity (ranged (c.report, c.name() + " key velocity sensitivity",
                                                             c.op.velocitySensitivity, 0, 7)));
}

void mapScaling (OperatorContext& c)
{
    c.set (F::levelScale,
           Curves::levelScaling (ranged (c.report, c.name() + " level scaling", c.op.levelScaling, 0, 99)));
    c.set (F::rateScale, Curves::rateScaling (std::clamp (c.op.rateScaling, 0, 3)));
}

void mapAmpModEnable (OperatorContext& c) { c.set (F::am, c.op.ampModEnable != 0 ? 1.0f : 0.0f); }

void dropEgBias (OperatorContext& c)
{
    if (c.op.egBiasSensitivity != 0)
        c.report.add (c.name() + ": EG bias sensitivity " + juce::String (c.op.egBiasSensitivity) +
                      " dropped (no breath control of the envelope here).");
}

// ---------------------------------------------------------------------------------------------
// The voice.

void mapAlgorithmAndFeedback (VoiceContext& c)
{
    const auto algorithm = ranged (c.report, "Algorithm", c.voice.algorithm, 0, 7);
    const auto& route = algorithmRoutes()[(size_t) algorithm];
    c.set (P::algorithm, (float) route.row);

    const auto level = ranged (c.report, "Feedback", c.voice.feedback, 0, 7);
    auto feedback = Curves::feedbackCycles (level) / 1.1; // here operator 4 is shifted 1.1 x feedback
    if (feedback > 1.0)
    {
        c.report.add ("Feedback " + juce::String (level) +
                      " is beyond this instrument's range; set to 100%.");
        feedback = 1.0;
    }
    if (level > 0 && route.feedback == AlgorithmRoute::Feedback::movedToChainTop)
        c.report.add ("Algorithm " + juce::String (algorithm + 1) +
                      ": feedback moved from OP4 to OP3, the top of "
                      "the 3>2>1 chain (only operator 4 feeds back here, and it takes OP3's place).");
    if (level > 0 && route.feedback == AlgorithmRoute::Feedback::dropped)
    {
        c.report.add ("Algorithm " + juce::String (algorithm + 1) + ": feedback " + juce::String (level) +
                      " dropped (OP4 modulates OP3 here; the operator that feeds back is a plain carrier).");
        feedback = 0.0;
    }
    c.set (P::feedback, (float) feedback);
}

void mapLfo (VoiceContext& c)
{
    const auto& v = c.voice;
    // Saw up, square, triangle, sample and hold as "Saw Up", "Square", "Triangle", "Random".
    static constexpr std::array<LfoWave, 4> waves{LfoWave::sawUp, LfoWave::square, LfoWave::triangle,
                                                  LfoWave::random};
    c.set (P::lfoWave, (float) indexOf (waves[(size_t) ranged (c.report, "LFO wave", v.lfoWave, 0, 3)]));

    const auto pms = ranged (c.report, "Pitch modulation sensitivity", v.pitchModSensitivity, 0, 7);
    const auto pitchCents =
        Curves::pitchModCents (ranged (c.report, "Pitch modulation depth", v.pitchModDepth, 0, 99), pms);
    const auto lfoPitch = (float) std::min (2.0, pitchCents / 100.0);
    c.set (P::lfoPitch, lfoPitch);
    if (pitchCents > 200.0)
        c.report.add ("Vibrato depth " + number (pitchCents, 0) + " cents limited to 200 cents.");

    const auto wheelCents =
        Curves::pitchModCents (ranged (c.report, "Mod wheel pitch", v.wheelPitch, 0, 99), pms);
    const auto wheelVibrato = (float) std::min (1.0, wheelCents / 100.0);
    c.set (P::wheelVibrato, wheelVibrato);
    if (wheelCents > 100.0)
        c.report.add ("Mod wheel vibrato " + number (wheelCents, 0) + " cents limited to 100 cents.");

    const auto ampDb = Curves::ampModDepthDb (
        ranged (c.report, "Amplitude modulation depth", v.ampModDepth, 0, 99),
        ranged (c.report, "Amplitude modulation sensitivity", v.ampModSensitivity, 0, 3));
    const auto lfoAmp = (float) (1.0 - std::pow (10.0, -ampDb / 20.0));
    c.set (P::lfoAmp, lfoAmp);

    const auto hz = Curves::lfoSpeedHz (ranged (c.report, "LFO speed", v.lfoSpeed, 0, 99));
    const auto lfoRate = (float) std::clamp (hz, 0.05, 30.0);
    c.set (P::lfoRate, lfoRate);
    const bool lfoHeard = lfoPitch > 0.0f || wheelVibrato > 0.0f || lfoAmp > 0.0f;
    if (lfoHeard && (hz < 0.05 || hz > 30.0))
        c.report.add ("LFO speed " + number (hz, hz < 1.0 ? 3 : 1) + " Hz is outside 0.05 to 30 Hz, set to " +
                      number (lfoRate, 2) + " Hz.");

    c.set (P::lfoDelay, (float) Curves::lfoDelaySeconds (ranged (c.report, "LFO delay", v.lfoDelay, 0, 99)));
    c.set (P::lfoSync, false);
    if (v.lfoSync != 0)
        c.report.add ("LFO key sync dropped: the LFO runs free.");
    if (v.wheelAmplitude != 0)
        c.report.add ("Mod wheel amplitude " + juce::String (v.wheelAmplitude) + " dropped.");
}

void mapPlayMode (VoiceContext& c)
{
    const auto& v = c.voice;
    c.set (P::transpose, (float) (ranged (c.report, "Transpose", v.transpose, 0, 48) - 24));
    const auto mode =
        ranged (c.report, "Poly/mono", v.polyMono, 0, 1) == 1 ? VoiceMode::mono : VoiceMode::poly;
    c.set (P::voiceMode, (float) indexOf (mode));
    c.set (P::bendRange, (float) ranged (c.report, "Pitch bend range", v.pitchBendRange, 0, 12));
}

void mapPortamento (VoiceContext& c)
{
    const auto& v = c.voice;
    // Fingered portamento glides only between overlapping notes, as legato does here.
    c.set (P::legato, ranged (c.report, "Portamento mode", v.portamentoMode, 0, 1) == 1);
    c.set (P::glide, (float) Curves::portamentoMilliseconds (
                         ranged (c.report, "Portamento time", v.portamentoTime, 0, 99)));
    if (v.portamentoSwitch != 0 && v.portamentoTime > 0)
        c.report.add ("Portamento foot switch dropped: the glide is always on.");
    if (v.sustainSwitch == 0)
        c.report.add ("Sustain foot switch off in the patch; the sustain pedal still acts here.");
}

void dropControllers (VoiceContext& c)
{
    const auto& v = c.voice;
    juce::StringArray breath;
    if (v.breathPitch != 0)
        breath.add ("pitch " + juce::String (v.breathPitch));
    if (v.breathAmplitude != 0)
        breath.add ("amplitude " + juce::String (v.breathAmplitude));
    if (v.breathPitchBias != 50)
        breath.add ("pitch bias " + juce::String (v.breathPitchBias - 50));
    if (v.breathEgBias != 0)
        breath.add ("EG bias " + juce::String (v.breathEgBias));
    if (! breath.isEmpty())
        c.report.add ("Breath controller (" + breath.joinIntoString (", ") + ") dropped.");

    juce::StringArray foot;
    if (v.footVolume != 0)
        foot.add ("volume " + juce::String (v.footVolume));
    if (v.footPitch != 0)
        foot.add ("pitch " + juce::String (v.footPitch));
    if (v.footAmplitude != 0)
        foot.add ("amplitude " + juce::String (v.footAmplitude));
    if (! foot.isEmpty())
        c.report.add ("Foot controller (" + foot.joinIntoString (", ") + ") dropped.");
}

void dropHardwareExtras (VoiceContext& c)
{
    const auto& v = c.voice;
    if (v.chorus != 0)
        c.report.add ("Chorus dropped: the effects stay off.");
    if (v.reverbRate != 0)
        c.report.add ("Reverb rate " + juce::String (v.reverbRate) + " dropped; the release is unchanged.");
    const auto& e = v.pitchEnvelope;
    if (e[3] != 50 || e[4] != 50 || e[5] != 50)
        c.report.add ("Pitch envelope dropped.");
}

void mapName (VoiceContext& c) { c.patch.name = sanitiseName (c.voice.name); }

// One row per group of the family's fields: what they become here. The operator rules run for
// each of the family's operators in turn, into the operator the algorithm route gives them.
struct VoiceRule
{
    const char* family;
    const char* orvane;
    void (*apply) (VoiceContext&);
};

struct OperatorRule
{
    const char* family;
    const char* orvane;
    void (*apply) (OperatorContext&);
};

// clang-format off
constexpr VoiceRule voiceRules[] {
    { "ALG, FBL",           "algorithm (row and operator order), feedback", mapAlgorithmAndFeedback },
    { "LFW, LFS, LFD, PMD, PMS, AMD, AMS, MW PITCH, SY, MW AMPLI",
                            "lfoWave, lfoRate, lfoDelay, lfoPitch, lfoAmp, wheelVibrato (SY, MW AMPLI dropped)", mapLfo },
    { "TRPS, MO, PBR",      "transpose, voiceMode, bendRange", mapPlayMode },
    { "PM, PORT, PO, SU",   "legato, glide (foot switch settings dropped)", mapPortamento },
    { "BC *, FC *",         "dropped", dropControllers },
    { "CH, REV, PR/PL",     "dropped", dropHardwareExtras },
    { "name",               "preset name", mapName },
};

// The output level comes before the envelope, which silences an operator that never attacks.
constexpr OperatorRule operatorRules[] {
    { "OUT",                             "Level",                             mapOutputLevel },
    { "AR, D1R, D1L, D2R, RR, RS, SHFT", "Attack, Decay, Sustain, Release",   mapEnvelope },
    { "CRS, FINE, DBT, FIX, FIXRG",      "Ratio, Fine, Detune",               mapFrequency },
    { "OSW",                             "Wave",                              mapWave },
    { "KVS",                             "Velocity",                          mapVelocity },
    { "LS, RS",                          "LevelScale, RateScale",             mapScaling },
    { "AME",                             "Am",                                mapAmpModEnable },
    { "EBS",                             "dropped",                           dropEgBias },
};
// clang-format on
} // namespace

namespace
{
/** The values a patch starts from, for what its voice may leave unset. */
ParameterValues startingValues()
{
    ParameterValues values;
    // Dry: no chorus, delay or reverb, the voice filter open and unmodulated, no arpeggiator.
    const std::pair<ParamId, float> dry[]{
        {P::chorus, (float) indexOf (ChorusMode::off)},
        {P::delayMix, 0.0f},
        {P::reverbMix, 0.0f},
        {P::filterCutoff, 20000.0f},
        {P::filterEnv, 0.0f},
        {P::filterKey, 0.0f},
        {P::filterLfo, 0.0f},
        {P::filterWheel, 0.0f},
        {P::arpOn, 0.0f},
    };
    for (const auto& [id, value] : dry)
        values.set (id, value);

    // An operator of a voice without additional data stays a sine; one that never attacks keeps
    // the shortest attack.
    for (int index = 0; index < ParameterSet::numOperators; ++index)
    {
        values.set (ParameterSet::operatorParam (index, F::wave), (float) indexOf (OperatorWave::sine));
        values.set (ParameterSet::operatorParam (index, F::attack), 0.001f);
    }
    return values;
}
} // namespace

ImportedPatch mapVoice (const SysexBank::VoiceData& voice)
{
    ImportedPatch patch;
    patch.values = startingValues();
    VoiceContext context{voice, patch, patch.report};
    for (const auto& rule : voiceRules)
        rule.apply (context);

    const auto& route = algorithmRoutes()[(size_t) std::clamp (voice.algorithm, 0, 7)];
    for (int familyIndex = 0; familyIndex < 4; ++familyIndex)
    {
        OperatorContext operatorContext{voice,           voice.operators[(size_t) familyIndex],
                                        familyIndex + 1, route.operatorFor[(size_t) familyIndex],
                                        patch.values,    patch.report};
        for (const auto& rule : operatorRules)
            rule.apply (operatorContext);
    }
    return patch;
}

juce::String sanitiseName (const std::array<uint8_t, 10>& name)
{
    juce::String text;
    for (const auto code : name)
    {
        // 0x7E and 0x7F are arrows on the family's displays; characters a file name cannot hold
        // on some system become a dash.
        auto c = (code >= 0x20 && code < 0x7E) ? (char) code : ' ';
        if (juce::String ("/\\:*?\"<>|").containsChar (c))
            c = '-';
        text << c;
    }
    text = text.trim();
    while (text.startsWithChar ('.'))
        text = text.substring (1).trimStart();
    while (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1).trimEnd();
    return text;
}

namespace
{
juce::String numberedCopy (const juce::String& base, int number)
{
    // A name that ends in a number keeps it apart from the copy's number: "BRASS 1 (2)".
    const auto last = base.getLastCharacter();
    return last >= '0' && last <= '9' ? base + " (" + juce::String (number) + ")"
                                      : base + " " + juce::String (number);
}
} // namespace

UniqueNames::UniqueNames (const juce::StringArray& taken)
{
    for (const auto& name : taken)
        take (name);
}

void UniqueNames::take (const juce::String& name) { used.insert (name.toLowerCase().toStdString()); }

// The next number to try for a name is kept: the numbers below it are all taken already, and
// names are only ever added, so each search goes on where the last one for that name stopped.
// That keeps a run linear when thousands of voices share one name.
juce::String UniqueNames::next (const juce::String& name)
{
    const auto base = name.trim().isEmpty() ? juce::String ("Voice") : name.trim();
    const auto key = base.toLowerCase().toStdString();
    auto candidate = base;
    if (used.count (key) != 0)
    {
        auto& number = nextNumber.try_emplace (key, 2).first->second;
        do
            candidate = numberedCopy (base, number++);
        while (used.count (candidate.toLowerCase().toStdString()) != 0);
    }
    take (candidate);
    return candidate;
}

juce::StringArray makeUniqueNames (const juce::StringArray& names, const juce::StringArray& taken)
{
    UniqueNames unique (taken);
    juce::StringArray result;
    for (const auto& name : names)
        result.add (unique.next (name));
    return result;
}
} // namespace SysexMapping
