#pragma once

#include "effects/DelayRing.h"
#include "effects/TptFilter.h"
#include "engine/DspKernels.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

/** Eight-line feedback delay network reverb: high-passed, pre-delayed and allpass-diffused input,
    slowly modulated lines with per-line damping and a Hadamard mixing matrix. Works in place on a
    separate wet signal; the caller mixes it with the dry one. */
class FdnReverb
{
public:
    static constexpr int numLines = 8;
    static constexpr int numDiffusers = 4;

    /** size, damping, width and wet in 0..1, lowCutHz in 20..2000 (each limited to its range). */
    struct Settings
    {
        float size = 0.5f;
        float damping = 0.5f;
        float width = 1.0f;
        float wet = 0.3f;
        float lowCutHz = 180.0f;
    };

    FdnReverb();

    /** Sizes every ring for the rate of the processing spec, applies the stored settings without a
        glide (with a damping of 0.5 until the next settings) and clears all state. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the input filters, every ring and the damping states. */
    void reset() noexcept;

    /** The settings for the next blocks. A new size glides the line lengths over 250 ms; gains
        and pre-delay follow at once. */
    void setSettings (const Settings& settings) noexcept;

    /** Replaces the first two channels of the wet block by the reverb of them. While idle (wet at
        0 and its ramp run out) the channels are silenced and the state cleared; a block of fewer
        than two channels is silenced. A tail that has fallen to about -300 dB everywhere is
        cleared to exact zeros. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** True when the wet setting and the current wet level are both at 0. */
    bool isIdle() const noexcept;

    /** Decay time to -60 dB for the current size, in seconds. */
    float getDecaySeconds() const noexcept;

    /** Pre-delay in samples for the current size. */
    float getPredelaySamples() const noexcept { return predelaySamples; }

    /** True when the input filters, the rings and the damping hold only +0 and neither the wet
        level nor a line length glides: silence then gives silence out. */
    bool isClear() const noexcept;

    /** What processing numSamples of silence does while isClear(): the write position and the
        modulation phases move on, the phases to the values processing steps them to; while idle,
        the state is cleared as processing does. */
    void advanceSilently (int numSamples) noexcept;

    /** The modulation phases of the eight lines, in cycles. */
    const std::array<double, numLines>& getModulationPhases() const noexcept { return lfoPhase; }

private:
    template <typename> friend struct KernelsFor;

    // Every ring is written once per sample, so one running sample counter serves as the write
    // index of all of them. The eight network lines share one ring of eight-sample frames.
    // The block runs in pieces; within a piece the pre-delay and the diffusers run stage by stage
    // and the network with its eight lines side by side. Both are a kernel of DspKernels
    // (FdnReverbNetwork.h), run in the instruction set chosen when the reverb was prepared.
    template <typename LaneOps>
    void diffuseInput (float* channel, size_t index, int numSamples, std::uint32_t first) noexcept;
    template <typename LaneOps> void runNetwork (float* left, float* right, int numSamples) noexcept;
    void processNetwork (float* left, float* right, int numSamples) noexcept;
    bool wroteOnlyZeros (std::uint32_t first, int numSamples) const noexcept;
    bool wroteOnlyQuiet (std::uint32_t first, int numSamples) const noexcept;
    int longestRing() const noexcept;

    double sampleRate = 48000.0;
    std::array<TptFilter, 2> inputHighPass;
    std::array<DelayRing<>, 2> predelay;
    std::array<std::array<DelayRing<>, numDiffusers>, 2> diffuser;
    std::array<std::array<float, numDiffusers>, 2> diffuserDelay{};
    DelayRing<numLines> lines;
    std::uint32_t counter = 0;

    std::array<juce::SmoothedValue<float>, numLines> lineLength;
    alignas (32) std::array<float, numLines> lineGain{};
    alignas (32) std::array<float, numLines> dampState{};
    alignas (32) std::array<double, numLines> lfoPhase{};
    alignas (32) std::array<double, numLines> lfoIncrement{};
    alignas (32) std::array<double, numLines> stepSine{};
    alignas (32) std::array<double, numLines> stepCosine{};

    float dampCoefficient = 0.0f;
    float modDepth = 0.0f;
    float predelaySamples = 0.0f;

    float size = 0.5f;
    float width = 1.0f;
    float wet = 0.3f;
    float lowCut = 180.0f;
    juce::SmoothedValue<float> wetLevel;

    // Set by reset, cleared by processing: an idle reverb clears its rings once, not every block.
    bool stateIsClear = false;

    const DspKernels* kernels = &DspKernels::chosen(); // taken again in prepare
    // How many of the latest samples wrote only +0 into every ring, up to the longest ring's
    // length: at that length, with the filters and damping clear, the network holds only +0.
    int silentWrites = 0;
    // The same for writes no larger than the snap level, with the filters and damping as small:
    // at the longest ring's length the whole tail lies below it, and the reverb clears it.
    int quietWrites = 0;
};
