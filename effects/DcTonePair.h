#pragma once

// The DC and tone filters over a stereo block, as a member template of DcToneFilter over the lane
// type of a kernel source (engine/LaneOps.h), so that every instruction set compiles it in a file
// of its own. Include only from kernels/DspKernelsBody.h.

#include "effects/DcToneFilter.h"

template <typename LaneOps>
void DcToneFilter::processPair (float* left, float* right, int numSamples) noexcept
{
    using Pair = typename LaneOps::Pair;

    // Both channels side by side in one value (left and right), through TptFilter's recursion:
    // half the instructions of two scalar recursions where a pair is one vector register. The
    // states live in locals for the loop, where the compiler knows that the stores of samples
    // leave them alone.
    struct Filter
    {
        Pair g, h, gPlusR2, s1, s2;
        bool lowpass;

        Filter (const TptFilter::Channel& l, const TptFilter::Channel& r) noexcept
            : g (Pair::both (l.g))
            , h (Pair::both (l.h))
            , gPlusR2 (Pair::both (l.g + l.R2))
            , s1 (Pair::of (l.s1, r.s1))
            , s2 (Pair::of (l.s2, r.s2))
            , lowpass (l.lowpass)
        {
        }

        Pair process (Pair x) noexcept
        {
            return TptFilter::Channel::step (x, s1, s2, g, h, gPlusR2, lowpass);
        }

        void storeInto (TptFilter& filter) const noexcept
        {
            auto l = filter.getChannel (0);
            auto r = filter.getChannel (1);
            l.s1 = s1.left();
            r.s1 = s1.right();
            l.s2 = s2.left();
            r.s2 = s2.right();
            filter.setState (0, l);
            filter.setState (1, r);
        }
    };

    const auto run = [left, right, numSamples] (auto&& filterPair)
    {
        for (int i = 0; i < numSamples; ++i)
            filterPair (Pair::load (left + i, right + i)).store (left + i, right + i);
    };

    Filter dc (dcFilter.getChannel (0), dcFilter.getChannel (1));
    if (toneActive)
    {
        Filter tone (toneFilter.getChannel (0), toneFilter.getChannel (1));
        run ([&dc, &tone] (Pair x) { return tone.process (dc.process (x)); });
        tone.storeInto (toneFilter);
    }
    else
    {
        run ([&dc] (Pair x) { return dc.process (x); });
    }

    // The values are those of the filters' block process, which ends by snapping small states
    // to zero (in process).
    dc.storeInto (dcFilter);
}
