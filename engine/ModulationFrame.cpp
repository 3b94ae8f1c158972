#include "engine/ModulationFrame.h"

#include <algorithm>
#include <cmath>

ModulationFrame ModulationFrame::compute (float lfoValue, const ModulationAmounts& amounts,
                                          float midiModWheel, float midiPitchBend, float brightness) noexcept
{
    WheelGainCache cache;
    return compute (lfoValue, amounts, midiModWheel, midiPitchBend, brightness, cache);
}
