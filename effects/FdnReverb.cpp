#include "effects/FdnReverb.h"

#include "effects/EffectMath.h"

#include <cmath>

namespace
{
constexpr std::array<std::array<float, FdnReverb::numDiffusers>, 2> diffuserMs{ {
    { 4.77f, 3.59f, 12.73f, 9.30f },
    { 5.13f, 3.31f, 11.97f, 9.89f },
} };
constexpr float diffuserCoefficient = 0.62f;

constexpr std::array<float, FdnReverb::numLines> baseLengthMs{ 29.7f, 37.1f, 41.1f, 43.7f,
                                                               53.3f, 59.9f, 67.7f, 73.1f };
constexpr std::array<double, FdnReverb::numLines> lfoRateHz{ 0.13, 0.19, 0.23, 0.29, 0.31, 0.37, 0.41, 0.47 };
constexpr std::array<float, FdnReverb::numLines> inputSign{
    0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f
};
constexpr std::array<float, FdnReverb::numLines> leftSign{ 1, -1, 1, -1, 1, -1, 1, -1 };
constexpr std::array<float, FdnReverb::numLines> rightSign{ 1, 1, -1, -1, 1, 1, -1, -1 };

constexpr float idleWet = 0.0001f;
constexpr float outputGain = 0.42f;
constexpr float hadamardScale = 0.35355338f; // 1 / sqrt (8): keeps the mixing matrix orthonormal

// Room for the longest line (1.8 × 73.1 ms) plus the modulation depth.
constexpr double longestLineSeconds = 0.145235;

void hadamard8 (std::array<float, FdnReverb::numLines>& f) noexcept
{
    for (int span = 1; span < FdnReverb::numLines; span *= 2)
        for (int start = 0; start < FdnReverb::numLines; start += 2 * span)
            for (int k = start; k < start + span; ++k)
            {
                const float a = f[(size_t) k];
                const float b = f[(size_t) (k + span)];
                f[(size_t) k] = a + b;
                f[(size_t) (k + span)] = a - b;
            }

    for (auto& value : f)
        value *= hadamardScale;
}
} // namespace

void FdnReverb::Ring::resize (int length)
{
    data.assign ((size_t) length, 0.0f);
    writeIndex = 0;
}

void FdnReverb::Ring::clear() noexcept
{
    std::fill (data.begin(), data.end(), 0.0f);
    writeIndex = 0;
}

void FdnReverb::Ring::write (float value) noexcept
{
    data[(size_t) writeIndex] = value;
    if (++writeIndex == (int) data.size())
        writeIndex = 0;
}

float FdnReverb::Ring::read (float delaySamples) const noexcept
{
    const int length = (int) data.size();
    const int newest = writeIndex == 0 ? length - 1 : writeIndex - 1;
    // Double precision keeps the fraction of the position on long rings at high rates.
    const double position = (double) newest - (double) delaySamples;
    int i = (int) std::floor (position);
    const float frac = (float) (position - (double) i);
    if (i < 0)
        i += length;
    const int j = i + 1 == length ? 0 : i + 1;
    return data[(size_t) i] + frac * (data[(size_t) j] - data[(size_t) i]);
}

FdnReverb::FdnReverb()
{
    for (auto& filter : inputHighPass)
    {
        filter.setType (juce::dsp::StateVariableTPTFilterType::highpass);
        filter.setResonance (0.7071f);
    }
}

void FdnReverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    for (auto& filter : inputHighPass)
    {
        filter.prepare ({ sampleRate, 1, 1 });
        filter.setType (juce::dsp::StateVariableTPTFilterType::highpass);
        filter.setResonance (0.7071f);
        filter.setCutoffFrequency (lowCut);
    }

    for (auto& ring : predelay)
        ring.resize (juce::jmax (4, (int) std::ceil (0.04 * sampleRate) + 4));

    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t k = 0; k < (size_t) numDiffusers; ++k)
        {
            const float delay = diffuserMs[channel][k] * 0.001f * (float) sampleRate;
            diffuserDelay[channel][k] = delay;
            diffuser[channel][k].resize (juce::jmax (4, (int) std::floor (delay) + 4));
        }

    for (size_t j = 0; j < (size_t) numLines; ++j)
    {
        line[j].resize (juce::jmax (4, (int) std::ceil (longestLineSeconds * sampleRate) + 8));
        lineLength[j].reset (sampleRate, 0.25);
        lfoIncrement[j] = lfoRateHz[j] / sampleRate;
        lfoPhase[j] = (double) j * 0.125;
    }

    modDepth = (float) (0.00025 * sampleRate);
    wetLevel.reset (sampleRate, 0.05);

    setParameters (size, 0.5f, width, wet, lowCut);

    for (auto& length : lineLength)
        length.setCurrentAndTargetValue (length.getTargetValue());
    wetLevel.setCurrentAndTargetValue (wetLevel.getTargetValue());

    stateIsClear = false;
    reset();
}

void FdnReverb::reset() noexcept
{
    if (stateIsClear)
        return;

    for (auto& filter : inputHighPass)
        filter.reset();
    for (auto& ring : predelay)
        ring.clear();
    for (auto& chain : diffuser)
        for (auto& ring : chain)
            ring.clear();
    for (auto& ring : line)
        ring.clear();
    dampState.fill (0.0f);

    stateIsClear = true;
}

void FdnReverb::setParameters (float newSize, float damping, float newWidth, float newWet,
                               float lowCutHz) noexcept
{
    size = juce::jlimit (0.0f, 1.0f, newSize);
    width = juce::jlimit (0.0f, 1.0f, newWidth);
    wet = juce::jlimit (0.0f, 1.0f, newWet);
    wetLevel.setTargetValue (wet);

    const float newLowCut = juce::jlimit (20.0f, 2000.0f, lowCutHz);
    if (newLowCut != lowCut)
    {
        lowCut = newLowCut;
        for (auto& filter : inputHighPass)
            filter.setCutoffFrequency (lowCut);
    }

    const float decaySeconds = getDecaySeconds();
    const float lengthScale = 1.3f * size + 0.5f;

    for (size_t j = 0; j < (size_t) numLines; ++j)
    {
        const float length = lengthScale * baseLengthMs[j] * 0.001f * (float) sampleRate;
        const float current = lineLength[j].getTargetValue();

        if (std::abs (length - current) > 1.0e-6f * length)
            lineLength[j].setTargetValue (length);

        // Each line loses 60 dB over the decay time, whatever its length.
        lineGain[j] =
            std::pow (10.0f, -3.0f * (lineLength[j].getTargetValue() / (float) sampleRate) / decaySeconds);
    }

    const float dampingAmount = juce::jlimit (0.0f, 1.0f, damping);
    const float dampCutoffHz = 18000.0f * std::pow (1.0f / 12.0f, dampingAmount);
    dampCoefficient = (float) std::exp (-juce::MathConstants<double>::twoPi * dampCutoffHz / sampleRate);

    predelaySamples = (24.0f * size + 8.0f) * 0.001f * (float) sampleRate;
}

float FdnReverb::getDecaySeconds() const noexcept { return 0.5f * std::pow (24.0f, size); }

bool FdnReverb::isIdle() const noexcept { return wet <= idleWet && wetLevel.getCurrentValue() <= idleWet; }

void FdnReverb::process (float* left, float* right, int numSamples) noexcept
{
    if (isIdle())
    {
        juce::FloatVectorOperations::clear (left, numSamples);
        juce::FloatVectorOperations::clear (right, numSamples);
        reset();
        return;
    }

    stateIsClear = false;

    std::array<float, numLines> taps{};
    std::array<float, numLines> feedback{};
    float* io[2] = { left, right };

    for (int n = 0; n < numSamples; ++n)
    {
        float diffused[2];

        for (size_t channel = 0; channel < 2; ++channel)
        {
            const float highPassed = inputHighPass[channel].processSample (0, io[channel][n]);

            predelay[channel].write (highPassed);
            float x = predelay[channel].read (predelaySamples);

            for (size_t k = 0; k < (size_t) numDiffusers; ++k)
            {
                auto& section = diffuser[channel][k];
                const float v = section.read (diffuserDelay[channel][k]);
                const float u = x + diffuserCoefficient * v;
                section.write (u);
                x = v - diffuserCoefficient * u;
            }

            diffused[channel] = x;
        }

        for (size_t j = 0; j < (size_t) numLines; ++j)
        {
            lfoPhase[j] += lfoIncrement[j];
            if (lfoPhase[j] >= 1.0)
                lfoPhase[j] -= 1.0;

            const float mod = EffectMath::sin2Pi ((float) lfoPhase[j]) * modDepth;
            const float length = lineLength[j].getNextValue();
            taps[j] = line[j].read (length + mod);

            dampState[j] = (1.0f - dampCoefficient) * taps[j] + dampCoefficient * dampState[j];
            feedback[j] = dampState[j] * lineGain[j];
        }

        hadamard8 (feedback);

        float sumLeft = 0.0f;
        float sumRight = 0.0f;

        for (size_t j = 0; j < (size_t) numLines; ++j)
        {
            line[j].write (feedback[j] + inputSign[j] * diffused[j < 4 ? 0 : 1]);
            sumLeft += leftSign[j] * taps[j];
            sumRight += rightSign[j] * taps[j];
        }

        const float mid = 0.5f * (sumLeft + sumRight);
        const float side = 0.5f * (sumLeft - sumRight) * width;
        const float gain = outputGain * wetLevel.getNextValue();
        left[n] = gain * (mid + side);
        right[n] = gain * (mid - side);
    }
}
