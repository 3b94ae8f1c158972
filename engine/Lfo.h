#pragma once

#include "parameters/ParameterChoices.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

/** The one global LFO: six waves, free or tempo-synced, sample-and-hold, a 2 ms smoother on the
    output and a fade-in after a phrase starts. Audio thread only. */
class Lfo
{
public:
    /** What the LFO takes from the parameters at every block start. */
    struct Settings
    {
        LfoWave wave = LfoWave::triangle;
        bool sync = false;
        LfoDivision division = LfoDivision::quarter;
        double rateHz = 5.0; // free rate, used while not synced
    };

    /** Cycle length in beats of a sync division. */
    static double divisionBeatsFor (LfoDivision division) noexcept;

    /** Sets the rate in Hz (smoother coefficient). */
    void setSampleRate (double newSampleRate) noexcept;

    /** prepareToPlay: phase 0 and full depth; hold value, smoother and generator keep their state. */
    void resetClock() noexcept;

    /** Block settings and the block's tempo in BPM. */
    void setBlockSettings (const Settings& settings, double blockTempo) noexcept;

    /** A note-on that starts a phrase: fade in over delaySeconds (full depth at once at or below 1 ms). */
    void restartFade (float delaySeconds) noexcept;

    /** Advances one sample; beat is the sample's musical position (used while synced and the host plays).
        Returns the LFO value −1..1 including the fade: steps for one sample. */
    inline float step (double beat, bool hostPlaying) noexcept;

    /** step for count samples, their values into values[0] to values[count − 1]: sample i at the
        beat startBeat + (first + i) × beatsPerSample. The same values as step, in less time. */
    inline void steps (double startBeat, double beatsPerSample, int first, int count, bool hostPlaying,
                       float* values) noexcept;

    /** The raw wave −1..1 of a shape at a phase in cycles 0..1, before smoothing. */
    static float rawWave (LfoWave wave, float phaseCycles, float holdValue) noexcept;

    double getPhase() const noexcept { return lfoPhase; }
    float getHoldValue() const noexcept { return holdValue; }
    float getFade() const noexcept { return fade; }
    float getSmoothed() const noexcept { return smoothed; }

private:
    // Shared by rawWave and step, where it is inlined.
    static float waveAt (LfoWave wave, float g, float hold) noexcept
    {
        constexpr float twoPi = 6.28318530717958647692f;
        switch (wave)
        {
        case LfoWave::sine:
            return std::sin (twoPi * g);
        case LfoWave::triangle:
            return g < 0.5f ? 4.0f * g - 1.0f : 3.0f - 4.0f * g;
        case LfoWave::sawUp:
            return 2.0f * g - 1.0f;
        case LfoWave::sawDown:
            return 1.0f - 2.0f * g;
        case LfoWave::square:
            return g < 0.5f ? 1.0f : -1.0f;
        case LfoWave::random:
        case LfoWave::count:
            break;
        }
        return hold;
    }

    void drawHoldValue() noexcept { holdValue = random.nextFloat() * 2.0f - 1.0f; }

    // One sample locked to the song position (synced while the host plays).
    inline float lockedStep (double beat) noexcept;

    // Samples running at the block's rate, with the shape fixed.
    template <LfoWave wave> void freeSteps (int count, float* values) noexcept;

    double lfoPhase = 0.0;
    float holdValue = 0.0f;
    float fade = 1.0f;
    float fadeIncrement = 1.0f;
    float smoothed = 0.0f;
    juce::Random random{2155905152LL};
    LfoWave shape = LfoWave::triangle;
    bool synced = false;
    double divisionBeats = 1.0;
    double rateHz = 5.0;
    double tempo = 120.0;

    double sampleRate = 48000.0;
    float smoothingCoefficient = 0.0f;
    double phaseIncrement = 5.0 / 48000.0; // cycles per sample while not locked to the song position

    void updatePhaseIncrement() noexcept
    {
        const double cyclesPerSecond = synced ? tempo / 60.0 / divisionBeats : rateHz;
        phaseIncrement = cyclesPerSecond / sampleRate;
    }
};

inline float Lfo::step (double beat, bool hostPlaying) noexcept
{
    if (synced && hostPlaying)
        return lockedStep (beat);

    float value;
    steps (beat, 0.0, 0, 1, hostPlaying, &value);
    return value;
}

inline float Lfo::lockedStep (double beat) noexcept
{
    // Locked to the song position; a new cycle or a jump back draws a new hold value.
    const double position = beat / divisionBeats;
    double newPhase = position - std::floor (position);
    if (newPhase >= 1.0)
        newPhase = 0.0;
    if (newPhase < lfoPhase)
        drawHoldValue();
    lfoPhase = newPhase;

    const float w = waveAt (shape, (float) lfoPhase, holdValue);
    smoothed += smoothingCoefficient * (w - smoothed);

    if (fade < 1.0f)
        fade = std::min (1.0f, fade + fadeIncrement);

    return smoothed * fade;
}

// The free-running step for a run of samples, with the shape fixed and the state in locals (the
// values written might otherwise alias it).
template <LfoWave wave> void Lfo::freeSteps (int count, float* values) noexcept
{
    const double increment = phaseIncrement;
    const float coefficient = smoothingCoefficient;
    const float fadeStep = fadeIncrement;
    double phase = lfoPhase;
    float smooth = smoothed;
    float depth = fade;
    for (int i = 0; i < count; ++i)
    {
        phase += increment;
        if (phase >= 1.0)
        {
            phase -= std::floor (phase);
            drawHoldValue();
        }

        const float w = waveAt (wave, (float) phase, holdValue);
        smooth += coefficient * (w - smooth);

        if (depth < 1.0f)
            depth = std::min (1.0f, depth + fadeStep);

        values[i] = smooth * depth;
    }
    lfoPhase = phase;
    smoothed = smooth;
    fade = depth;
}

inline void Lfo::steps (double startBeat, double beatsPerSample, int first, int count, bool hostPlaying,
                        float* values) noexcept
{
    if (synced && hostPlaying)
    {
        for (int i = 0; i < count; ++i)
            values[i] = lockedStep (startBeat + (double) (first + i) * beatsPerSample);
        return;
    }

    switch (shape)
    {
    case LfoWave::sine:
        freeSteps<LfoWave::sine> (count, values);
        break;
    case LfoWave::triangle:
        freeSteps<LfoWave::triangle> (count, values);
        break;
    case LfoWave::sawUp:
        freeSteps<LfoWave::sawUp> (count, values);
        break;
    case LfoWave::sawDown:
        freeSteps<LfoWave::sawDown> (count, values);
        break;
    case LfoWave::square:
        freeSteps<LfoWave::square> (count, values);
        break;
    case LfoWave::random:
    case LfoWave::count:
        freeSteps<LfoWave::random> (count, values);
        break;
    }
}
