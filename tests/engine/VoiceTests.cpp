#include "engine/AlgorithmTable.h"
#include "engine/FmVoice.h"
#include "engine/VoicePool.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/ReferenceVoice.h"

#include <gtest/gtest.h>

namespace
{
using namespace EngineTest;

TEST (VoiceRendering, Note69OnASineCarrierIs440Hz)
{
    EngineRig rig;
    rig.singleSineCarrier();
    rig.noteOn (69);
    const auto out = leftChannel (rig.render (48000));
    EXPECT_NEAR (measureFrequency (out, 48000.0), 440.0, 0.05);
    EXPECT_NEAR (peak (out, 24000), 1.0f, 1e-3f);
}

TEST (VoiceRendering, RatioZeroPlaysHalfTheVoiceFrequencyAndTuneShiftsIt)
{
    EngineRig rig;
    rig.singleSineCarrier();
    rig.set (0, F::ratio, 0.0f);
    rig.set (P::transpose, 12.0f);
    rig.set (P::tune, 50.0f);
    rig.noteOn (57);
    const auto out = leftChannel (rig.render (48000));
    EXPECT_NEAR (measureFrequency (out, 48000.0), 0.5 * 220.0 * std::pow (2.0, 12.5 / 12.0), 0.05);
}

// Every algorithm, a few notes, a patch that exercises every wave, feedback, scaling and velocity:
// the engine's voice must match the straightforward reference to within float rounding.
TEST (VoiceRendering, MatchesTheReferenceVoiceInEveryAlgorithm)
{
    // The operators' waves, in two sets that between them play each of the seven on some
    // operator, as a carrier or as a modulator depending on the algorithm.
    const float waveSets[][4] = {{0, 3, 6, 4}, {1, 2, 5, 3}};

    // wave, ratio, fine, detune, level, velocity, attack, decay, sustain, release, rate and level scaling
    const float operators[4][12] = {
        {0, 1, 0.0f, 1, 99, 0.4f, 0.003f, 1.2f, 0.7f, 0.02f, 0.2f, 0.0f},
        {3, 3, 0.0f, 0, 93, 1.0f, 0.001f, 0.3f, 0.0f, 0.2f, 0.5f, 0.0f},
        {6, 2, 0.0f, -3, 96, 0.2f, 0.01f, 0.8f, 0.3f, 0.05f, 0.0f, 0.5f},
        {4, 1, 0.0f, 2, 95, 0.5f, 0.002f, 0.4f, 0.5f, 0.1f, 0.3f, 0.2f},
    };
    for (const auto& waves : waveSets)
    {
        ParameterValues values;
        values.set (P::feedback, 0.6f);
        values.set (P::velBright, 0.7f);
        values.set (P::tune, 30.0f);
        for (int k = 0; k < 4; ++k)
            for (int field = 0; field < 12; ++field)
                values.set (ParameterSet::operatorParam (k, static_cast<OperatorField> (field)),
                            field == 0 ? waves[k] : operators[k][field]);
        auto params = makeBlockSnapshot (values, 48000.0).engine.voice;

        for (int algorithm = 0; algorithm < 8; ++algorithm)
        {
            for (const int note : {36, 69, 96})
            {
                params.algorithm = algorithm;
                params.spread = 0.0f;
                VoicePool pool (params);
                pool.prepare (48000.0);
                pool.noteOn (note, 0.8f);
                const auto& voice = pool.getVoice (0);
                ReferenceVoice reference (params, 48000.0);
                reference.start (note, 0.8f);

                float maxError = 0.0f;
                for (int i = 0; i < 9600; ++i)
                {
                    if (i == 4800)
                    {
                        pool.keyUp (note);
                        reference.release();
                    }
                    float left = 0.0f, right = 0.0f;
                    pool.renderSample (left, right);
                    bool sounding = false;
                    const float expected = reference.renderSample (sounding);
                    ASSERT_EQ (voice.isActive(), sounding) << waves[0] << waves[1] << waves[2] << waves[3]
                                                           << " " << algorithm << " " << note << " " << i;
                    if (! sounding)
                        break;
                    maxError = std::max (maxError, std::abs (left - expected));
                    ASSERT_EQ (left, right);
                }
                EXPECT_LT (maxError, 2e-5f) << "waves " << waves[0] << waves[1] << waves[2] << waves[3]
                                            << " algorithm " << algorithm << " note " << note;
            }
        }
    }
}

TEST (VoiceRendering, CarrierCountNormalisation)
{
    const struct
    {
        int algorithm;
        float steadyPeak;
    } cases[] = {{0, 1.0f}, {4, 2.0f / std::sqrt (2.0f)}, {5, 3.0f / std::sqrt (3.0f)}, {7, 2.0f}};

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.set (P::algorithm, (float) c.algorithm);
        rig.set (P::spread, 0.0f);
        for (int n = 1; n <= 4; ++n)
        {
            rig.set (n - 1, F::level,
                     AlgorithmTable[(size_t) c.algorithm].isCarrier[(size_t) n - 1] ? 99.0f : 0.0f);
            rig.set (n - 1, F::sustain, 1.0f);
            rig.set (n - 1, F::velocity, 0.0f);
        }
        rig.noteOn (60);
        // Equal sines in phase: the sum is n × sine, normalised by √n.
        EXPECT_NEAR (peak (leftChannel (rig.render (4800)), 2400), c.steadyPeak, 2e-3f) << c.algorithm;
    }
}

TEST (VoiceRendering, SilentModulatorChangesNothing)
{
    // Algorithm 1: 4 → 3 → 2 → 1. With operator 2 at Level 0, operators 3 and 4 reach nothing.
    const auto renderWithUpperLevels = [] (float level)
    {
        EngineRig rig;
        rig.set (P::algorithm, 0);
        rig.set (1, F::level, 0.0f);
        rig.set (2, F::level, level);
        rig.set (3, F::level, level);
        rig.noteOn (60);
        return leftChannel (rig.render (2000));
    };
    EXPECT_EQ (renderWithUpperLevels (99.0f), renderWithUpperLevels (0.0f));
}

TEST (VoiceRendering, VoicesEndWhenNoCarrierCanSound)
{
    {
        EngineRig rig;
        rig.set (0, F::level, 0.0f); // default algorithm 5: carriers 1 and 3, operator 3 is at 0 already
        rig.noteOn (60);
        EXPECT_EQ (rig.engine.countActiveVoices(), 1);
        rig.render (1);
        EXPECT_EQ (rig.engine.countActiveVoices(), 0);
    }
    {
        // A carrier with sustain 0 fades out while the key is held; a modulator's long envelope
        // does not keep the voice alive, and the later note-off finds nothing.
        EngineRig rig;
        rig.set (0, F::sustain, 0.0f);
        rig.set (0, F::decay, 0.05f);
        rig.set (1, F::sustain, 1.0f);
        rig.noteOn (60);
        rig.render (4800);
        EXPECT_EQ (rig.engine.countActiveVoices(), 0);
        rig.noteOff (60);
        EXPECT_EQ (rig.engine.countActiveVoices(), 0);
    }
}

TEST (VoiceRendering, VelocityBrightnessScalesModulators)
{
    // Velocity 0 with full velocity brightness silences the modulators: a pure carrier remains.
    VoiceParams params;
    params.algorithm = 0;
    params.velocityBrightness = 1.0f;
    params.operators[2].levelGain = 0.0f;
    params.operators[3].levelGain = 0.0f;
    params.operators[0].velocitySensitivity = 0.0f;
    params.operators[1].velocitySensitivity = 0.0f;

    params.spread = 0.0f;
    VoicePool pool (params);
    pool.prepare (48000.0);
    pool.noteOn (69, 0.0f);
    const auto& voice = pool.getVoice (0);
    std::vector<float> out;
    for (int i = 0; i < 4800; ++i)
    {
        float l = 0.0f, r = 0.0f;
        pool.renderSample (l, r);
        out.push_back (l);
    }
    EXPECT_NEAR (out[4799],
                 voice.getEnvelope (0).getLevel() * WaveTables::get().sine (4800.0 * 440.0 / 48000.0), 1e-4f);
}

TEST (VoiceRendering, StereoPlacementIsLinearBalance)
{
    for (const float spread : {0.0f, 1.0f})
    {
        EngineRig rig;
        rig.singleSineCarrier();
        rig.set (P::spread, spread);
        rig.set (0, F::release, 0.005f);
        for (const int note : {60, 61, 62, 63, 64}) // the fifth voice takes slot 4, pan −0.85
            rig.noteOn (note);
        for (const int note : {60, 61, 62, 63})
            rig.noteOff (note);
        const auto out = rig.render (9600);
        ASSERT_EQ (rig.engine.countActiveVoices(), 1);
        ASSERT_TRUE (rig.engine.getPool().getVoice (4).isActive());

        const auto& last = out.back();
        ASSERT_GT (std::abs (last.left), 0.05f);
        EXPECT_NEAR (last.right / last.left, spread == 0.0f ? 1.0f : 0.15f, 1e-5f) << spread;
    }
}
} // namespace
