#include "engine/ModulationFrame.h"

#include <algorithm>
#include <cmath>

ModulationFrame ModulationFrame::compute (float lfoValue, const ModulationAmounts& amounts,
                                          float midiModWheel, float midiPitchBend, float brightness) noexcept
{
    WheelGainCache cache;
    return compute (lfoValue, amounts, midiModWheel, midiPitchBend, brightness, cache);
}

ModulationFrame ModulationFrame::compute (float lfoValue, const ModulationAmounts& amounts,
                                          float midiModWheel, float midiPitchBend, float brightness,
                                          WheelGainCache& cache) noexcept
{
    // The on-screen and MIDI wheels do not add: the higher one wins. The two bends do add.
    const float wheel = std::max (amounts.modWheel, midiModWheel);

    ModulationFrame frame;
    frame.lfoValue = lfoValue;
    frame.vibratoSemitones = lfoValue * (amounts.lfoPitch + amounts.wheelVibrato * wheel);
    frame.amGain = 1.0f - (1.0f - lfoValue) * amounts.lfoAmp * 0.5f;
    frame.bendSemitones = amounts.bendRange * std::clamp (amounts.pitchBend + midiPitchBend, -1.0f, 1.0f);
    const float exponent = 2.0f * wheel * amounts.wheelBright;
    if (exponent != cache.exponent)
    {
        cache.exponent = exponent;
        cache.gain = std::exp2 (exponent);
    }
    frame.wheelBrightnessGain = cache.gain;
    frame.filterWheelOctaves = wheel * amounts.filterWheel * 4.0f;
    frame.brightness = brightness;
    return frame;
}
