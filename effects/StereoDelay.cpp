#include "effects/StereoDelay.h"

#include "effects/EffectMath.h"

#include <cmath>

namespace
{
constexpr float idleMix = 0.0001f;
constexpr float maximumFeedback = 0.95f;
constexpr float lowestToneHz = 200.0f;

float toneCoefficientFor (double cutoffHz, double sampleRate)
{
    return (float) std::exp (-juce::MathConstants<double>::twoPi * cutoffHz / sampleRate);
}
} // namespace

void StereoDelay::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    bufferSize = (int) std::ceil (4.0 * sampleRate) + 8;
    bufferLeft.assign ((size_t) bufferSize, 0.0f);
    bufferRight.assign ((size_t) bufferSize, 0.0f);

    delaySamples.reset (sampleRate, 0.15);
    dryGain.reset (sampleRate, 0.05);
    wetGain.reset (sampleRate, 0.05);

    toneCoefficient = toneCoefficientFor (7000.0, sampleRate);
    clear();
}

void StereoDelay::clear() noexcept
{
    std::fill (bufferLeft.begin(), bufferLeft.end(), 0.0f);
    std::fill (bufferRight.begin(), bufferRight.end(), 0.0f);
    loopLeft = loopRight = 0.0f;
    writePos = 0;
    active = false;
}

void StereoDelay::beginBlock (const Settings& settings, double tempoBpm) noexcept
{
    float length = 0.0f;

    if (settings.sync)
    {
        const auto index = (size_t) juce::jlimit (0, (int) divisionBeats.size() - 1, settings.division);
        length = (float) (divisionBeats[index] * 60.0 / tempoBpm * sampleRate);
    }
    else
    {
        length = (float) (settings.timeMs * 0.001 * sampleRate);
    }

    // Written so that a length that is not a number (no tempo) also ends up at one sample.
    length = length >= 1.0f ? juce::jmin (length, (float) (bufferSize - 4)) : 1.0f;

    const double toneHz = juce::jlimit ((double) lowestToneHz, 0.45 * sampleRate, (double) settings.toneHz);
    toneCoefficient = toneCoefficientFor (toneHz, sampleRate);

    const float mix = juce::jlimit (0.0f, 1.0f, settings.mix);
    dryGain.setTargetValue (juce::jmin (1.0f, 2.0f * (1.0f - mix)));
    wetGain.setTargetValue (juce::jmin (1.0f, 2.0f * mix));

    pingPong = settings.pingPong;
    feedback = juce::jlimit (0.0f, maximumFeedback, settings.feedback);

    if (mix <= idleMix && ! wetGain.isSmoothing())
    {
        // Clearing on the way to idle means old echoes never come back when the mix is raised again.
        if (active)
            clear();

        delaySamples.setCurrentAndTargetValue (length);
        dryGain.setCurrentAndTargetValue (1.0f);
        return;
    }

    // A delay that starts from idle begins at its length; a running one glides to a new length.
    if (! active)
        delaySamples.setCurrentAndTargetValue (length);

    active = true;
    delaySamples.setTargetValue (length);
}

void StereoDelay::process (float* left, float* right, int numSamples) noexcept
{
    if (! active)
        return;

    const float a = toneCoefficient;
    const float g = feedback;
    auto* ringLeft = bufferLeft.data();
    auto* ringRight = bufferRight.data();

    for (int n = 0; n < numSamples; ++n)
    {
        const float inLeft = left[n];
        const float inRight = right[n];

        const float t = delaySamples.getNextValue();
        const float tapLeft = EffectMath::readBehind (ringLeft, bufferSize, writePos, t);
        const float tapRight = EffectMath::readBehind (ringRight, bufferSize, writePos, t);

        loopLeft = (1.0f - a) * tapLeft + a * loopLeft;
        loopRight = (1.0f - a) * tapRight + a * loopRight;

        if (pingPong)
        {
            // The mono sum enters the left ring only; each ring feeds the other.
            ringLeft[writePos] = g * loopRight + 0.5f * (inLeft + inRight);
            ringRight[writePos] = g * loopLeft;
        }
        else
        {
            ringLeft[writePos] = inLeft + g * loopLeft;
            ringRight[writePos] = inRight + g * loopRight;
        }

        if (++writePos == bufferSize)
            writePos = 0;

        const float dry = dryGain.getNextValue();
        const float wet = wetGain.getNextValue();
        left[n] = dry * inLeft + wet * tapLeft;
        right[n] = dry * inRight + wet * tapRight;
    }
}
