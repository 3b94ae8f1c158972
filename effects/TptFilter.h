#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

/** A two-channel topology-preserving state variable filter (low-pass or high-pass) with the
    coefficient formulas and arithmetic order of juce::dsp::StateVariableTPTFilter, so that it gives
    the same samples, but with its state in the open: a stage can tell that it holds exact zeros
    and skip silence. Fixed size, nothing allocates. */
class TptFilter
{
public:
    enum class Type
    {
        lowpass,
        highpass
    };

    void setType (Type newType) noexcept { type = newType; }

    void setSampleRate (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        update();
    }

    void setCutoffFrequency (float newCutoffHz) noexcept
    {
        cutoffHz = newCutoffHz;
        update();
    }

    void setResonance (float newResonance) noexcept
    {
        resonance = newResonance;
        update();
    }

    void reset() noexcept
    {
        s1.fill (0.0f);
        s2.fill (0.0f);
    }

    /** The coefficients and one channel's state as plain values, for a loop to keep in locals:
        there the compiler knows that the loop's stores of samples leave them alone, where it must
        otherwise reload and store the filter's members for every sample. */
    struct Channel
    {
        float g, h, R2, s1, s2;
        bool lowpass;

        /** One sample through the filter, with exactly the arithmetic of processSample. */
        float process (float input) noexcept { return step (input, s1, s2, g, h, g + R2, lowpass); }

        /** The recursion of one sample for a value type V: a float, or several channels side by
            side in one value (a kernel's LaneOps::Pair), each with exactly the arithmetic of
            processSample. gPlusR2 is g + R2. */
        template <typename V>
        static V step (V input, V& s1, V& s2, V g, V h, V gPlusR2, bool lowpass) noexcept
        {
            const V yHP = h * (input - s1 * gPlusR2 - s2);

            const V yBP = yHP * g + s1;
            s1 = yHP * g + yBP;

            const V yLP = yBP * g + s2;
            s2 = yBP * g + yLP;

            return lowpass ? yLP : yHP;
        }
    };

    /** The coefficients and the state of one channel (0 or 1). */
    Channel getChannel (int channel) const noexcept
    {
        return {g, h, R2, s1[(size_t) channel], s2[(size_t) channel], type == Type::lowpass};
    }

    /** Takes back the state of a channel that getChannel gave out and a loop moved on. */
    void setState (int channel, const Channel& state) noexcept
    {
        s1[(size_t) channel] = state.s1;
        s2[(size_t) channel] = state.s2;
    }

    float processSample (int channel, float input) noexcept
    {
        auto state = getChannel (channel);
        const float output = state.process (input);
        setState (channel, state);
        return output;
    }

    /** Sets every state within 1e-8 of zero (either sign) to +0, against slow denormal decay. */
    void snapToZero() noexcept
    {
        for (auto* states : {&s1, &s2})
            for (auto& s : *states)
                if (! (s < -1.0e-8f || s > 1.0e-8f))
                    s = 0.0f;
    }

    /** True when every state is +0 (all bits clear): zero input then gives +0 output and keeps
        the state as it is. */
    bool isClear() const noexcept
    {
        std::uint32_t bits = 0;
        for (const auto* states : {&s1, &s2})
            for (const float s : *states)
            {
                std::uint32_t b;
                std::memcpy (&b, &s, sizeof (b));
                bits |= b;
            }
        return bits == 0;
    }

private:
    void update() noexcept
    {
        constexpr double pi = 3.141592653589793238;
        g = (float) std::tan (pi * (double) cutoffHz / sampleRate);
        R2 = (float) (1.0 / (double) resonance);
        h = (float) (1.0 / (1.0 + (double) (R2 * g) + (double) (g * g)));
    }

    Type type = Type::lowpass;
    double sampleRate = 44100.0;
    float cutoffHz = 1000.0f;
    float resonance = 0.70710678f;
    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    std::array<float, 2> s1{}, s2{};
};
