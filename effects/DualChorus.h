#pragma once

#include "effects/DelayRing.h"
#include "engine/DspKernels.h"
#include "parameters/ParameterChoices.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>

/** Two-mode chorus: mode I (0.51 Hz, 5.5 ± 1.0 ms) and mode II (0.83 Hz, 4.5 ± 1.5 ms), each on a
    delay line of its own, the right channel swept in opposite phase to the left. */
class DualChorus
{
public:
    struct Settings
    {
        /** "Off", "I", "II" or "I+II". */
        ChorusMode mode = ChorusMode::off;
    };

    /** Sizes both lines for 20 ms at the given rate, empties them and restarts both phases. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Empties both lines and restarts both phases. */
    void reset() noexcept;

    /** Selects the modes for the next blocks. */
    void setSettings (const Settings& settings) noexcept;

    /** Choruses the first two channels of the block in place. With no mode on, or fewer than two
        channels, the block passes untouched and the lines and phases stand still. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** LFO phases in cycles, in [0, 1). */
    float getPhaseI() const noexcept { return phaseI; }
    float getPhaseII() const noexcept { return phaseII; }

    /** True when the lines in use hold only +0 (with no mode on, always): silence then reads +0
        at any delay and mixes to +0. */
    bool isClear() const noexcept { return (! modeI || lineI.isClear()) && (! modeII || lineII.isClear()); }

    /** What processing numSamples of silence does while isClear(): the phases and push positions
        of the lines in use move on, the phases to the values the computing path steps them to. */
    void advanceSilently (int numSamples) noexcept;

private:
    template <typename> friend struct KernelsFor;

    static constexpr int maximumPiece = 64;

    /** A stereo delay line holding up to maximumDelay samples of delay (1 + floor (20 ms)), read
        with linear interpolation: the same values and delay limit as a two-channel
        juce::dsp::DelayLine<float, Linear> (push, then pop with a delay), without its out-of-line
        calls and divisions. Pushes go to the running index `next`. */
    struct Line
    {
        std::array<DelayRing<>, 2> rings;
        int maximumDelay = 3;
        std::uint32_t next = 0;
        // How many of the latest pushes were +0 in both channels, up to the rings' length: at
        // that length the rings hold nothing else.
        int silentPushes = 0;

        void prepare (int maximumDelaySamples);

        void reset() noexcept
        {
            for (auto& ring : rings)
                ring.clear();
            next = 0;
            silentPushes = rings[0].getLength();
        }

        bool isClear() const noexcept { return silentPushes >= rings[0].getLength(); }

        void push (const float* left, const float* right, int numSamples, bool silent) noexcept
        {
            rings[0].write (next, left, numSamples);
            rings[1].write (next, right, numSamples);
            next += (std::uint32_t) numSamples;
            silentPushes = silent ? juce::jmin (rings[0].getLength(), silentPushes + numSamples) : 0;
        }

        /** The pushes of a silent block into clear rings, which leave them as they are. */
        void advanceSilently (int numSamples) noexcept { next += (std::uint32_t) numSamples; }

        /** Adds to wet[k], for k < numSamples (at most maximumPiece), the sample delay[k] samples
            behind the k-th sample pushed since the one at index first. */
        void addReads (int channel, std::uint32_t first, const float* delay, float* wet,
                       int numSamples) const noexcept
        {
            // Indices and fractions in one loop, the reads in another and the interpolation in a
            // third, so that the two around the reads vectorise.
            const auto& ring = rings[(size_t) channel];
            const std::uint32_t mask = ring.getMask();
            alignas (16) std::uint32_t nearerIndex[maximumPiece], olderIndex[maximumPiece];
            alignas (16) float fraction[maximumPiece], nearer[maximumPiece], older[maximumPiece];
            for (int k = 0; k < numSamples; ++k)
            {
                const float d = juce::jlimit (0.0f, (float) maximumDelay, delay[k]);
                const int whole = (int) d; // truncation is floor for a delay >= 0
                fraction[k] = d - (float) whole;
                const std::uint32_t at = first + (std::uint32_t) k - (std::uint32_t) whole;
                nearerIndex[k] = at & mask;
                olderIndex[k] = (at - 1u) & mask;
            }

            const float* const samples = ring.data();
            for (int k = 0; k < numSamples; ++k)
            {
                nearer[k] = samples[nearerIndex[k]];
                older[k] = samples[olderIndex[k]];
            }

            for (int k = 0; k < numSamples; ++k)
                wet[k] += interpolateTowardsOlder (nearer[k], older[k], fraction[k]);
        }
    };

    // The computing path of process: a kernel of DspKernels (DualChorusLoop.h), run in the
    // instruction set chosen when the chorus was prepared.
    template <typename LaneOps>
    void processPieces (float* left, float* right, int numSamples, bool silent) noexcept;

    Line lineI, lineII;
    double sampleRate = 48000.0;
    float phaseI = 0.0f;
    float phaseII = 0.25f;
    bool modeI = false;
    bool modeII = false;
    const DspKernels* kernels = &DspKernels::chosen(); // taken again in prepare
};
