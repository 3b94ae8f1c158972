#include "effects/DualChorus.h"

#include "effects/EffectMath.h"

namespace
{
constexpr float rateIHz = 0.51f;
constexpr float centreIMs = 5.5f;
constexpr float depthIMs = 1.0f;
constexpr float rateIIHz = 0.83f;
constexpr float centreIIMs = 4.5f;
constexpr float depthIIMs = 1.5f;
constexpr float startPhaseII = 0.25f;

float advance (float phase, float increment) noexcept
{
    phase += increment;
    return phase >= 1.0f ? phase - 1.0f : phase;
}
} // namespace

void DualChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    const int maximumDelay = 1 + (int) std::floor (0.02 * sampleRate);

    for (auto* line : { &lineI, &lineII })
    {
        line->prepare (spec);
        line->setMaximumDelayInSamples (maximumDelay);
        line->reset();
    }

    phaseI = 0.0f;
    phaseII = startPhaseII;
}

void DualChorus::setChoice (int choiceIndex) noexcept
{
    modeI = choiceIndex == 1 || choiceIndex == 3;
    modeII = choiceIndex == 2 || choiceIndex == 3;
}

void DualChorus::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if ((! modeI && ! modeII) || block.getNumChannels() < 2)
        return;

    // The wet level per mode and the output scale keep the loudness about the same in every mode.
    const int modesOn = (modeI ? 1 : 0) + (modeII ? 1 : 0);
    const float wetLevel = modesOn == 1 ? 0.5f : 0.25f;
    const float outputScale = 1.0f / std::sqrt (1.0f + (float) modesOn * wetLevel * wetLevel);

    const float samplesPerMs = (float) (0.001 * sampleRate);
    const float incrementI = (float) (rateIHz / sampleRate);
    const float incrementII = (float) (rateIIHz / sampleRate);

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto numSamples = (int) block.getNumSamples();

    for (int i = 0; i < numSamples; ++i)
    {
        const float dryLeft = left[i];
        const float dryRight = right[i];
        float wetLeft = 0.0f;
        float wetRight = 0.0f;

        if (modeI)
        {
            phaseI = advance (phaseI, incrementI);
            const float sweep = EffectMath::sin2Pi (phaseI) * depthIMs;
            lineI.pushSample (0, dryLeft);
            lineI.pushSample (1, dryRight);
            wetLeft += lineI.popSample (0, (centreIMs + sweep) * samplesPerMs);
            wetRight += lineI.popSample (1, (centreIMs - sweep) * samplesPerMs);
        }

        if (modeII)
        {
            phaseII = advance (phaseII, incrementII);
            const float sweep = EffectMath::sin2Pi (phaseII) * depthIIMs;
            lineII.pushSample (0, dryLeft);
            lineII.pushSample (1, dryRight);
            wetLeft += lineII.popSample (0, (centreIIMs + sweep) * samplesPerMs);
            wetRight += lineII.popSample (1, (centreIIMs - sweep) * samplesPerMs);
        }

        left[i] = (dryLeft + wetLevel * wetLeft) * outputScale;
        right[i] = (dryRight + wetLevel * wetRight) * outputScale;
    }
}
