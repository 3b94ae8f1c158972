#include "engine/OperatorParams.h"

#include <algorithm>
#include <cmath>

int OperatorParams::waveFromValue (float value) { return std::clamp ((int) std::lround (value), 0, 6); }

float OperatorParams::ratioFromValues (float ratioValue, float fineValue)
{
    const auto whole = std::lround (ratioValue);
    const float base = whole == 0 ? 0.5f : (float) whole;
    return base * (1.0f + fineValue);
}

float OperatorParams::levelGainFromValue (float level)
{
    return level <= 0.0f ? 0.0f : std::exp2 ((level - 99.0f) / 8.0f);
}
