/*
 * Turns block settings, tempo and sample rate into the phase increment, smoothing coefficient and
 * fade ramp that the header's per-sample steps read. Of these functions only resetClock moves the
 * phase.
 */
#include "engine/Lfo.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Indexed by the enum's value, so the order must follow LfoDivision; the assertion below checks
// only the count.
constexpr std::array<double, 11> divisionLengths{8.0,       4.0,       2.0,       1.0, 0.5, 0.25,
                                                 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0, 1.5, 0.75};
constexpr double smoothingSeconds = 0.002;
} // namespace

static_assert (divisionLengths.size() == (size_t) choiceCount<LfoDivision>());

double Lfo::divisionBeatsFor (LfoDivision division) noexcept
{
    return divisionLengths[(size_t) std::clamp (indexOf (division), 0, (int) divisionLengths.size() - 1)];
}

void Lfo::setSampleRate (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // At 48000 Hz, 2 ms is 96 samples, so each step closes about 1% of the gap.
    smoothingCoefficient = 1.0f - std::exp (-1.0f / (float) (sampleRate * smoothingSeconds));
    updatePhaseIncrement();
}

void Lfo::resetClock() noexcept
{
    lfoPhase = 0.0;
    fade = 1.0f;
}

void Lfo::setBlockSettings (const Settings& settings, double blockTempo) noexcept
{
    shape = settings.wave;
    synced = settings.sync;
    divisionBeats = divisionBeatsFor (settings.division);
    rateHz = settings.rateHz;
    tempo = blockTempo;
    updatePhaseIncrement();
}

void Lfo::restartFade (float delaySeconds) noexcept
{
    if (delaySeconds > 0.001f)
    {
        fade = 0.0f;
        // 0.5 s at 48000 Hz gives 1/24000 per sample; a later setSampleRate does not rescale it.
        fadeIncrement = 1.0f / (delaySeconds * (float) sampleRate);
    }
    else
    {
        fade = 1.0f;
        fadeIncrement = 1.0f;
    }
}

float Lfo::rawWave (LfoWave wave, float g, float hold) noexcept { return waveAt (wave, g, hold); }
