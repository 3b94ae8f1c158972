#pragma once

// The voice loop as templates over the lane type of a kernel source (engine/LaneOps.h), so that
// every instruction set compiles the same loop in a file of its own. Include only from
// kernels/DspKernelsBody.h.

#include "engine/AlgorithmTable.h"
#include "engine/ConstantDispatch.h"
#include "engine/PortableBuiltins.h"
#include "engine/VoiceRenderer.h"
#include "parameters/ParameterChoices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace VoiceLoopDetail
{
// carrierSum / √(number of carriers) keeps one to four carriers at a similar loudness.
constexpr std::array<float, 5> sqrtCarrierCount{1.0f, 1.0f, 1.41421356f, 1.73205081f, 2.0f};
constexpr float modulatorOutputScale = 1.1f;
constexpr float feedbackScale = 0.55f;

// Voices are rendered in groups of four lanes, up to the last group with an active voice.
constexpr int groupSize = 4;

// The code readWave is built in, once per algorithm, operator and lane count: the sine, the other
// shapes of the sine family (the same table read, then a step chosen at run time), and the
// band-limited shapes (one body, the shape's table chosen at run time). A body for each wave made
// the voice loop a third larger and no faster.
enum class WaveBody
{
    sine,
    shapedSine,
    bandLimited
};

constexpr WaveBody bodyOf (OperatorWave wave) noexcept
{
    return isBandLimited (wave) ? WaveBody::bandLimited
                                : (wave == OperatorWave::sine ? WaveBody::sine : WaveBody::shapedSine);
}

/** A wave of the sine family from the sine at the same position; cycle is the position within
    the cycle, [0, 1). */
inline float shapeSine (OperatorWave wave, double cycle, float sine) noexcept
{
    if (wave == OperatorWave::halfSine)
        return cycle >= 0.5 ? 0.0f : sine;
    if (wave == OperatorWave::absSine)
        return std::abs (sine);
    // quarterSine: two rising quarter-sine pulses per cycle
    return (cycle < 0.25 || (cycle >= 0.5 && cycle < 0.75)) ? std::abs (sine) : 0.0f;
}

/** What a run reads of one operator's settings, worked out once for the run: the settings do not
    change within it. */
struct OperatorRun
{
    bool audible = false;         // Level ≠ 0: the wave is read
    bool keepsVoiceAlive = false; // Level > 0: as a carrier, its envelope keeps the voice sounding
    bool amOn = false;
    bool modulated = false; // operator 4 only: feedback > 0
    WaveBody body = WaveBody::sine;
    OperatorWave wave = OperatorWave::sine;
    const float* table = nullptr; // the sine, or the first level of the band-limited shape
};

// Operator indices (0 is operator 1) in rendering order: modulators from the highest down, then
// carriers from the highest down.
constexpr std::array<int, 4> renderOrder (const AlgorithmRow& row)
{
    std::array<int, 4> order{};
    size_t n = 0;
    for (int k = 3; k >= 0; --k)
        if (! row.isCarrier[(size_t) k])
            order[n++] = k;
    for (int k = 3; k >= 0; --k)
        if (row.isCarrier[(size_t) k])
            order[n++] = k;
    return order;
}

// In that order every modulator of an operator comes before it, and the carriers keep their
// relative order from operator 4 down (the order of the carrier sum).
constexpr bool renderOrderIsSound (const AlgorithmRow& row)
{
    const auto order = renderOrder (row);
    int lastCarrier = 4;
    for (size_t i = 0; i < 4; ++i)
    {
        const int k = order[i];
        for (size_t j = i + 1; j < 4; ++j)
            if ((row.modulationMask[(size_t) k] & (1 << order[j])) != 0)
                return false;
        if (row.isCarrier[(size_t) k])
        {
            if (k >= lastCarrier)
                return false;
            lastCarrier = k;
        }
    }
    return true;
}

static_assert (
    []
    {
        for (const auto& row : AlgorithmTable)
            if (! renderOrderIsSound (row))
                return false;
        return true;
    }());
} // namespace VoiceLoopDetail

/** One sample of every active lane, with the operations of LaneOps (engine/LaneOps.h) where a
    vector unit does better than a plain loop. */
// Two samples of the lanes (or the last one of a run), called for each pair of samples of a run: a
// function of its own, holding each sample as a body of straight-line code, so that every lane
// loop is outermost, vectorises as a loop and is not unrolled into the loop over the samples, and
// the call's cost is shared by two samples.
#if defined(__GNUC__) || defined(__clang__)
#define ORVANE_VOICE_LOOP_SAMPLE __attribute__ ((noinline, flatten))
#else
#define ORVANE_VOICE_LOOP_SAMPLE
#endif

template <typename LaneOps> class VoiceLoop
{
public:
    VoiceLoop (VoiceLanes& voiceLanes, VoiceFilterBank& filterBank, const WaveTables& waveTables,
               const VoiceParams& voiceParams, const TuningTable& tuningTable) noexcept
        : lanes (voiceLanes)
        , filters (filterBank)
        , tables (waveTables)
        , params (voiceParams)
        , tuning (tuningTable)
    {
    }

    /** See VoiceRenderer::renderRun. */
    VoiceRenderer::Run renderRun (const ModulationRun& modulation, int count, float* left,
                                  float* right) noexcept;

private:
    struct RunState;

    template <int numLanes>
    VoiceRenderer::Run renderRunOf (const ModulationRun& modulation, int count, unsigned activeMask,
                                    float* left, float* right) noexcept;

    template <int algorithm, int numLanes>
    VoiceRenderer::Run renderRunWith (const ModulationRun& modulation, int count, unsigned activeMask,
                                      float* left, float* right) noexcept;

    template <int numLanes> void updateModScale (const ModulationFrame& frame, RunState& run) noexcept;

    template <int numLanes>
    void updatePitches (const ModulationFrame& frame, unsigned activeMask, RunState& run) noexcept;

    template <int algorithm, int numLanes, int samples>
    ORVANE_VOICE_LOOP_SAMPLE VoiceRenderer::Run renderSamples (RunState& run, int s) noexcept;

    template <int algorithm, int numLanes> unsigned renderOneSample (RunState& run, int s) noexcept;

    template <int algorithm, int numLanes>
    void renderLanes (const ModulationFrame& frame, const RunState& run, bool incrementsBelowOne,
                      Lanes<float>& y, Lanes<float>& sounding) noexcept;

    template <int algorithm, int k, int numLanes>
    void renderOperator (const ModulationFrame& frame, const RunState& run, bool incrementsBelowOne,
                         std::array<Lanes<float>, 4>& mod, Lanes<float>& carrierSum,
                         Lanes<float>& sounding) noexcept;

    template <int algorithm, int k, VoiceLoopDetail::WaveBody body, bool modulated, int numLanes>
    void readWave (const ModulationFrame& frame, const VoiceLoopDetail::OperatorRun& settings,
                   const Lanes<float>& modScale, std::array<Lanes<float>, 4>& mod,
                   Lanes<float>& carrierSum) noexcept;

    VoiceLanes& lanes;
    VoiceFilterBank& filters;
    const WaveTables& tables;
    const VoiceParams& params;
    const TuningTable& tuning;
};

/** One operator's output from its phases (advanced already), for its wave (of body): the read
    positions and gains, the table read, and where the output goes (the carrier sum or the
    operator's modulation slot, and operator 4's feedback history), in one function so that the
    lanes stay in registers from the phases to the output. modulated: the operator has an input
    (modulators or feedback). */
template <typename LaneOps>
template <int algorithm, int k, VoiceLoopDetail::WaveBody body, bool modulated, int numLanes>
void VoiceLoop<LaneOps>::readWave (const ModulationFrame& frame, const VoiceLoopDetail::OperatorRun& settings,
                                   const Lanes<float>& modScale, std::array<Lanes<float>, 4>& mod,
                                   Lanes<float>& carrierSum) noexcept
{
    using namespace VoiceLoopDetail;
    constexpr AlgorithmRow row = AlgorithmTable[(size_t) algorithm];
    constexpr int mask = row.modulationMask[(size_t) k];
    constexpr bool sineFamily = body != WaveBody::bandLimited;
    constexpr int size = sineFamily ? WaveTables::sineSize : WaveTables::bandLimitedSize;
    constexpr size_t end = numLanes;
    const OperatorWave wave = settings.wave;
    const auto& op = lanes.operators[(size_t) k];

    // Gains. Without AM the gain is noteGain × level exactly (× 1 changes nothing), one product less.
    alignas (64) Lanes<float> g;
    const bool amOn = settings.amOn;
    const float am = frame.amGain;
    for (size_t v = 0; v < end; ++v)
    {
        g[v] = op.noteGain[v] * op.envelope.level[v];
        if (amOn)
            g[v] *= am;
    }

    // Read positions in cycles, from the modulation input and the phase to the table index and
    // fraction, in one loop so that the positions stay in registers.
    alignas (64) Lanes<double> cycle;
    alignas (64) Lanes<int> index;
    alignas (64) Lanes<float> fraction;
    for (size_t v = 0; v < end; ++v)
    {
        if constexpr (! modulated)
        {
            // Without an input the position would be 0 + phase, and a phase lies in [0, 1) or is a
            // NaN (see renderOperator; never −0): its position within the cycle, by either way
            // below, is the phase itself, bit for bit (x − 0 = x; NaN − NaN keeps x's NaN).
            const double x = op.phase[v];
            if constexpr (body == WaveBody::shapedSine)
                cycle[v] = x;
            WaveTables::tablePosition (x, size, index[v], fraction[v]);
            continue;
        }

        // The input starts from its first term where 0 + term would: the two differ only for a
        // term of −0, and so only in the sign of a zero sum, which the phase added next (≥ +0)
        // makes +0 either way.
        float m;
        if constexpr (k == 3)
        {
            m = (lanes.feedback0[v] + lanes.feedback1[v]) * params.feedback * feedbackScale;
        }
        else
        {
            constexpr int firstInput = (mask & 8) != 0 ? 3 : (mask & 4) != 0 ? 2 : (mask & 2) != 0 ? 1 : 0;
            m = mod[(size_t) firstInput][v];
            if constexpr ((mask & 4) != 0 && firstInput > 2)
                m += mod[2][v];
            if constexpr ((mask & 2) != 0 && firstInput > 1)
                m += mod[1][v];
            if constexpr ((mask & 1) != 0 && firstInput > 0)
                m += mod[0][v];
        }
        const double x = (double) m + op.phase[v];

        // Only the shapes that test the position need it wrapped (see LaneOps::cyclePosition).
        const double f = LaneOps::cyclePosition (x);
        if constexpr (body == WaveBody::shapedSine)
            cycle[v] = LaneOps::wrapped (f);
        WaveTables::tablePosition (f, size, index[v], fraction[v]);
    }

    // Lanes with zero gain read too (their result is multiplied by 0): no branch per lane.
    // The levels of a shape follow each other in memory: one index reaches every level.
    static_assert (sizeof (std::array<float, WaveTables::bandLimitedSize + 1>) ==
                   sizeof (float) * (WaveTables::bandLimitedSize + 1));
    const float* table = settings.table;
    if constexpr (! sineFamily)
        for (size_t v = 0; v < end; ++v)
            index[v] += op.bandLevel[v] * (WaveTables::bandLimitedSize + 1);

    alignas (64) Lanes<float> lo;
    alignas (64) Lanes<float> hi;
    LaneOps::template loadEntryPairs<end> (table, index, lo, hi);

    alignas (64) Lanes<float> out;
    for (size_t v = 0; v < end; ++v)
    {
        float value = lo[v] + fraction[v] * (hi[v] - lo[v]);

        if constexpr (body == WaveBody::shapedSine)
            value = shapeSine (wave, cycle[v], value);

        out[v] = g[v] * value;
    }

    if constexpr (row.isCarrier[(size_t) k])
    {
        for (size_t v = 0; v < end; ++v)
            carrierSum[v] += out[v];
    }
    else
    {
        for (size_t v = 0; v < end; ++v)
            mod[(size_t) k][v] = out[v] * modScale[v] * modulatorOutputScale;
    }

    if constexpr (k == 3)
    {
        for (size_t v = 0; v < end; ++v)
        {
            lanes.feedback1[v] = lanes.feedback0[v];
            lanes.feedback0[v] = out[v];
        }
    }
}

template <typename LaneOps>
template <int algorithm, int k, int numLanes>
void VoiceLoop<LaneOps>::renderOperator (const ModulationFrame& frame, const RunState& run,
                                         bool incrementsBelowOne, std::array<Lanes<float>, 4>& mod,
                                         Lanes<float>& carrierSum, Lanes<float>& sounding) noexcept
{
    using namespace VoiceLoopDetail;
    constexpr AlgorithmRow row = AlgorithmTable[(size_t) algorithm];
    constexpr int mask = row.modulationMask[(size_t) k];
    const OperatorRun& settings = run.operators[(size_t) k];
    auto& op = lanes.operators[(size_t) k];
    constexpr size_t end = numLanes;

    op.envelope.template step<LaneOps, end>();

    // Phases, advanced before they are read. A phase starts at 0 and its increment is a frequency
    // over the rate, never negative, so a phase lies in [0, 1) or is a NaN (from an infinite
    // increment) ever after; readWave relies on that.
    if (incrementsBelowOne)
    {
        // p lies in [0, 2) (or is a NaN): the wrap subtracts exactly 1 where p ≥ 1.
        for (size_t v = 0; v < end; ++v)
            op.phase[v] = LaneOps::wrapBelowTwo (op.phase[v] + op.increment[v]);
    }
    else
    {
        for (size_t v = 0; v < end; ++v)
        {
            double p = op.phase[v] + op.increment[v];
            if (p >= 1.0)
                p -= std::floor (p);
            op.phase[v] = p;
        }
    }

    // An operator at Level 0 is silent and modulates nothing: only its envelope and phase advance.
    if (! settings.audible)
    {
        if constexpr (! row.isCarrier[(size_t) k])
            for (size_t v = 0; v < end; ++v)
                mod[(size_t) k][v] = 0.0f;
        if constexpr (k == 3)
            for (size_t v = 0; v < end; ++v)
            {
                lanes.feedback1[v] = lanes.feedback0[v];
                lanes.feedback0[v] = 0.0f;
            }
    }
    else
    {
        // Operator 4 has no modulators; its feedback is its input where it is on.
        constexpr bool hasModulators = mask != 0;
        withConstant<WaveBody::sine, WaveBody::shapedSine, WaveBody::bandLimited> (
            settings.body,
            [&] (auto bodyConstant)
            {
                constexpr WaveBody body = decltype (bodyConstant)::value;
                if constexpr (k == 3)
                {
                    withConstant<true, false> (
                        settings.modulated,
                        [&] (auto modulated)
                        {
                            readWave<algorithm, k, body, decltype (modulated)::value, numLanes> (
                                frame, settings, run.modScale, mod, carrierSum);
                        });
                }
                else
                {
                    readWave<algorithm, k, body, hasModulators, numLanes> (frame, settings, run.modScale, mod,
                                                                           carrierSum);
                }
            });
    }

    if constexpr (row.isCarrier[(size_t) k])
        if (settings.keepsVoiceAlive)
            for (size_t v = 0; v < end; ++v)
                sounding[v] = std::max (sounding[v], op.envelope.running[v]);
}

template <typename LaneOps>
template <int algorithm, int numLanes>
void VoiceLoop<LaneOps>::renderLanes (const ModulationFrame& frame, const RunState& run,
                                      bool incrementsBelowOne, Lanes<float>& y,
                                      Lanes<float>& sounding) noexcept
{
    using namespace VoiceLoopDetail;
    constexpr int numCarriers = AlgorithmTable[(size_t) algorithm].numCarriers();

    // The modulators from operator 4 down, then the carriers from operator 4 down: each row
    // modulates an operator only from higher-numbered modulators, and no carrier modulates, so
    // every input is ready when it is read, and the carriers are summed in the order 4, 3, 2, 1.
    // Modulators first puts the independent chains of a row (2 → 1 beside 4 → 3) side by side.
    // Only modulators' slots are read, and every modulator writes its slot.
    alignas (64) std::array<Lanes<float>, 4> mod;
    alignas (64) Lanes<float> carrierSum{};
    constexpr auto order = renderOrder (AlgorithmTable[(size_t) algorithm]);
    renderOperator<algorithm, order[0], numLanes> (frame, run, incrementsBelowOne, mod, carrierSum, sounding);
    renderOperator<algorithm, order[1], numLanes> (frame, run, incrementsBelowOne, mod, carrierSum, sounding);
    renderOperator<algorithm, order[2], numLanes> (frame, run, incrementsBelowOne, mod, carrierSum, sounding);
    renderOperator<algorithm, order[3], numLanes> (frame, run, incrementsBelowOne, mod, carrierSum, sounding);

    for (size_t v = 0; v < (size_t) numLanes; ++v)
    {
        // Dividing by 1 or 2 is exact, so those cases skip the division.
        if constexpr (numCarriers == 1)
            y[v] = carrierSum[v];
        else if constexpr (numCarriers == 4)
            y[v] = carrierSum[v] * 0.5f;
        else
            y[v] = carrierSum[v] / sqrtCarrierCount[(size_t) numCarriers];
    }
}

// What a run keeps from one sample to the next: the block's settings it reads on every sample, and
// the pitch and modulator scale of the last sample where they can be taken again unchanged.
template <typename LaneOps> struct VoiceLoop<LaneOps>::RunState
{
    bool glideOn = false;
    float glideCoefficient = 0.0f;
    float offset = 0.0f;
    bool identityTuning = true;
    bool filterActive = false;
    std::array<VoiceLoopDetail::OperatorRun, 4> operators{};

    // The run's modulation and outputs, and the lanes active throughout.
    ModulationRun modulation;
    float* left = nullptr;
    float* right = nullptr;
    unsigned activeMask = 0;

    // Set after a sample on which no lane's pitch moved, no tuned pitch was looked up and no
    // increment was refreshed: with the same bend and vibrato the next sample's glide, lookup and
    // refresh would change nothing either, so it skips them.
    std::uint32_t pitchUnsettled = 1; // 0 once settled
    std::uint32_t settledVibrato = 0;

    // The modulator scale, kept while the brightness stays the same (the wheel's brightness gain
    // holds for the run).
    std::uint32_t modScaleStale = 1; // 0 once computed
    std::uint32_t modScaleBrightness = 0;
    alignas (64) Lanes<float> modScale;
};

namespace VoiceLoopDetail
{
inline std::uint32_t bitsOf (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}
} // namespace VoiceLoopDetail

template <typename LaneOps>
VoiceRenderer::Run VoiceLoop<LaneOps>::renderRun (const ModulationRun& modulation, int count, float* left,
                                                  float* right) noexcept
{
    using namespace VoiceLoopDetail;
    const unsigned activeMask = lanes.activeMask;
    if (activeMask == 0 || count <= 0)
        return {};

    // Lanes up to the last group with an active voice are rendered (the allocator fills the lowest
    // free slots, so one or a few voices take one group). A fixed lane count per call lets every
    // lane loop vectorise without remainder handling; three sizes keep the amount of generated
    // code (and its compile time) moderate; three groups take 16. The active lanes change only
    // where a voice ends, which ends the run.
    static_assert (laneCount == 16, "the lane loops come in 4, 8 and 16 lanes");
    const int numLanes = (highestSetBit (activeMask) / groupSize + 1) * groupSize;
    return withConstant<4, 8, 16> (numLanes,
                                   [&] (auto lanesConstant) {
                                       return renderRunOf<decltype (lanesConstant)::value> (
                                           modulation, count, activeMask, left, right);
                                   });
}

template <typename LaneOps>
template <int numLanes>
VoiceRenderer::Run VoiceLoop<LaneOps>::renderRunOf (const ModulationRun& modulation, int count,
                                                    unsigned activeMask, float* left, float* right) noexcept
{
    return withIndex<(int) AlgorithmTable.size()> (
        std::clamp (params.algorithm, 0, (int) AlgorithmTable.size() - 1),
        [&] (auto algorithm)
        {
            return renderRunWith<decltype (algorithm)::value, numLanes> (modulation, count, activeMask, left,
                                                                         right);
        });
}

template <typename LaneOps>
template <int algorithm, int numLanes>
VoiceRenderer::Run VoiceLoop<LaneOps>::renderRunWith (const ModulationRun& modulation, int count,
                                                      unsigned activeMask, float* left, float* right) noexcept
{
    // The settings are read once: as memory that the lane writes might alias, they would be read
    // again on every sample.
    RunState run;
    run.glideOn = params.glideSeconds > VoiceRenderer::minimumGlideSeconds;
    run.glideCoefficient = run.glideOn ? params.glideCoefficient : 0.0f;
    run.offset = params.tuneSemitones;
    run.identityTuning = tuning.identity;
    run.filterActive = params.filterActive;
    for (size_t k = 0; k < 4; ++k)
    {
        const auto& settings = params.operators[k];
        auto& op = run.operators[k];
        op.audible = settings.levelGain != 0.0f;
        op.keepsVoiceAlive = settings.levelGain > 0.0f;
        op.amOn = settings.amOn;
        op.modulated = k == 3 && params.feedback > 0.0f;
        // A wave outside the choices plays as the last one.
        op.wave = settings.wave >= OperatorWave::sine && settings.wave < OperatorWave::count
                      ? settings.wave
                      : OperatorWave::triangle;
        op.body = VoiceLoopDetail::bodyOf (op.wave);
        op.table = op.body == VoiceLoopDetail::WaveBody::bandLimited
                       ? tables.bandLimitedData (indexOf (op.wave) - indexOf (OperatorWave::saw), 0)
                       : tables.sineData();
    }

    run.modulation = modulation;
    run.left = left;
    run.right = right;
    run.activeMask = activeMask;

    for (int s = 0; s < count;)
    {
        const auto rendered = count - s >= 2 ? renderSamples<algorithm, numLanes, 2> (run, s)
                                             : renderSamples<algorithm, numLanes, 1> (run, s);
        s += rendered.rendered;
        if (rendered.ended != 0)
            return {s, rendered.ended};
    }
    return {count, 0};
}

template <typename LaneOps>
template <int algorithm, int numLanes, int samples>
VoiceRenderer::Run VoiceLoop<LaneOps>::renderSamples (RunState& run, int s) noexcept
{
    static_assert (samples == 1 || samples == 2);
    const unsigned ended = renderOneSample<algorithm, numLanes> (run, s);
    if (samples == 1 || ended != 0)
        return {1, ended};
    return {2, renderOneSample<algorithm, numLanes> (run, s + 1)};
}

template <typename LaneOps>
template <int numLanes>
void VoiceLoop<LaneOps>::updateModScale (const ModulationFrame& frame, RunState& run) noexcept
{
    using namespace VoiceLoopDetail;
    for (size_t v = 0; v < (size_t) numLanes; ++v)
        run.modScale[v] = lanes.velocityBrightness[v] * lanes.pressureGain[v] * frame.wheelBrightnessGain *
                          frame.brightness;
    run.modScaleStale = 0;
    run.modScaleBrightness = bitsOf (frame.brightness);
}

template <typename LaneOps>
template <int numLanes>
void VoiceLoop<LaneOps>::updatePitches (const ModulationFrame& frame, unsigned activeMask,
                                        RunState& run) noexcept
{
    using namespace VoiceLoopDetail;
    constexpr size_t end = numLanes;

    // Glide and the pitch exponent of every lane at once; an idle lane keeps its pitch.
    alignas (64) Lanes<float> exponent;
    alignas (64) Lanes<int> pitchMoved;
    const bool glideOn = run.glideOn;
    const float glideCoefficient = run.glideCoefficient;
    const float offset = run.offset;
    const auto glide = [&] (size_t v)
    {
        const float note = lanes.note[v];
        const float previous = lanes.pitch[v];
        const float glided = glideOn ? note + (previous - note) * glideCoefficient : note;
        const float pitch = lanes.activeLanes[v] != 0.0f ? glided : previous;
        lanes.pitch[v] = pitch;
        pitchMoved[v] = -(int) (bitsOf (pitch) != bitsOf (previous));
        return pitch;
    };
    // The note's own bend joins the global one; as +0 it changes no sum.
    const auto exponentOf = [&] (float pitch, size_t v)
    {
        return (pitch + offset + frame.bendSemitones + lanes.noteBend[v] + frame.vibratoSemitones - 69.0f) /
               12.0f;
    };

    // The glided pitch is a note position. Standard tuning plays it as it is; another tuning
    // turns it into the pitch played, looked up only for a lane whose position moved (a new
    // note, a glide) or after the tuning changed. The offsets (transpose, fine tune, bend,
    // vibrato) stay semitones of 100 cents on top of it.
    bool lookedUp = false;
    if (run.identityTuning)
    {
        for (size_t v = 0; v < end; ++v)
            exponent[v] = exponentOf (glide (v), v);
    }
    else
    {
        alignas (64) Lanes<int> moved;
        for (size_t v = 0; v < end; ++v)
        {
            const float pitch = glide (v);
            moved[v] = -(int) (lanes.activeLanes[v] != 0.0f) & -(int) (pitch != lanes.tunedFrom[v]);
        }
        if (LaneOps::template any<0, end> (moved))
        {
            lookedUp = true;
            for (unsigned bits = activeMask; bits != 0; bits &= bits - 1)
            {
                const auto slot = (size_t) lowestSetBit (bits);
                if (moved[slot] != 0)
                {
                    lanes.tunedPitch[slot] = tuning.tunedPitch (lanes.pitch[slot]);
                    lanes.tunedFrom[slot] = lanes.pitch[slot];
                }
            }
        }
        for (size_t v = 0; v < end; ++v)
            exponent[v] = exponentOf (lanes.tunedPitch[v], v);
    }

    alignas (64) Lanes<int> refresh;
    for (size_t v = 0; v < end; ++v)
        refresh[v] = -(int) (lanes.activeLanes[v] != 0.0f) & -(int) (exponent[v] != lanes.pitchExponent[v]);
    const bool refreshed = LaneOps::template any<0, end> (refresh);
    if (refreshed)
    {
        // With vibrato the exponents of every voice move on every sample: with more than one
        // voice, every lane is refreshed at once, with the fast exponential. Without vibrato they
        // move only at a note, a glide or a bend, and a single voice is one lane: the lanes that
        // moved take the library's exponential, as the sound has always had it.
        const bool severalVoices = (activeMask & (activeMask - 1)) != 0;
        if (frame.vibratoSemitones != 0.0f && severalVoices)
        {
            // The exponent's terms of one lane, and those common to all, summed apart.
            alignas (64) Lanes<float> lanePitch;
            const auto& ownPitch = run.identityTuning ? lanes.pitch : lanes.tunedPitch;
            for (size_t v = 0; v < end; ++v)
                lanePitch[v] = ownPitch[v] + lanes.noteBend[v];
            const float common = offset + frame.bendSemitones + frame.vibratoSemitones;
            lanes.refreshIncrementsWhere<LaneOps, end> (exponent, lanePitch, common, refresh, params);
        }
        else
        {
            for (unsigned bits = activeMask; bits != 0; bits &= bits - 1)
            {
                const int slot = lowestSetBit (bits);
                if (exponent[(size_t) slot] != lanes.pitchExponent[(size_t) slot])
                    lanes.refreshIncrements (slot, exponent[(size_t) slot], params);
            }
        }

        // Only a refresh can raise an increment to a cycle per sample or more. A lane that ends
        // sets its flag again but leaves this false until the next refresh: the general phase
        // wrap gives the same phases, so that costs only time. Every lane counts here, idle
        // ones too, as before the passes were narrowed: the choice of wrap stays the same.
        int belowOne = 1;
        for (size_t v = 0; v < (size_t) laneCount; ++v)
            belowOne &= lanes.incrementsBelowOne[v];
        lanes.allIncrementsBelowOne = belowOne != 0;
    }

    run.pitchUnsettled = (LaneOps::template any<0, end> (pitchMoved) || lookedUp || refreshed) ? 1u : 0u;
    run.settledVibrato = bitsOf (frame.vibratoSemitones);
}

template <typename LaneOps>
template <int algorithm, int numLanes>
unsigned VoiceLoop<LaneOps>::renderOneSample (RunState& run, int s) noexcept
{
    using namespace VoiceLoopDetail;
    // The frame is made here, in registers: of its values only the LFO's and the brightness move
    // within a run.
    const ModulationFrame frame = run.modulation.frameAt (s);
    const unsigned activeMask = run.activeMask;
    float& left = run.left[s];
    float& right = run.right[s];
    // Every lane past the rendered ones is idle: its pitch stays, it needs no new increments,
    // adds +0 to the sum and cannot end. So the per-lane passes stop at end as well.
    constexpr size_t end = numLanes;

    // The modulator scale of every lane; only the brightness changes it within a run.
    const std::uint32_t scaleChanged =
        run.modScaleStale | (bitsOf (frame.brightness) ^ run.modScaleBrightness);
    // The bend holds for the run, so only the vibrato can unsettle the pitch from the frame.
    const std::uint32_t pitchChanged =
        run.pitchUnsettled | (bitsOf (frame.vibratoSemitones) ^ run.settledVibrato);
    if ((scaleChanged | pitchChanged) != 0)
    {
        if (scaleChanged != 0)
            updateModScale<numLanes> (frame, run);
        if (pitchChanged != 0)
            updatePitches<numLanes> (frame, activeMask, run);
    }
    const bool incrementsBelowOne = lanes.allIncrementsBelowOne;

    // Idle lanes among the rendered ones have zero gain, read a table entry and add nothing.
    // Every lane of y is written.
    alignas (64) Lanes<float> y;
    alignas (64) Lanes<float> sounding;
    for (size_t v = 0; v < end; ++v)
        sounding[v] = 0.0f;
    renderLanes<algorithm, numLanes> (frame, run, incrementsBelowOne, y, sounding);

    // A voice lives exactly as long as one of its carriers has a running envelope and a Level
    // above 0; the filter runs for those only.
    if (run.filterActive)
    {
        alignas (64) Lanes<float> heard;
        for (size_t v = 0; v < end; ++v)
            heard[v] = (lanes.activeLanes[v] != 0.0f && sounding[v] != 0.0f) ? 1.0f : 0.0f;
        filters.render<numLanes, LaneOps> (y, heard, lanes.note, lanes.cutoffOffset, params, frame);
    }

    // Each voice that sounded adds its share in slot order; the others add +0, which leaves the
    // sum unchanged: it is never −0, as it starts from the engine's +0 and a rounded sum is −0
    // only when both terms are. So the lanes past the rendered groups, all +0, can be left out.
    alignas (64) Lanes<float> yLeft;
    alignas (64) Lanes<float> yRight;
    alignas (64) Lanes<int> ended;
    for (size_t v = 0; v < end; ++v)
    {
        // Comparisons combined without branches, so that the loop vectorises.
        const int active = (int) (lanes.activeLanes[v] != 0.0f);
        const int heard = active & (int) (sounding[v] != 0.0f);
        ended[v] = active & (int) (sounding[v] == 0.0f);
        yLeft[v] = heard != 0 ? y[v] * lanes.leftGain[v] : 0.0f;
        yRight[v] = heard != 0 ? y[v] * lanes.rightGain[v] : 0.0f;
    }

    float sumLeft = left;
    float sumRight = right;
    for (size_t v = 0; v < end; ++v)
    {
        sumLeft += yLeft[v];
        sumRight += yRight[v];
    }
    left = sumLeft;
    right = sumRight;

    unsigned endedMask = 0;
    if (LaneOps::template any<0, end> (ended))
        for (unsigned bits = activeMask; bits != 0; bits &= bits - 1)
        {
            const int slot = lowestSetBit (bits);
            if (sounding[(size_t) slot] == 0.0f)
                endedMask |= 1u << slot;
        }
    return endedMask;
}
