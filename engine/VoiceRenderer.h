#pragma once

#include "engine/DspKernels.h"
#include "engine/ModulationFrame.h"
#include "engine/TuningTable.h"
#include "engine/VoiceFilter.h"
#include "engine/VoiceLanes.h"
#include "engine/VoiceParams.h"
#include "engine/WaveTables.h"

/** The voice loop: renders every active lane of VoiceLanes, a sample or a run of samples at a time,
    through the current algorithm, filters and places it, and adds the stereo sum. The loop is a
    kernel of DspKernels: the instruction set it runs in is the one chosen when the renderer was
    prepared, with the same results bit for bit in every one. Audio thread only. */
class VoiceRenderer
{
public:
    /** Glide applies when its time is above this, in seconds. */
    static constexpr float minimumGlideSeconds = 0.0005f;

    /** Sets the rate in Hz of the increments and the filters, and takes the chosen kernels. */
    void prepare (double sampleRate) noexcept;

    /** What renderRun did (see VoiceRun). */
    using Run = VoiceRun;

    /** Adds sample s of every active lane, rendered with modulation.frameAt (s), to left[s] and
        right[s], for s from 0 up to count − 1, or up to the first sample on which a voice ended.
        Without an active lane it renders nothing. The caller ends the voices of the ended lanes
        before the next sample. */
    Run renderRun (const VoiceParams& params, const ModulationRun& modulation, int count, float* left,
                   float* right) noexcept
    {
        if (lanes.activeMask == 0)
            return {};
        return kernels->renderVoices (*this, params, modulation, count, left, right);
    }

    /** Adds one sample of every active lane, with the LFO at lfoValue and the given brightness, to
        left and right. Returns the mask of lanes whose voice ended on this sample (see renderRun). */
    unsigned renderSample (const VoiceParams& params, const ModulationControls& controls, float lfoValue,
                           float brightness, float& left, float& right) noexcept
    {
        return renderRun (params, {controls, &lfoValue, &brightness}, 1, &left, &right).ended;
    }

    VoiceLanes lanes;
    VoiceFilterBank filters;
    /** The pitch of each note position; with the identity table the loop skips the lookup. */
    TuningTable tuning;

private:
    template <typename> friend struct KernelsFor;

    const WaveTables* tables = &WaveTables::get();
    const DspKernels* kernels = &DspKernels::chosen(); // taken again in prepare
};
