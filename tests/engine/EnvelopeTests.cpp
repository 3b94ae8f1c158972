#include "engine/Envelope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
int samplesUntilDecay (Envelope& envelope)
{
    envelope.start();
    for (int n = 1; n < 1000000; ++n)
    {
        envelope.step();
        if (envelope.getStage() == EnvelopeStage::Decay)
            return n;
    }
    return -1;
}

TEST (Envelope, AttackOfOneMillisecondArrivesOnThe48thSample)
{
    Envelope envelope;
    envelope.setSampleRate (48000.0);
    envelope.setCoefficients (0.001f, 1.0f, 1.0f, 0.3f);
    EXPECT_NEAR (envelope.getAttackCoef(), 0.9698f, 1e-4f);
    EXPECT_EQ (samplesUntilDecay (envelope), 48);
    EXPECT_EQ (envelope.getLevel(), 1.0f);
}

TEST (Envelope, TimesBelowTheMinimumBehaveAsTheMinimum)
{
    Envelope shortest, tiny;
    shortest.setCoefficients (0.0002f, 0.0002f, 0.5f, 0.0002f);
    tiny.setCoefficients (0.0f, 0.00001f, 0.5f, 0.0f);
    EXPECT_EQ (tiny.getAttackCoef(), shortest.getAttackCoef());
    EXPECT_EQ (tiny.getDecayCoef(), shortest.getDecayCoef());
    EXPECT_EQ (tiny.getReleaseCoef(), shortest.getReleaseCoef());
    EXPECT_EQ (samplesUntilDecay (tiny), 10); // about 10 samples at 48 kHz
}

TEST (Envelope, DecayAndReleaseCover60DecibelsInTheSetTime)
{
    Envelope envelope;
    envelope.setCoefficients (0.0002f, 0.5f, 0.0f, 0.25f);
    samplesUntilDecay (envelope);
    int n = 0;
    while (! envelope.isIdle() && n < 100000)
    {
        envelope.step();
        ++n;
    }
    // Sustain 0: the decay goes idle below 0.0001 on its own, while the key is still held.
    EXPECT_NEAR (n, 0.5 * 48000.0 * std::log (10000.0) / 6.9, 50.0);

    envelope.setCoefficients (0.0002f, 0.5f, 0.6f, 0.25f);
    samplesUntilDecay (envelope);
    for (int i = 0; i < 96000; ++i)
        envelope.step();
    EXPECT_EQ (envelope.getStage(), EnvelopeStage::Decay);
    // In single precision the approach stalls within a few float steps of the sustain level.
    EXPECT_NEAR (envelope.getLevel(), 0.6f, 2e-4f);

    envelope.release();
    for (int i = 0; i < 12000; ++i)
        envelope.step();
    EXPECT_NEAR (envelope.getLevel(), envelope.getSustain() * 0.001f, 1e-5f);
}

TEST (Envelope, RestartClimbsFromTheCurrentLevel)
{
    Envelope envelope;
    envelope.setCoefficients (0.01f, 1.0f, 1.0f, 0.1f);
    samplesUntilDecay (envelope);
    envelope.release();
    for (int i = 0; i < 2000; ++i)
        envelope.step();
    const float released = envelope.getLevel();
    ASSERT_GT (released, 0.01f);

    envelope.start();
    EXPECT_EQ (envelope.getLevel(), released);
    EXPECT_GT (envelope.step(), released);

    // Restarted at full level, the attack ends on the next sample.
    Envelope full;
    samplesUntilDecay (full);
    full.start();
    full.step();
    EXPECT_EQ (full.getStage(), EnvelopeStage::Decay);

    Envelope idle;
    idle.release();
    EXPECT_TRUE (idle.isIdle());
}

TEST (KeyScaling, AroundMiddleC)
{
    EXPECT_FLOAT_EQ (KeyScaling::rateScale (1.0f, 84), 0.125f);
    EXPECT_FLOAT_EQ (KeyScaling::rateScale (1.0f, 60), 1.0f);
    EXPECT_FLOAT_EQ (KeyScaling::rateScale (1.0f, 36), 1.0f);
    EXPECT_FLOAT_EQ (KeyScaling::rateScale (0.0f, 127), 1.0f);
    EXPECT_FLOAT_EQ (KeyScaling::levelScaleGain (1.0f, 72), 0.25f);
    EXPECT_FLOAT_EQ (KeyScaling::levelScaleGain (1.0f, 48), 1.0f);
    EXPECT_FLOAT_EQ (KeyScaling::levelScaleGain (0.5f, 84), 0.25f);

    // Rate scaling 1 on note 84 divides every operator time by 8.
    Envelope scaled, plain;
    scaled.setCoefficients (0.08f, 0.8f, 0.5f, 0.8f, KeyScaling::rateScale (1.0f, 84));
    plain.setCoefficients (0.01f, 0.1f, 0.5f, 0.1f);
    EXPECT_FLOAT_EQ (scaled.getAttackCoef(), plain.getAttackCoef());
    EXPECT_FLOAT_EQ (scaled.getDecayCoef(), plain.getDecayCoef());
}

TEST (KeyScaling, VelocityLaw)
{
    const struct
    {
        float sensitivity, velocity, gain;
    } cases[] = {
        {0.0f, 0.2f, 1.0f}, {1.0f, 0.5f, 0.25f}, {1.0f, 1.0f, 1.0f}, {0.5f, 0.0f, 0.5f}, {0.4f, 0.5f, 0.7f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (KeyScaling::velocityGain (c.sensitivity, c.velocity), c.gain);
}
} // namespace
