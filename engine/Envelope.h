#pragma once

#include "engine/Lanes.h"

/** Stage of an envelope; the values are part of the engine's documented state. */
enum class EnvelopeStage : int
{
    Idle = 0,
    Attack = 1,
    Decay = 2,
    Release = 3
};

/** The law of one stage: level = target + (level − target) × coef each sample, until the level
    reaches upperLimit or falls below lowerLimit, which ends the stage. */
struct EnvelopeLaw
{
    float target = 0.0f;
    float coef = 1.0f;
    float upperLimit = 3.0e38f;
    float lowerLimit = -3.0e38f;
};

/** Per-sample multipliers of the attack, decay and release stages. */
struct EnvelopeCoefficients
{
    float attack = 0.0f;
    float decay = 0.0f;
    float release = 0.0f;
};

/** The four-stage exponential envelopes (idle, attack, decay to sustain, release) of one
    operator, or of the filter, in every voice slot: one lane per slot, so that stepping them runs
    across voices in vector registers. Each lane follows the law of its stage (see EnvelopeLaw). */
struct EnvelopeLanes
{
    static constexpr float minimumTimeSeconds = 0.0002f;
    static constexpr float silentLevel = 0.0001f;

    /** Coefficients from times in seconds, a time multiplier (rate scaling, 1 for none) applied
        before the 0.0002 s minimum, and the sample rate in Hz. */
    static EnvelopeCoefficients coefficientsFor (float attackSeconds, float decaySeconds,
                                                 float releaseSeconds, float timeScale,
                                                 double sampleRate) noexcept;

    /** The law of a stage for the given sustain level 0..1 and coefficients. */
    static EnvelopeLaw lawFor (EnvelopeStage stage, float sustainLevel,
                               const EnvelopeCoefficients& c) noexcept;

    /** Every lane idle at level 0. */
    EnvelopeLanes() noexcept;

    /** New coefficients and sustain for lane v; its current stage continues under them. */
    void setCoefficients (int v, const EnvelopeCoefficients& newCoefficients, float sustainLevel) noexcept
    {
        coefficients[(size_t) v] = newCoefficients;
        sustain[(size_t) v] = sustainLevel;
        enterStage (v, stage[(size_t) v]);
    }

    /** Sets lane v to the given stage's law, its level unchanged. */
    void enterStage (int v, EnvelopeStage newStage) noexcept;

    /** Steps every one of the first n lanes by one sample and moves on those whose level crossed
        a stage limit. LaneOps: the lane type of the calling kernel (engine/LaneOps.h). */
    template <typename LaneOps, size_t n> void step() noexcept
    {
        // One law for every stage: attack towards 1.3, decay towards the sustain level, release
        // towards 0 (level × coef exactly); an idle lane holds 0. Only a stage change branches.
        alignas (64) Lanes<int> crossed;
        for (size_t v = 0; v < n; ++v)
        {
            const float newLevel = target[v] + (level[v] - target[v]) * coef[v];
            level[v] = newLevel;
            crossed[v] = -(int) (newLevel >= upperLimit[v]) | -(int) (newLevel < lowerLimit[v]);
        }
        if (LaneOps::template any<0, n> (crossed))
            for (size_t v = 0; v < n; ++v)
                if (level[v] >= upperLimit[v] || level[v] < lowerLimit[v])
                    changeStage ((int) v);
    }

    /** As step, for the first n lanes where on[v] ≠ 0 only; the others keep their level and stage. */
    template <typename LaneOps, size_t n> void stepWhere (const Lanes<float>& on) noexcept
    {
        alignas (64) Lanes<int> crossed;
        for (size_t v = 0; v < n; ++v)
        {
            const float stepped = target[v] + (level[v] - target[v]) * coef[v];
            const float newLevel = on[v] != 0.0f ? stepped : level[v];
            level[v] = newLevel;
            crossed[v] = -((int) (on[v] != 0.0f) &
                           ((int) (newLevel >= upperLimit[v]) | (int) (newLevel < lowerLimit[v])));
        }
        if (LaneOps::template any<0, n> (crossed))
            for (size_t v = 0; v < n; ++v)
                if (on[v] != 0.0f && (level[v] >= upperLimit[v] || level[v] < lowerLimit[v]))
                    changeStage ((int) v);
    }

    /** Moves lane v on after its level crossed a stage limit: attack ends at 1 in decay, decay and
        release end idle at 0. */
    void changeStage (int v) noexcept;

    /** Attack from the current level. */
    void start (int v) noexcept { enterStage (v, EnvelopeStage::Attack); }

    /** Release unless idle. */
    void release (int v) noexcept
    {
        if (stage[(size_t) v] != EnvelopeStage::Idle)
            enterStage (v, EnvelopeStage::Release);
    }

    /** Idle at level 0. */
    void kill (int v) noexcept
    {
        level[(size_t) v] = 0.0f;
        enterStage (v, EnvelopeStage::Idle);
    }

    alignas (64) Lanes<float> level{};
    alignas (64) Lanes<float> target{};
    alignas (64) Lanes<float> coef{};
    alignas (64) Lanes<float> upperLimit{};
    alignas (64) Lanes<float> lowerLimit{};
    alignas (64) Lanes<float> running{}; // 1 while the envelope is not idle
    Lanes<EnvelopeStage> stage{};
    Lanes<EnvelopeCoefficients> coefficients{};
    Lanes<float> sustain{};
};

/** Key scaling around middle C and the velocity law. */
namespace KeyScaling
{
/** Octaves of the note above middle C (60), 0 at or below it. */
float octavesAbove (int note) noexcept;

/** Time multiplier 2^(−1.5 × rateScaling × octavesAbove); rateScaling 0..1. */
float rateScale (float rateScaling, int note) noexcept;

/** Gain 2^(−2 × levelScaling × octavesAbove); levelScaling 0..1. */
float levelScaleGain (float levelScaling, int note) noexcept;

/** sensitivity × v² + (1 − sensitivity), velocity and sensitivity 0..1. */
float velocityGain (float sensitivity, float velocity) noexcept;
} // namespace KeyScaling
