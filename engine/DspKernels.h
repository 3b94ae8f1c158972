#pragma once

// The one table of the DSP kernels: the voice loop (with the voice filter and the envelopes), the
// reverb network, the chorus and the DC and tone filter pair, each built once per instruction set
// from the same code (kernels/DspKernelsBody.h, in a namespace of its own per instruction set) and
// chosen once, for the processor the program runs on.

#include <cstdint>

class VoiceRenderer;
struct VoiceParams;
struct ModulationRun;
class FdnReverb;
class DualChorus;
class DcToneFilter;

/** The instruction sets the kernels are built for: the target's baseline (SSE2 on x86-64, the
    base set elsewhere), and AVX2 where CMake builds it (x86-64 with GCC or clang). */
enum class InstructionSet
{
    baseline,
    avx2
};

/** What a run of the voice loop did: the samples it rendered, and the lanes (bit v for lane v)
    whose voice ended on the last of them because none of its carriers can sound. */
struct VoiceRun
{
    int rendered = 0;
    unsigned ended = 0;
};

/** The kernels of one instruction set. */
struct DspKernels
{
    InstructionSet instructionSet;

    /** VoiceRenderer::renderRun with at least one active lane. */
    VoiceRun (*renderVoices) (VoiceRenderer&, const VoiceParams&, const ModulationRun&, int count,
                              float* left, float* right) noexcept;

    /** The reverb's input stages and network over a block that is not skipped. */
    void (*reverbNetwork) (FdnReverb&, float* left, float* right, int numSamples) noexcept;

    /** The chorus over a block that is not skipped; silent tells that the block is +0 throughout. */
    void (*chorus) (DualChorus&, float* left, float* right, int numSamples, bool silent) noexcept;

    /** The DC and tone filters over a stereo block. */
    void (*dcTonePair) (DcToneFilter&, float* left, float* right, int numSamples) noexcept;

    /** The kernels for the processor this runs on: the widest instruction set built that it has,
        unless a test or benchmark chose another. Objects take them when they are prepared. */
    static const DspKernels& chosen() noexcept;

    /** Whether this build has the kernels of an instruction set and this processor runs them. */
    static bool runsHere (InstructionSet set) noexcept;

    /** Makes objects prepared from now on take the kernels of set where runsHere (set), or the
        widest ones otherwise; for tests and benchmarks that compare instruction sets (they give the
        same samples). */
    static void choose (InstructionSet set) noexcept;

    /** Makes objects prepared from now on take the widest kernels again. */
    static void chooseWidest() noexcept;
};

/** The kernels of one instruction set as functions on the objects they run for, for the lane type
    of that instruction set (engine/LaneOps.h); defined in kernels/DspKernelsBody.h. The classes
    whose state a kernel works on make it a friend. */
template <typename LaneOps> struct KernelsFor;
