/*
 * Sets the starting state of the voice lanes and recomputes one lane's four operator increments,
 * the scalar path that updatePitches takes when refreshIncrementsWhere is not used.
 */
#include "engine/VoiceLanes.h"

#include "engine/WaveTables.h"

#include <cmath>

VoiceLanes::VoiceLanes() noexcept
{
    pitch.fill (60.0f);
    note.fill (60.0f);
    // No real exponent equals this, so a lane's first active sample finds a difference and
    // refreshes.
    pitchExponent.fill (invalidExponent);
    basePitch.fill (invalidPitch);
    tunedFrom.fill (invalidPitch);
    velocityBrightness.fill (1.0f);
    pressureGain.fill (1.0f);
    leftGain.fill (1.0f);
    rightGain.fill (1.0f);
    // updatePitches ANDs this flag over every lane, so idle ones must start at 1.
    incrementsBelowOne.fill (1);
    for (auto& op : operators)
    {
        op.frequencyFactor.fill (1.0f);
        op.levelLow.fill (INFINITY);
        op.levelHigh.fill (-INFINITY);
    }
}

void VoiceLanes::refreshIncrements (int v, float exponent, const VoiceParams& params) noexcept
{
    const auto lane = (size_t) v;
    pitchExponent[lane] = exponent;
    const float voiceFrequency = 440.0f * std::exp2 (exponent);
    bool belowOne = true;
    for (size_t k = 0; k < (size_t) numOperators; ++k)
    {
        auto& op = operators[k];
        const double increment = (double) (voiceFrequency * op.frequencyFactor[lane]) * inverseSampleRate;
        op.increment[lane] = increment;
        // As in refreshIncrementsWhere: the level is looked for only outside the pair known to
        // have it, which widens where the level stays.
        if (isBandLimited (params.operators[k].wave) &&
            ! (increment >= op.levelLow[lane] && increment <= op.levelHigh[lane]))
        {
            const int level = WaveTables::levelForIncrement (increment);
            const bool same = level == op.bandLevel[lane];
            // With the level unchanged, 0.013 widens a pair 0.010 to 0.012 into 0.010 to 0.013; a
            // new level or an empty pair collapses both ends to the increment.
            op.levelLow[lane] = same && op.levelLow[lane] < increment ? op.levelLow[lane] : increment;
            op.levelHigh[lane] = same && op.levelHigh[lane] > increment ? op.levelHigh[lane] : increment;
            op.bandLevel[lane] = level;
        }
        // A NaN increment compares false too, which selects the floor-based phase wrap.
        belowOne = belowOne && increment < 1.0;
    }
    incrementsBelowOne[lane] = belowOne ? 1 : 0;
}
