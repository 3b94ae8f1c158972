#include "effects/FdnReverb.h"

#include "effects/EffectMath.h"

#include <cmath>

namespace
{
constexpr int numLines = FdnReverb::numLines;

constexpr std::array<std::array<float, FdnReverb::numDiffusers>, 2> diffuserMs{ {
    { 4.77f, 3.59f, 12.73f, 9.30f },
    { 5.13f, 3.31f, 11.97f, 9.89f },
} };
constexpr float diffuserCoefficient = 0.62f;

constexpr std::array<float, numLines> baseLengthMs{ 29.7f, 37.1f, 41.1f, 43.7f, 53.3f, 59.9f, 67.7f, 73.1f };
constexpr std::array<double, numLines> lfoRateHz{ 0.13, 0.19, 0.23, 0.29, 0.31, 0.37, 0.41, 0.47 };
constexpr std::array<float, numLines> inputSign{ 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f };
constexpr std::array<float, numLines> leftSign{ 1, -1, 1, -1, 1, -1, 1, -1 };
constexpr std::array<float, numLines> rightSign{ 1, 1, -1, -1, 1, 1, -1, -1 };

constexpr float idleWet = 0.0001f;
constexpr float outputGain = 0.42f;
constexpr float hadamardScale = 0.35355338f; // 1 / sqrt (8): keeps the mixing matrix orthonormal

// Room for the longest line (1.8 × 73.1 ms) plus the modulation depth.
constexpr double longestLineSeconds = 0.145235;

/** Linear read delaySamples (>= 0) behind the sample stored at `newest`; stride and offset select
    one line of an interleaved ring. */
inline float readBehind (const float* ring, std::uint32_t mask, std::uint32_t newest, float delaySamples,
                         int stride = 1, int offset = 0) noexcept
{
    const int whole = (int) delaySamples; // truncation is floor for a delay >= 0
    const float fraction = delaySamples - (float) whole;
    const float nearer =
        ring[((newest - (std::uint32_t) whole) & mask) * (std::uint32_t) stride + (std::uint32_t) offset];
    const float older = ring[((newest - (std::uint32_t) whole - 1u) & mask) * (std::uint32_t) stride +
                             (std::uint32_t) offset];
    return nearer + fraction * (older - nearer);
}

/** The unnormalised fast Walsh-Hadamard transform of size 8 in place (butterflies with spans 1, 2
    and 4: 24 additions), then scaled by 1 / sqrt (8). Written out, so the compiler keeps it in
    registers. */
inline void hadamard8 (std::array<float, numLines>& f) noexcept
{
    const float a0 = f[0] + f[1], a1 = f[0] - f[1], a2 = f[2] + f[3], a3 = f[2] - f[3];
    const float a4 = f[4] + f[5], a5 = f[4] - f[5], a6 = f[6] + f[7], a7 = f[6] - f[7];
    const float b0 = a0 + a2, b2 = a0 - a2, b1 = a1 + a3, b3 = a1 - a3;
    const float b4 = a4 + a6, b6 = a4 - a6, b5 = a5 + a7, b7 = a5 - a7;
    f[0] = (b0 + b4) * hadamardScale;
    f[4] = (b0 - b4) * hadamardScale;
    f[1] = (b1 + b5) * hadamardScale;
    f[5] = (b1 - b5) * hadamardScale;
    f[2] = (b2 + b6) * hadamardScale;
    f[6] = (b2 - b6) * hadamardScale;
    f[3] = (b3 + b7) * hadamardScale;
    f[7] = (b3 - b7) * hadamardScale;
}
} // namespace

void FdnReverb::Ring::resize (int minimumLength)
{
    const auto length = (std::uint32_t) juce::nextPowerOfTwo (juce::jmax (4, minimumLength));
    data.assign ((size_t) length, 0.0f);
    mask = length - 1;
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
        ring.resize ((int) std::ceil (0.04 * sampleRate) + 4);

    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t k = 0; k < (size_t) numDiffusers; ++k)
        {
            const float delay = diffuserMs[channel][k] * 0.001f * (float) sampleRate;
            diffuserDelay[channel][k] = delay;
            diffuser[channel][k].resize ((int) delay + 4);
        }

    // One ring holds all eight lines, sample by sample: index × 8 + line.
    const auto lineRingLength = (int) std::ceil (longestLineSeconds * sampleRate) + 8;
    lines.resize (lineRingLength);
    lines.data.assign (lines.data.size() * (size_t) numLines, 0.0f);
    counter = 0;

    for (size_t j = 0; j < (size_t) numLines; ++j)
    {
        lineLength[j].reset (sampleRate, 0.25);
        lfoIncrement[j] = lfoRateHz[j] / sampleRate;
        stepSine[j] = std::sin (juce::MathConstants<double>::twoPi * lfoIncrement[j]);
        stepCosine[j] = std::cos (juce::MathConstants<double>::twoPi * lfoIncrement[j]);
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
        std::fill (ring.data.begin(), ring.data.end(), 0.0f);
    for (auto& chain : diffuser)
        for (auto& ring : chain)
            std::fill (ring.data.begin(), ring.data.end(), 0.0f);
    std::fill (lines.data.begin(), lines.data.end(), 0.0f);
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

    bool gliding = false;
    std::array<float, numLines> length{};
    for (size_t j = 0; j < (size_t) numLines; ++j)
    {
        gliding = gliding || lineLength[j].isSmoothing();
        length[j] = lineLength[j].getTargetValue();
    }

    std::array<float, numLines> taps{}, feedback{}, mod{};

    // sin (2π × phase) of each line's LFO by rotation: seeded from the phases here, then turned by
    // each line's phase step per sample, in double precision (within 1e-12 of the sine over any
    // block), at a fraction of the cost of eight sines per sample.
    std::array<double, numLines> sine{}, cosine{};
    for (size_t j = 0; j < (size_t) numLines; ++j)
    {
        sine[j] = std::sin (juce::MathConstants<double>::twoPi * lfoPhase[j]);
        cosine[j] = std::cos (juce::MathConstants<double>::twoPi * lfoPhase[j]);
    }

    // Everything the loop reads is copied into locals: the ring stores are float stores, which the
    // compiler must otherwise assume could change any float member.
    float* const io[2] = { left, right };
    float* const lineData = lines.data.data();
    const std::uint32_t lineMask = lines.mask;
    const float damp = dampCoefficient;
    const float depth = modDepth;
    const float stereoWidth = width;
    const auto gains = lineGain;
    auto damped = dampState;

    struct Tap
    {
        float* data;
        std::uint32_t mask;
        std::uint32_t whole;
        float fraction;
    };

    const auto tapFor = [] (Ring& ring, float delaySamples)
    {
        const int whole = (int) delaySamples;
        return Tap{ ring.data.data(), ring.mask, (std::uint32_t) whole, delaySamples - (float) whole };
    };

    const auto readTap = [] (const Tap& tap, std::uint32_t newest)
    {
        const float nearer = tap.data[(newest - tap.whole) & tap.mask];
        const float older = tap.data[(newest - tap.whole - 1u) & tap.mask];
        return nearer + tap.fraction * (older - nearer);
    };

    std::array<Tap, 2> pre{};
    std::array<std::array<Tap, numDiffusers>, 2> sections{};
    for (size_t channel = 0; channel < 2; ++channel)
    {
        pre[channel] = tapFor (predelay[channel], predelaySamples);
        for (size_t k = 0; k < (size_t) numDiffusers; ++k)
            sections[channel][k] = tapFor (diffuser[channel][k], diffuserDelay[channel][k]);
    }

    for (int n = 0; n < numSamples; ++n)
    {
        const std::uint32_t newest = counter - 1u;
        float diffused[2];

        for (size_t channel = 0; channel < 2; ++channel)
        {
            const float highPassed = inputHighPass[channel].processSample (0, io[channel][n]);

            pre[channel].data[counter & pre[channel].mask] = highPassed;
            float x = readTap (pre[channel], counter);

            for (const auto& section : sections[channel])
            {
                const float v = readTap (section, newest);
                const float u = x + diffuserCoefficient * v;
                section.data[counter & section.mask] = u;
                x = v - diffuserCoefficient * u;
            }

            diffused[channel] = x;
        }

        for (size_t j = 0; j < (size_t) numLines; ++j)
        {
            double phase = lfoPhase[j] + lfoIncrement[j];
            phase -= phase >= 1.0 ? 1.0 : 0.0;
            lfoPhase[j] = phase;

            const double s = sine[j] * stepCosine[j] + cosine[j] * stepSine[j];
            cosine[j] = cosine[j] * stepCosine[j] - sine[j] * stepSine[j];
            sine[j] = s;
            mod[j] = (float) s * depth;
        }

        if (gliding)
            for (size_t j = 0; j < (size_t) numLines; ++j)
                length[j] = lineLength[j].getNextValue();

        for (size_t j = 0; j < (size_t) numLines; ++j)
            taps[j] = readBehind (lineData, lineMask, newest, length[j] + mod[j], numLines, (int) j);

        for (size_t j = 0; j < (size_t) numLines; ++j)
        {
            damped[j] = (1.0f - damp) * taps[j] + damp * damped[j];
            feedback[j] = damped[j] * gains[j];
        }

        hadamard8 (feedback);

        float* const slot = lineData + (size_t) (counter & lineMask) * numLines;
        float sumLeft = 0.0f;
        float sumRight = 0.0f;

        for (size_t j = 0; j < (size_t) numLines; ++j)
        {
            slot[j] = feedback[j] + inputSign[j] * diffused[j < 4 ? 0 : 1];
            sumLeft += leftSign[j] * taps[j];
            sumRight += rightSign[j] * taps[j];
        }

        ++counter;

        const float mid = 0.5f * (sumLeft + sumRight);
        const float side = 0.5f * (sumLeft - sumRight) * stereoWidth;
        const float gain = outputGain * wetLevel.getNextValue();
        left[n] = gain * (mid + side);
        right[n] = gain * (mid - side);
    }

    dampState = damped;
}
