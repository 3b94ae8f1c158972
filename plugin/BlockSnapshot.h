#pragma once

#include "effects/MasterChain.h"
#include "engine/VoiceEngine.h"
#include "parameters/ParameterDescription.h"

/** A block's parameter values as the engine and the master chain read them. */
struct BlockSnapshot
{
    EngineSettings engine;
    MasterChain::Settings chain;
};

/** Turns one block's parameter values into the plain settings of the engine and the master chain:
    every unit conversion between a parameter and the sound happens here. sampleRate is the
    engine's, for the rate-dependent coefficients. */
BlockSnapshot makeBlockSnapshot (const ParameterValues& values, double sampleRate);

/** An operator's frequency multiple from its "Ratio" (0..16, 0 meaning one half) and "Fine"
    (0..0.99) values. */
float operatorRatio (float ratioValue, float fineValue);
