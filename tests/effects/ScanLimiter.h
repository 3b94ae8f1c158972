#pragma once

#include "effects/OutputStage.h"

#include <algorithm>
#include <cmath>
#include <vector>

/** The limiter as first designed: the window minimum by a scan of all L entries. The tests
    compare the real limiter with it and the benchmarks measure both. */
struct ScanLimiter
{
    int lookahead;
    std::vector<float> delayLeft, delayRight, gainWindow;
    int writeIndex = 0;
    float envelope = 1.0f, attack, release;

    explicit ScanLimiter (double rate)
        : lookahead (LookaheadLimiter::lookaheadForRate (rate))
        , delayLeft ((size_t) lookahead)
        , delayRight ((size_t) lookahead)
        , gainWindow ((size_t) lookahead, 1.0f)
        , attack (1.0f - std::exp (-4.6f / (float) lookahead))
        , release (1.0f - std::exp (-1.0f / (0.15f * (float) rate)))
    {
    }

    void processSample (float& left, float& right)
    {
        const float peak = std::max (std::abs (left), std::abs (right));
        gainWindow[(size_t) writeIndex] = peak > 0.84f ? 0.84f / peak : 1.0f;
        float m = gainWindow[0];
        for (const float g : gainWindow)
            m = std::min (m, g);
        envelope += (envelope > m ? attack : release) * (m - envelope);
        const float dl = delayLeft[(size_t) writeIndex], dr = delayRight[(size_t) writeIndex];
        delayLeft[(size_t) writeIndex] = left;
        delayRight[(size_t) writeIndex] = right;
        writeIndex = (writeIndex + 1) % lookahead;
        left = dl * envelope;
        right = dr * envelope;
    }
};
