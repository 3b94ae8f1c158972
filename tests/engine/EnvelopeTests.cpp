#include "engine/Envelope.h"
#include "engine/LaneOps.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
using BaselineKernels::LaneOps;
using EngineTest::EngineRig;

// Envelope lanes with lane 0 set up from times in seconds at 48 kHz, the way a voice sets them.
struct OneEnvelope
{
    EnvelopeLanes lanes;

    OneEnvelope (float attack, float decay, float sustain, float release, float timeScale = 1.0f)
    {
        lanes.setCoefficients (0, EnvelopeLanes::coefficientsFor (attack, decay, release, timeScale, 48000.0),
                               sustain);
    }

    float step()
    {
        lanes.step<LaneOps, laneCount>();
        return lanes.level[0];
    }
    EnvelopeStage stage() const { return lanes.stage[0]; }
    float level() const { return lanes.level[0]; }

    // Samples from (re)starting the attack until the decay begins.
    int samplesUntilDecay()
    {
        lanes.start (0);
        for (int n = 1; n < 1000000; ++n)
            if (step(), stage() == EnvelopeStage::Decay)
                return n;
        return -1;
    }

    int samplesUntilIdle()
    {
        int n = 0;
        while (stage() != EnvelopeStage::Idle && n < 1000000)
            step(), ++n;
        return n;
    }
};

TEST (Envelope, AttackOfOneMillisecondArrivesOnThe48thSample)
{
    OneEnvelope envelope (0.001f, 1.0f, 1.0f, 0.3f);
    EXPECT_NEAR (envelope.lanes.coefficients[0].attack, 0.9698f, 1e-4f);
    EXPECT_EQ (envelope.samplesUntilDecay(), 48);
    EXPECT_EQ (envelope.level(), 1.0f);
}

TEST (Envelope, TimesBelowTheMinimumBehaveAsTheMinimum)
{
    const auto shortest = EnvelopeLanes::coefficientsFor (0.0002f, 0.0002f, 0.0002f, 1.0f, 48000.0);
    const auto tiny = EnvelopeLanes::coefficientsFor (0.0f, 0.00001f, 0.0f, 1.0f, 48000.0);
    EXPECT_EQ (tiny.attack, shortest.attack);
    EXPECT_EQ (tiny.decay, shortest.decay);
    EXPECT_EQ (tiny.release, shortest.release);
    // Rate scaling applies before the minimum: a scaled 0.1 ms is still 0.2 ms.
    EXPECT_EQ (EnvelopeLanes::coefficientsFor (0.001f, 1.0f, 1.0f, 0.1f, 48000.0).attack, shortest.attack);

    OneEnvelope envelope (0.0f, 0.00001f, 0.5f, 0.0f);
    EXPECT_EQ (envelope.samplesUntilDecay(), 10); // about 10 samples at 48 kHz
}

TEST (Envelope, DecayAndReleaseCover60DecibelsInTheSetTime)
{
    // Sustain 0: the decay goes idle below 0.0001 on its own, while the key is still held.
    OneEnvelope toZero (0.0002f, 0.5f, 0.0f, 0.25f);
    toZero.samplesUntilDecay();
    EXPECT_NEAR (toZero.samplesUntilIdle(), 0.5 * 48000.0 * std::log (10000.0) / 6.9, 50.0);
    EXPECT_EQ (toZero.level(), 0.0f);

    OneEnvelope held (0.0002f, 0.5f, 0.6f, 0.25f);
    held.samplesUntilDecay();
    for (int i = 0; i < 96000; ++i)
        held.step();
    EXPECT_EQ (held.stage(), EnvelopeStage::Decay);
    // In single precision the approach stalls within a few float steps of the sustain level.
    EXPECT_NEAR (held.level(), 0.6f, 2e-4f);

    held.lanes.release (0);
    for (int i = 0; i < 12000; ++i)
        held.step();
    EXPECT_NEAR (held.level(), 0.6f * 0.001f, 1e-5f);
    EXPECT_EQ (held.stage(), EnvelopeStage::Release);
    EXPECT_NEAR (held.samplesUntilIdle(), 0.25 * 48000.0 * std::log (6.0) / 6.9, 50.0);
}

TEST (Envelope, RestartClimbsFromTheCurrentLevel)
{
    OneEnvelope envelope (0.01f, 1.0f, 1.0f, 0.1f);
    envelope.samplesUntilDecay();
    envelope.lanes.release (0);
    for (int i = 0; i < 2000; ++i)
        envelope.step();
    const float released = envelope.level();
    ASSERT_GT (released, 0.01f);

    envelope.lanes.start (0);
    EXPECT_EQ (envelope.level(), released);
    EXPECT_GT (envelope.step(), released);

    // Restarted at full level, the attack ends on the next sample.
    OneEnvelope full (0.001f, 1.0f, 1.0f, 0.3f);
    full.samplesUntilDecay();
    full.lanes.start (0);
    full.step();
    EXPECT_EQ (full.stage(), EnvelopeStage::Decay);

    // Releasing an idle envelope leaves it idle; killing one in any stage stops it at 0.
    EnvelopeLanes idle;
    idle.release (0);
    EXPECT_EQ (idle.stage[0], EnvelopeStage::Idle);
    envelope.lanes.kill (0);
    EXPECT_EQ (envelope.stage(), EnvelopeStage::Idle);
    EXPECT_EQ (envelope.step(), 0.0f);
}

// Sixteen lanes with their own times, stages and starts, stepped together, must each follow
// exactly the course they follow alone; stepping only some lanes must leave the others as they are.
TEST (Envelope, LanesStepIndependently)
{
    const auto setUp = [] (EnvelopeLanes& lanes, int v)
    {
        const float t = 0.0005f * (float) (v + 1);
        lanes.setCoefficients (v, EnvelopeLanes::coefficientsFor (t, 4.0f * t, 0.5f * t, 1.0f, 48000.0),
                               v % 3 == 0 ? 0.0f : 0.1f * (float) v);
        if (v % 4 != 3)
            lanes.start (v); // every fourth lane stays idle
    };
    const auto releaseAt = [] (int v) { return 100 + 37 * v; };

    EnvelopeLanes together, some;
    for (int v = 0; v < laneCount; ++v)
    {
        setUp (together, v);
        setUp (some, v);
    }
    Lanes<float> evenLanes{};
    for (size_t v = 0; v < evenLanes.size(); v += 2)
        evenLanes[v] = 1.0f;
    const EnvelopeLanes someAtStart = some;

    std::vector<Lanes<float>> levels;
    for (int i = 0; i < 2000; ++i)
    {
        for (int v = 0; v < laneCount; ++v)
            if (i == releaseAt (v))
            {
                together.release (v);
                some.release (v);
            }
        together.step<LaneOps, laneCount>();
        some.stepWhere<LaneOps, laneCount> (evenLanes);
        levels.push_back (together.level);

        for (size_t v = 0; v < (size_t) laneCount; v += 2)
        {
            ASSERT_EQ (std::memcmp (&some.level[v], &together.level[v], sizeof (float)), 0) << v << " " << i;
            ASSERT_EQ (some.stage[v], together.stage[v]) << v << " " << i;
        }
    }
    for (size_t v = 1; v < (size_t) laneCount; v += 2)
    {
        EXPECT_EQ (some.level[v], someAtStart.level[v]) << v;
        EXPECT_EQ (some.stage[v], v % 4 == 3 ? EnvelopeStage::Idle : EnvelopeStage::Release) << v;
    }

    for (const int v : {0, 5, 15})
    {
        EnvelopeLanes alone;
        setUp (alone, v);
        for (int i = 0; i < 2000; ++i)
        {
            if (i == releaseAt (v))
                alone.release (v);
            alone.step<LaneOps, laneCount>();
            ASSERT_EQ (alone.level[(size_t) v], levels[(size_t) i][(size_t) v]) << v << " " << i;
        }
    }
}

// The voice loop steps each operator's and the filter's envelope once per sample, before the
// sample is heard, and releases them at the note-off: a voice's envelopes follow lanes stepped
// on their own, bit for bit, until its one carrier has faded out and the voice ends.
TEST (Envelope, VoicesRunTheirEnvelopesOncePerSample)
{
    EngineRig rig;
    rig.set (0, OperatorField::attack, 0.003f);
    rig.set (0, OperatorField::decay, 0.05f);
    rig.set (0, OperatorField::sustain, 0.4f);
    rig.set (0, OperatorField::release, 0.02f);
    rig.set (EngineTest::P::filterCutoff, 2000.0f);
    rig.set (EngineTest::P::filterAttack, 0.01f);
    rig.set (EngineTest::P::filterDecay, 0.1f);
    rig.set (EngineTest::P::filterSustain, 0.2f);
    rig.set (EngineTest::P::filterRelease, 0.05f);
    rig.noteOn (60);

    std::unique_ptr<OneEnvelope> op1, filter;
    const auto& voice = rig.engine.getPool().getVoice (0);
    int endedAt = -1;
    rig.render (6000,
                [&] (int i)
                {
                    if (i == 0)
                    {
                        // The block has begun: the snapshot holds the parameters as the engine reads them.
                        const auto& p = rig.engine.getVoiceParams();
                        const auto& o = p.operators[0];
                        op1 = std::make_unique<OneEnvelope> (o.attack, o.decay, o.sustain, o.release);
                        filter = std::make_unique<OneEnvelope> (p.filterAttack, p.filterDecay,
                                                                p.filterSustain, p.filterRelease);
                        op1->lanes.start (0);
                        filter->lanes.start (0);
                        ASSERT_TRUE (p.filterActive);
                    }
                    if (i == 3000)
                    {
                        rig.noteOff (60);
                        op1->lanes.release (0);
                        filter->lanes.release (0);
                    }
                    if (! voice.isActive())
                    {
                        if (endedAt < 0)
                            endedAt = i;
                        return;
                    }
                    ASSERT_EQ (voice.getEnvelope (0).getLevel(), op1->level()) << i;
                    ASSERT_EQ (voice.getEnvelope (0).getStage(), op1->stage()) << i;
                    ASSERT_EQ (voice.getFilterEnvelope().getLevel(), filter->level()) << i;
                    ASSERT_EQ (voice.getFilterEnvelope().getStage(), filter->stage()) << i;
                    op1->step();
                    filter->step();
                });
    // The voice ended on the sample its carrier's envelope went idle, the filter's still releasing.
    ASSERT_GT (endedAt, 3000);
    EXPECT_EQ (op1->stage(), EnvelopeStage::Idle);
    EXPECT_EQ (filter->stage(), EnvelopeStage::Release);
    EXPECT_EQ (voice.getFilterEnvelope().getStage(), EnvelopeStage::Idle);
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
    const auto scaled =
        EnvelopeLanes::coefficientsFor (0.08f, 0.8f, 0.8f, KeyScaling::rateScale (1.0f, 84), 48000.0);
    const auto plain = EnvelopeLanes::coefficientsFor (0.01f, 0.1f, 0.1f, 1.0f, 48000.0);
    EXPECT_FLOAT_EQ (scaled.attack, plain.attack);
    EXPECT_FLOAT_EQ (scaled.decay, plain.decay);
    EXPECT_FLOAT_EQ (scaled.release, plain.release);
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
