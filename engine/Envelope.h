#pragma once

#include <array>
#include <cstddef>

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

/** Four-stage exponential envelope (idle, attack, decay to sustain, release), stepped per sample. */
class Envelope
{
public:
    static constexpr float minimumTimeSeconds = 0.0002f;
    static constexpr float silentLevel = 0.0001f;

    /** Sets the rate the coefficients are computed for, in Hz. */
    void setSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }

    /** Fills the coefficients from times in seconds, sustain 0..1 and a time multiplier (rate
        scaling, 1 for none) that is applied before the 0.0002 s minimum. */
    void setCoefficients (float attackSeconds, float decaySeconds, float sustainLevel, float releaseSeconds,
                          float timeScale = 1.0f) noexcept;

    /** Coefficients from times in seconds, a time multiplier applied before the 0.0002 s minimum,
        and the sample rate in Hz. */
    static EnvelopeCoefficients coefficientsFor (float attackSeconds, float decaySeconds,
                                                 float releaseSeconds, float timeScale,
                                                 double sampleRate) noexcept;

    /** The law of a stage for the given sustain level 0..1 and coefficients. */
    static EnvelopeLaw lawFor (EnvelopeStage stage, float sustainLevel,
                               const EnvelopeCoefficients& c) noexcept;

    /** The stage and level that follow when a stage's limit is crossed: attack ends at 1 in
        decay, decay (sustain 0) and release end idle at 0. */
    static EnvelopeStage stageAfter (EnvelopeStage stage) noexcept
    {
        return stage == EnvelopeStage::Attack ? EnvelopeStage::Decay : EnvelopeStage::Idle;
    }

    /** Advances one sample and returns the new level 0..1. */
    float step() noexcept
    {
        // Every stage moves towards its target by its coefficient: attack towards 1.3, decay
        // towards the sustain level, release towards 0 (level × coefficient exactly); an idle
        // envelope holds 0. Only a stage change needs a branch.
        level = target + (level - target) * coef;
        if (level >= upperLimit || level < lowerLimit)
            changeStage();
        return level;
    }

    /** Attack from the current level. */
    void start() noexcept { enterStage (EnvelopeStage::Attack); }

    /** Release unless idle. */
    void release() noexcept
    {
        if (stage != EnvelopeStage::Idle)
            enterStage (EnvelopeStage::Release);
    }

    /** Idle at level 0. */
    void kill() noexcept
    {
        level = 0.0f;
        enterStage (EnvelopeStage::Idle);
    }

    bool isIdle() const noexcept { return stage == EnvelopeStage::Idle; }
    EnvelopeStage getStage() const noexcept { return stage; }
    float getLevel() const noexcept { return level; }
    float getSustain() const noexcept { return sustain; }
    float getAttackCoef() const noexcept { return attackCoef; }
    float getDecayCoef() const noexcept { return decayCoef; }
    float getReleaseCoef() const noexcept { return releaseCoef; }

private:
    void enterStage (EnvelopeStage newStage) noexcept;
    void changeStage() noexcept;

    double sampleRate = 48000.0;
    EnvelopeStage stage = EnvelopeStage::Idle;
    float level = 0.0f;
    float sustain = 1.0f;
    float attackCoef = 0.0f;
    float decayCoef = 0.0f;
    float releaseCoef = 0.0f;

    // The current stage's law: level = target + (level − target) × coef, and the limits whose
    // crossing ends the stage.
    float target = 0.0f;
    float coef = 1.0f;
    float upperLimit = 3.0e38f;
    float lowerLimit = -3.0e38f;
};

/** Sixteen envelopes side by side, one lane per voice slot, so that stepping them runs across
    voices in vector registers. Each lane follows the law of its stage (see EnvelopeLaw); the
    caller steps the levels and calls changeStage for a lane whose level crossed a limit. */
struct EnvelopeLanes
{
    static constexpr int numLanes = 16;

    template <typename T> using Lanes = std::array<T, numLanes>;

    /** Every lane idle at level 0. */
    EnvelopeLanes() noexcept;

    /** New coefficients and sustain for lane v; its current stage continues under them. */
    void setCoefficients (int v, const EnvelopeCoefficients& newCoefficients, float sustainLevel) noexcept
    {
        coefficients[(size_t) v] = newCoefficients;
        sustain[(size_t) v] = sustainLevel;
        enterStage (v, stage[(size_t) v]);
    }

    /** Sets lane v to the given stage's law. */
    void enterStage (int v, EnvelopeStage newStage) noexcept;

    /** Moves lane v on after its level crossed a stage limit: attack ends at 1 in decay, decay and
        release end idle at 0. */
    void changeStage (int v) noexcept;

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
