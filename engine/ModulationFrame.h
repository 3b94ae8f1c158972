#pragma once

#include "engine/ChangeDetector.h"

#include <algorithm>
#include <cmath>

/** The block-constant amounts of the performance controls, read from the parameter set. */
struct ModulationAmounts
{
    float bendRange = 2.0f;
    float lfoPitch = 0.0f;
    float wheelVibrato = 0.5f;
    float lfoAmp = 0.0f;
    float wheelBright = 0.0f;
    float filterWheel = 0.0f;
    float modWheel = 0.0f;
    float pitchBend = 0.0f;
};

/** Modulation shared by every voice for one sample. */
struct ModulationFrame
{
    float lfoValue = 0.0f;
    float vibratoSemitones = 0.0f;
    float bendSemitones = 0.0f;
    float amGain = 1.0f;
    float wheelBrightnessGain = 1.0f;
    float filterWheelOctaves = 0.0f;
    float brightness = 1.0f;

    /** The wheel brightness gain for the exponent it was last computed for. */
    struct WheelGainCache
    {
        ChangeDetector<float> exponent;
        float gain = 1.0f;
    };
};

/** The part of the modulation frames that the block amounts, the MIDI wheel and the MIDI bend
    set: it holds from one MIDI event to the next. */
struct ModulationControls
{
    float vibratoDepth = 0.0f; // vibrato in semitones for an LFO value of 1
    float lfoAmp = 0.0f;
    float bendSemitones = 0.0f;
    float wheelBrightnessGain = 1.0f;
    float filterWheelOctaves = 0.0f;

    /** The controls for the block amounts, the MIDI wheel 0..1 and bend −1..1, with the wheel
        brightness gain evaluated only when its exponent changes. */
    static ModulationControls compute (const ModulationAmounts& amounts, float midiModWheel,
                                       float midiPitchBend, ModulationFrame::WheelGainCache& cache) noexcept;

    /** The frame for an LFO value (−1..1) and the brightness smoother's value for this sample. */
    ModulationFrame frameFor (float lfoValue, float brightness) const noexcept;
};

/** The modulation of a run of samples: the controls, which hold for the whole run, and the two
    values that move from sample to sample, the LFO and the brightness smoother's value. Sample s
    of the run is modulated by frameAt (s). */
struct ModulationRun
{
    ModulationControls controls;
    const float* lfoValues = nullptr;
    const float* brightness = nullptr;

    ModulationFrame frameAt (int s) const noexcept { return controls.frameFor (lfoValues[s], brightness[s]); }

    /** The same run from its sample s on. */
    ModulationRun from (int s) const noexcept { return {controls, lfoValues + s, brightness + s}; }
};

inline ModulationControls ModulationControls::compute (const ModulationAmounts& amounts, float midiModWheel,
                                                       float midiPitchBend,
                                                       ModulationFrame::WheelGainCache& cache) noexcept
{
    // The on-screen and MIDI wheels do not add: the higher one wins. The two bends do add.
    const float wheel = std::max (amounts.modWheel, midiModWheel);

    ModulationControls controls;
    controls.vibratoDepth = amounts.lfoPitch + amounts.wheelVibrato * wheel;
    controls.lfoAmp = amounts.lfoAmp;
    controls.bendSemitones = amounts.bendRange * std::clamp (amounts.pitchBend + midiPitchBend, -1.0f, 1.0f);
    const float exponent = 2.0f * wheel * amounts.wheelBright;
    if (cache.exponent.changed (exponent))
        cache.gain = std::exp2 (exponent);
    controls.wheelBrightnessGain = cache.gain;
    controls.filterWheelOctaves = wheel * amounts.filterWheel * 4.0f;
    return controls;
}

inline ModulationFrame ModulationControls::frameFor (float lfoValue, float brightness) const noexcept
{
    ModulationFrame frame;
    frame.lfoValue = lfoValue;
    frame.vibratoSemitones = lfoValue * vibratoDepth;
    frame.amGain = 1.0f - (1.0f - lfoValue) * lfoAmp * 0.5f;
    frame.bendSemitones = bendSemitones;
    frame.wheelBrightnessGain = wheelBrightnessGain;
    frame.filterWheelOctaves = filterWheelOctaves;
    frame.brightness = brightness;
    return frame;
}
