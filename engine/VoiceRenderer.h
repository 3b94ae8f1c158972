#pragma once

#include "engine/ModulationFrame.h"
#include "engine/TuningTable.h"
#include "engine/VoiceFilter.h"
#include "engine/VoiceLanes.h"
#include "engine/VoiceParams.h"
#include "engine/WaveTables.h"

/** The voice loop: renders every active lane of VoiceLanes, a sample or a run of samples at a time,
    through the current algorithm, filters and places it, and adds the stereo sum. A plain loop that every compiler
    vectorises runs everywhere; where the build has the AVX2 variant and the processor runs it,
    that one runs instead, with the same results bit for bit. Audio thread only. */
class VoiceRenderer
{
public:
    /** Glide applies when its time is above this, in seconds. */
    static constexpr float minimumGlideSeconds = 0.0005f;

    /** Sets the rate in Hz of the increments and the filters, and chooses the loop. */
    void prepare (double sampleRate) noexcept;

    /** What renderRun did: the samples it rendered, and the lanes (bit v for lane v) whose voice
        ended on the last of them because none of its carriers can sound. */
    struct Run
    {
        int rendered = 0;
        unsigned ended = 0;
    };

    /** Adds sample s of every active lane, rendered with frames[s], to left[s] and right[s], for s
        from 0 up to count − 1, or up to the first sample on which a voice ended. Without an active
        lane it renders nothing. The caller ends the voices of the ended lanes before the next
        sample. */
    Run renderRun (const VoiceParams& params, const ModulationFrame* frames, int count, float* left,
                   float* right) noexcept
    {
        if (lanes.activeMask == 0)
            return {};
        return wideLoop ? renderRunWide (params, frames, count, left, right)
                        : renderRunPlain (params, frames, count, left, right);
    }

    /** Adds one sample of every active lane to left and right. Returns the mask of lanes whose
        voice ended on this sample (see renderRun). */
    unsigned renderSample (const VoiceParams& params, const ModulationFrame& frame, float& left,
                           float& right) noexcept
    {
        return renderRun (params, &frame, 1, &left, &right).ended;
    }

    /** Whether this build and processor run the AVX2 voice loop. */
    static bool hasWideLoop() noexcept;

    /** Lets the AVX2 loop run where it can (the default), or forces the plain loop in every
        renderer prepared afterwards; for comparing the two. */
    static void allowWideLoop (bool allowed) noexcept;

    VoiceLanes lanes;
    VoiceFilterBank filters;
    /** The pitch of each note position; with the identity table the loop skips the lookup. */
    TuningTable tuning;

private:
    Run renderRunPlain (const VoiceParams& params, const ModulationFrame* frames, int count, float* left,
                        float* right) noexcept;
    Run renderRunWide (const VoiceParams& params, const ModulationFrame* frames, int count, float* left,
                       float* right) noexcept;

    const WaveTables* tables = &WaveTables::get();
    bool wideLoop = false; // chosen in prepare
};
