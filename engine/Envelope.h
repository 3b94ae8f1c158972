#pragma once

/** Stage of an envelope; the values are part of the engine's documented state. */
enum class EnvelopeStage : int
{
    Idle = 0,
    Attack = 1,
    Decay = 2,
    Release = 3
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

    /** Advances one sample and returns the new level 0..1. */
    float step() noexcept
    {
        switch (stage)
        {
        case EnvelopeStage::Attack:
            level = 1.3f + (level - 1.3f) * attackCoef;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = EnvelopeStage::Decay;
            }
            break;
        case EnvelopeStage::Decay:
            level = sustain + (level - sustain) * decayCoef;
            if (sustain <= 0.0f && level < silentLevel)
                kill();
            break;
        case EnvelopeStage::Release:
            level *= releaseCoef;
            if (level < silentLevel)
                kill();
            break;
        case EnvelopeStage::Idle:
            break;
        }
        return level;
    }

    /** Attack from the current level. */
    void start() noexcept { stage = EnvelopeStage::Attack; }

    /** Release unless idle. */
    void release() noexcept
    {
        if (stage != EnvelopeStage::Idle)
            stage = EnvelopeStage::Release;
    }

    /** Idle at level 0. */
    void kill() noexcept
    {
        stage = EnvelopeStage::Idle;
        level = 0.0f;
    }

    bool isIdle() const noexcept { return stage == EnvelopeStage::Idle; }
    EnvelopeStage getStage() const noexcept { return stage; }
    float getLevel() const noexcept { return level; }
    float getSustain() const noexcept { return sustain; }
    float getAttackCoef() const noexcept { return attackCoef; }
    float getDecayCoef() const noexcept { return decayCoef; }
    float getReleaseCoef() const noexcept { return releaseCoef; }

private:
    double sampleRate = 48000.0;
    EnvelopeStage stage = EnvelopeStage::Idle;
    float level = 0.0f;
    float sustain = 1.0f;
    float attackCoef = 0.0f;
    float decayCoef = 0.0f;
    float releaseCoef = 0.0f;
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
