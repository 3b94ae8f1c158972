#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

/** Two-mode chorus: mode I (0.51 Hz, 5.5 ± 1.0 ms) and mode II (0.83 Hz, 4.5 ± 1.5 ms), each on a
    delay line of its own, the right channel swept in opposite phase to the left. */
class DualChorus
{
public:
    /** Sizes both lines for 20 ms at the given rate, empties them and restarts both phases. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Selects the modes from the "chorus" choice index: 0 "Off", 1 "I", 2 "II", 3 "I+II". */
    void setChoice (int choiceIndex) noexcept;

    /** Choruses the first two channels of the block in place. With no mode on, or fewer than two
        channels, the block passes untouched and the lines and phases stand still. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** LFO phases in cycles, in [0, 1). */
    float getPhaseI() const noexcept { return phaseI; }
    float getPhaseII() const noexcept { return phaseII; }

private:
    static constexpr int maximumPiece = 64;

    /** A stereo delay line of `length` samples holding 1 + floor (20 ms) samples of delay, read with
        linear interpolation: the same values, index arithmetic and delay limit as a two-channel
        juce::dsp::DelayLine<float, Linear> (push, then pop with a delay), without its out-of-line
        calls and divisions. Pushes go to `next`, which moves down by one each time; each channel's
        ring is stored twice in a row, so a read behind a sample never has to wrap. */
    struct Line
    {
        std::array<std::vector<float>, 2> rings;
        int length = 4;
        int next = 0;

        void prepare (int maximumDelaySamples);

        void push (const float* left, const float* right, int numSamples) noexcept
        {
            float* const ringLeft = rings[0].data();
            float* const ringRight = rings[1].data();
            int at = next;
            for (int k = 0; k < numSamples; ++k)
            {
                ringLeft[at] = ringLeft[at + length] = left[k];
                ringRight[at] = ringRight[at + length] = right[k];
                at = at == 0 ? length - 1 : at - 1;
            }
            next = at;
        }

        /** Adds to wet[k], for k < numSamples (at most maximumPiece), the sample delay[k] samples
            behind the k-th sample pushed since the one at index first. */
        void addReads (int channel, int first, const float* delay, float* wet, int numSamples) const noexcept
        {
            // Indices and fractions in one loop, the reads in another and the interpolation in a
            // third, so that the two around the reads vectorise.
            alignas (16) int index[maximumPiece];
            alignas (16) float fraction[maximumPiece], nearer[maximumPiece], older[maximumPiece];
            for (int k = 0; k < numSamples; ++k)
            {
                const float d = juce::jlimit (0.0f, (float) (length - 1), delay[k]);
                const int whole = (int) d; // truncation is floor for a delay >= 0
                fraction[k] = d - (float) whole;
                const int newest = first - k;
                index[k] = (newest < 0 ? newest + length : newest) + whole;
            }

            const float* const ring = rings[(size_t) channel].data();
            for (int k = 0; k < numSamples; ++k)
            {
                nearer[k] = ring[index[k]];
                older[k] = ring[index[k] + 1];
            }

            for (int k = 0; k < numSamples; ++k)
                wet[k] += nearer[k] + fraction[k] * (older[k] - nearer[k]);
        }
    };

    Line lineI, lineII;
    double sampleRate = 48000.0;
    float phaseI = 0.0f;
    float phaseII = 0.25f;
    bool modeI = false;
    bool modeII = false;
};
