#pragma once

// The DSP kernels of one instruction set: the lane type (engine/LaneOps.h) in the namespace the
// including source names (ORVANE_KERNEL_NAMESPACE), the kernels written once against it, and the
// instruction set's table of them. Each kernel source compiles this once with its own compiler
// options; include it from those files only.

#include "engine/LaneOps.h"
#include "engine/PortableBuiltins.h"
#include "engine/VoiceLoop.h"

#include "effects/DcTonePair.h"
#include "effects/DualChorusLoop.h"
#include "effects/FdnReverbNetwork.h"

// The lane type is private to the including file, and so is everything instantiated on it. Every
// call inside an entry is inlined into it (flatten), so that no copy of a shared inline function
// compiled for this instruction set is left for the linker to take for another one: the file
// defines its table and nothing else (see tests/engine/check-kernel-object.sh).
template <typename LaneOps> struct KernelsFor
{
    ORVANE_FLATTEN static VoiceRun renderVoices (VoiceRenderer& renderer, const VoiceParams& params,
                                                 const ModulationRun& modulation, int count, float* left,
                                                 float* right) noexcept
    {
        return VoiceLoop<LaneOps> (renderer.lanes, renderer.filters, *renderer.tables, params,
                                   renderer.tuning)
            .renderRun (modulation, count, left, right);
    }

    ORVANE_FLATTEN static void reverbNetwork (FdnReverb& reverb, float* left, float* right,
                                              int numSamples) noexcept
    {
        reverb.runNetwork<LaneOps> (left, right, numSamples);
    }

    ORVANE_FLATTEN static void chorus (DualChorus& chorus, float* left, float* right, int numSamples,
                                       bool silent) noexcept
    {
        chorus.processPieces<LaneOps> (left, right, numSamples, silent);
    }

    ORVANE_FLATTEN static void dcTonePair (DcToneFilter& filters, float* left, float* right,
                                           int numSamples) noexcept
    {
        filters.processPair<LaneOps> (left, right, numSamples);
    }
};

namespace ORVANE_KERNEL_NAMESPACE
{
extern const DspKernels table;
const DspKernels table{LaneOps::instructionSet, &KernelsFor<LaneOps>::renderVoices,
                       &KernelsFor<LaneOps>::reverbNetwork, &KernelsFor<LaneOps>::chorus,
                       &KernelsFor<LaneOps>::dcTonePair};
} // namespace ORVANE_KERNEL_NAMESPACE
