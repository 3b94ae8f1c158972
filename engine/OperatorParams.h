#pragma once

/** One operator's settings, rebuilt from the parameter set at every block start. */
struct OperatorParams
{
    int wave = 0;
    float ratio = 1.0f;
    float detuneCents = 0.0f;
    float levelGain = 1.0f;
    float velocitySensitivity = 0.5f;
    float attack = 0.001f;
    float decay = 1.0f;
    float sustain = 1.0f;
    float release = 0.3f;
    float rateScaling = 0.0f;
    float levelScaling = 0.0f;
    bool amOn = false;

    /** Wave choice 0..6 from the raw parameter value. */
    static int waveFromValue (float value);

    /** Frequency multiple from "Ratio" (0..16, 0 meaning one half) and "Fine" (0..0.99). */
    static float ratioFromValues (float ratioValue, float fineValue);

    /** Gain of a 0..99 level: 99 is 1, each step is 1/8 octave, 0 and below is silent. */
    static float levelGainFromValue (float level);
};
