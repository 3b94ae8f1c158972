#pragma once

#include "effects/TptFilter.h"
#include "engine/DspKernels.h"

#include <juce_dsp/juce_dsp.h>

/** The first stage of the master chain: `dcFilter`, a fixed 15 Hz high-pass that always runs, then
    `toneFilter`, a low-pass on the "tone" cut-off that is bypassed (and cleared) at 19.5 kHz and
    above. */
class DcToneFilter
{
public:
    struct Settings
    {
        float toneHz = 20000.0f;
    };

    /** Prepares both filters for the processing spec (state cleared). */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears both filters' states. */
    void reset() noexcept;

    /** The settings for the next blocks: the tone cut-off, or the bypass that clears the tone
        filter so that it starts from silence when it comes back. */
    void setSettings (const Settings& settings) noexcept;

    /** Filters the block in place (its first two channels, or the one it has). */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    bool isToneActive() const noexcept { return toneActive; }

    /** True when the filters in use hold only +0: silence then comes out as +0 and leaves them
        as they are. */
    bool isClear() const noexcept { return dcFilter.isClear() && (! toneActive || toneFilter.isClear()); }

    /** What processing numSamples of silence does while isClear(): nothing. */
    void advanceSilently (int /*numSamples*/) noexcept {}

private:
    template <typename> friend struct KernelsFor;

    // Both channels through both filters: a kernel of DspKernels (DcTonePair.h), run in the
    // instruction set chosen when the filters were prepared.
    template <typename LaneOps> void processPair (float* left, float* right, int numSamples) noexcept;

    double sampleRate = 48000.0;
    bool toneActive = false;
    const DspKernels* kernels = &DspKernels::chosen(); // taken again in prepare
    TptFilter dcFilter;
    TptFilter toneFilter;
};
