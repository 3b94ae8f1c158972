#pragma once

// The body of the chorus's computing path, as a member template of DualChorus over the lane type
// of a kernel source (engine/LaneOps.h), so that every instruction set compiles it in a file of
// its own. Include only from kernels/DspKernelsBody.h.

#include "effects/DualChorus.h"
#include "effects/DualChorusConstants.h"
#include "effects/EffectMath.h"

#include <algorithm>
#include <cmath>

template <typename LaneOps>
void DualChorus::processPieces (float* left, float* right, int numSamples, bool silent) noexcept
{
    using namespace DualChorusConstants;

    const int modesOn = (modeI ? 1 : 0) + (modeII ? 1 : 0);
    const float wetLevel = wetLevelFor (modesOn);
    const float outputScale = 1.0f / std::sqrt (1.0f + (float) modesOn * wetLevel * wetLevel);
    const float samplesPerMs = (float) (0.001 * sampleRate);
    const float incrementI = (float) (rateIHz / sampleRate);
    const float incrementII = (float) (rateIIHz / sampleRate);
    // The block runs in pieces: the phases, the sweeps, the pushes of the whole piece, then the
    // reads. Pushing a piece before reading it is exact while no push of the piece lands on a
    // sample that an earlier read of the same piece needs, that is while the piece is shorter than
    // the line's slack beyond the longest delay (6.5 ms).
    const int longestDelay = (int) ((centreIMs + depthIMs) * samplesPerMs) + 2;
    const int longestPiece = juce::jlimit (1, maximumPiece, lineI.rings[0].getLength() - longestDelay - 2);

    // The phases live in locals for the loop: the compiler must otherwise assume that the float
    // stores into the lines could change them.
    float pI = phaseI;
    float pII = phaseII;
    alignas (16) float sweepI[maximumPiece];
    alignas (16) float sweepII[maximumPiece];

    for (int start = 0; start < numSamples; start += longestPiece)
    {
        const int piece = juce::jmin (longestPiece, numSamples - start);
        float* const pieceLeft = left + start;
        float* const pieceRight = right + start;

        const auto sweep = [piece] (float& phase, float increment, float depthMs, float* out)
        {
            for (int k = 0; k < piece; ++k)
            {
                phase += increment;
                phase = phase >= 1.0f ? phase - 1.0f : phase;
                out[k] = phase;
            }
            for (int k = 0; k < piece; ++k)
                out[k] = EffectMath::sin2Pi (out[k]) * depthMs;
        };

        const std::uint32_t firstI = lineI.next;
        const std::uint32_t firstII = lineII.next;
        alignas (16) float delayLeft[maximumPiece], delayRight[maximumPiece];
        alignas (16) float wetLeft[maximumPiece], wetRight[maximumPiece];
        std::fill (wetLeft, wetLeft + piece, 0.0f);
        std::fill (wetRight, wetRight + piece, 0.0f);

        const auto addMode = [&] (const Line& line, std::uint32_t first, const float* sweeps, float centreMs)
        {
            for (int k = 0; k < piece; ++k)
            {
                delayLeft[k] = (centreMs + sweeps[k]) * samplesPerMs;
                delayRight[k] = (centreMs - sweeps[k]) * samplesPerMs;
            }
            line.addReads (0, first, delayLeft, wetLeft, piece);
            line.addReads (1, first, delayRight, wetRight, piece);
        };

        if (modeI)
        {
            sweep (pI, incrementI, depthIMs, sweepI);
            lineI.push (pieceLeft, pieceRight, piece, silent);
            addMode (lineI, firstI, sweepI, centreIMs);
        }

        if (modeII)
        {
            sweep (pII, incrementII, depthIIMs, sweepII);
            lineII.push (pieceLeft, pieceRight, piece, silent);
            addMode (lineII, firstII, sweepII, centreIIMs);
        }

        for (int k = 0; k < piece; ++k)
        {
            pieceLeft[k] = (pieceLeft[k] + wetLevel * wetLeft[k]) * outputScale;
            pieceRight[k] = (pieceRight[k] + wetLevel * wetRight[k]) * outputScale;
        }
    }

    phaseI = pI;
    phaseII = pII;
}
