/*
 * Computes a four-operator FM voice one sample at a time, as the expected output for tests.
 * start() turns a note and velocity into envelope coefficients; renderSample() then steps the
 * envelopes, advances the phases and mixes the operators; release() sends the envelopes still
 * running towards silence. Phases, envelope levels and feedback history carry over between
 * samples, so one object follows one voice and needs one renderSample() call per output sample,
 * after start().
 */
#pragma once

#include "engine/VoiceParams.h"
#include "engine/WaveTables.h"

#include <algorithm>
#include <cmath>

namespace EngineTest
{
/** A straightforward per-sample voice, written from the operator, envelope and voice-loop laws
    without any of the engine's caching, to check the optimised voice against. Centred, no
    filter, no LFO, bend or glide. */
class ReferenceVoice
{
public:
    ReferenceVoice (const VoiceParams& p, double rate)
        : params (p)
        , sampleRate (rate)
    {
    }

    // Phases, feedback history and envelope levels are left as they are, so a second start attacks
    // from the current level.
    void start (int newNote, float newVelocity)
    {
        note = newNote;
        velocity = newVelocity;
        for (int k = 0; k < 4; ++k)
        {
            const auto& op = params.operators[(size_t) k];
            const float octavesAbove = std::max (0.0f, (float) (note - 60) / 12.0f);
            const float rs = std::pow (2.0f, -1.5f * op.rateScaling * octavesAbove);
            auto& e = envelopes[k];
            const float sr = (float) sampleRate;
            // The attack heads for 1.3, so from 0 it stands at 1.3 * (1 - e^-1.47), just over 1,
            // when its time is up. The floor of 0.0002 s keeps the divisor above zero.
            e.attackCoef = std::exp (-1.47f / (sr * std::max (0.0002f, op.attack * rs)));
            e.decayCoef = std::exp (-6.9f / (sr * std::max (0.0002f, op.decay * rs)));
            e.releaseCoef = std::exp (-6.9f / (sr * std::max (0.0002f, op.release * rs)));
            e.sustain = op.sustain;
            e.stage = 1;
        }
    }

    void release()
    {
        for (auto& e : envelopes)
            if (e.stage != 0)
                e.stage = 3;
    }

    /** One sample of the centred, unfiltered voice; sounding is false once no carrier can be heard. */
    float renderSample (bool& sounding)
    {
        // Bit j of masks[alg][k] routes operator j into operator k. In row 1, {2, 12, 0, 0},
        // operators 2 and 3 (4 + 8) feed operator 1, which feeds operator 0.
        static constexpr int masks[8][4] = {{2, 4, 8, 0}, {2, 12, 0, 0}, {6, 0, 8, 0}, {6, 8, 0, 0},
                                            {2, 0, 8, 0}, {8, 8, 8, 0},  {2, 0, 0, 0}, {0, 0, 0, 0}};
        static constexpr int carriers[8] = {1, 1, 1, 1, 1 | 4, 1 | 2 | 4, 1 | 4 | 8, 15};

        const int alg = std::clamp (params.algorithm, 0, 7);
        const float fVoice = 440.0f * std::pow (2.0f, ((float) note + params.tuneSemitones - 69.0f) / 12.0f);
        const float octavesAbove = std::max (0.0f, (float) (note - 60) / 12.0f);
        const float modScale = (1.0f + (velocity - 0.5f) * params.velocityBrightness * 2.0f) * 1.0f *
                               1.0f; // wheel and brightness gains neutral

        float mod[4] = {};
        float carrierSum = 0.0f;
        int numCarriers = 0;
        sounding = false;

        // The masks name only higher-numbered operators, so counting down finds every mod[j] it
        // needs already computed for this sample.
        for (int k = 3; k >= 0; --k)
        {
            const auto& op = params.operators[(size_t) k];
            const float env = envelopes[k].step();

            float m = 0.0f;
            for (int j = 0; j < 4; ++j)
                if (masks[alg][k] & (1 << j))
                    m += mod[j];
            // The mean of operator 3's last two outputs times 1.1, the same depth as other
            // modulation; on the plain sum that makes 0.55.
            if (k == 3 && params.feedback > 0.0f)
                m += (fb0 + fb1) * params.feedback * 0.55f;

            const double inc =
                (double) (fVoice * op.ratio * std::pow (2.0f, op.detuneCents / 1200.0f)) * (1.0 / sampleRate);
            // The phase advances before it is read, so the first sample lies at inc and not at 0.
            phase[k] += inc;
            if (phase[k] >= 1.0)
                phase[k] -= std::floor (phase[k]);

            const double x = (double) m + phase[k];
            const float v = wave (indexOf (op.wave), x, inc);

            const float velocityGain =
                op.velocitySensitivity * velocity * velocity + (1.0f - op.velocitySensitivity);
            const float levelScaleGain = std::pow (2.0f, -2.0f * op.levelScaling * octavesAbove);
            const float g = velocityGain * op.levelGain * levelScaleGain * env;
            const float out = g * v;

            if (carriers[alg] & (1 << k))
            {
                ++numCarriers;
                carrierSum += out;
                // Checked after the envelope step, so the sample on which the last audible carrier
                // reaches stage 0 already reports false.
                if (envelopes[k].stage != 0 && op.levelGain > 0.0f)
                    sounding = true;
            }
            else
            {
                mod[k] = out * modScale * 1.1f;
            }

            if (k == 3)
            {
                fb1 = fb0;
                fb0 = out;
            }
        }

        return carrierSum / std::sqrt ((float) numCarriers);
    }

private:
    // Stage 0 is idle, 1 attack, 2 decay and sustain, 3 release. With a sustain above zero, stage
    // 2 lasts until release() is called.
    struct Env
    {
        int stage = 0;
        float level = 0.0f, sustain = 1.0f, attackCoef = 0.0f, decayCoef = 0.0f, releaseCoef = 0.0f;

        float step()
        {
            if (stage == 1)
            {
                level = 1.3f + (level - 1.3f) * attackCoef;
                if (level >= 1.0f)
                {
                    level = 1.0f;
                    stage = 2;
                }
            }
            else if (stage == 2)
            {
                level = sustain + (level - sustain) * decayCoef;
                if (sustain <= 0.0f && level < 0.0001f)
                {
                    stage = 0;
                    level = 0.0f;
                }
            }
            else if (stage == 3)
            {
                level *= releaseCoef;
                if (level < 0.0001f)
                {
                    stage = 0;
                    level = 0.0f;
                }
            }
            return level;
        }
    };

    static float readTable (const float* table, int size, double x)
    {
        double f = x - std::floor (x);
        if (f >= 1.0)
            f = 0.0;
        // With f below 1, i is at most size - 1, so i + 1 reaches no further than the guard entry.
        const double p = f * size;
        const int i = (int) p;
        return table[i] + (float) (p - i) * (table[i + 1] - table[i]);
    }

    static float wave (int w, double x, double inc)
    {
        const auto& t = WaveTables::get();
        const double f = x - std::floor (x) >= 1.0 ? 0.0 : x - std::floor (x);
        const float s = readTable (t.sineEntries().data(), 4096, x);
        switch (w)
        {
        case 0:
            return s;
        case 1:
            return f >= 0.5 ? 0.0f : s;
        case 2:
            return std::abs (s);
        case 3:
            return (f < 0.25 || (f >= 0.5 && f < 0.75)) ? std::abs (s) : 0.0f;
        default:
        {
            // An increment of 0.01 gives 45, and the first limit it covers is 32, so level 4 is
            // read. Modulation is not part of inc and does not affect the choice.
            const double e = 0.45 / std::max (inc, 0.00001);
            int level = 9;
            const double limits[9] = {512, 256, 128, 64, 32, 16, 8, 4, 2};
            for (int l = 0; l < 9; ++l)
                if (e >= limits[l])
                {
                    level = l;
                    break;
                }
            return readTable (t.bandLimitedEntries (w - 4, level).data(), 2048, x);
        }
        }
    }

    // Held by reference, so the parameters must outlive the voice. A change reaches the next
    // sample, except for envelope times, rate scaling and sustain, which take effect at start().
    const VoiceParams& params;
    double sampleRate;
    Env envelopes[4];
    double phase[4] = {};
    float fb0 = 0.0f, fb1 = 0.0f;
    int note = 60;
    float velocity = 1.0f;
};
} // namespace EngineTest
