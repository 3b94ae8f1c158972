#pragma once

#include "engine/OperatorParams.h"

#include <array>

/** The engine-wide parameter snapshot the voice loop reads; rebuilt at every block start. */
struct VoiceParams
{
    std::array<OperatorParams, 4> operators{};
    int algorithm = 4;
    float feedback = 0.0f;
    float velocityBrightness = 0.0f;
    float tuneSemitones = 0.0f;
    float glideSeconds = 0.0f;
    float spread = 0.3f;

    bool filterActive = false;
    bool filterSteep = true;
    float cutoffLog2 = 14.3f;
    float resonance = 0.0f;
    float filterEnvOctaves = 0.0f;
    float filterLfoOctaves = 0.0f;
    float keyFollow = 0.0f;
    float filterAttack = 0.001f;
    float filterDecay = 0.4f;
    float filterSustain = 0.3f;
    float filterRelease = 0.3f;

    // Derived once per block from the fields above and the sample rate.
    float glideCoefficient = 0.0f;
};
