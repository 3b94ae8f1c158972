#pragma once

#include "parameters/ParameterChoices.h"

/** One operator's settings, rebuilt from the parameter values at every block start. */
struct OperatorParams
{
    OperatorWave wave = OperatorWave::sine;
    float ratio = 1.0f; // frequency multiple of the note
    float detuneCents = 0.0f;
    float levelGain = 1.0f; // linear output gain
    float velocitySensitivity = 0.5f;
    float attack = 0.001f; // seconds
    float decay = 1.0f;    // seconds
    float sustain = 1.0f;
    float release = 0.3f; // seconds
    float rateScaling = 0.0f;
    float levelScaling = 0.0f;
    bool amOn = false;
};
