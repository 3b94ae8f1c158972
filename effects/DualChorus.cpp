/*
 * Holds the state of two chorus lines, each with its own phase, and passes blocks to a kernel that
 * works on them. prepare must run before process because it sizes the rings, and setSettings picks
 * the lines in use. While isClear() holds, advanceSilently can stand in for process on silent
 * input.
 */
#include "effects/DualChorus.h"

#include "effects/DualChorusConstants.h"
#include "effects/EffectMath.h"

#include <cmath>

using namespace DualChorusConstants;

void DualChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    kernels = &DspKernels::chosen();
    // At 48000 Hz this gives 961 samples; with the two extra in Line::prepare the ring needs 963
    // and gets 1024.
    const int maximumDelay = 1 + (int) std::floor (0.02 * sampleRate);

    lineI.prepare (maximumDelay);
    lineII.prepare (maximumDelay);
    reset();
}

void DualChorus::reset() noexcept
{
    lineI.reset();
    lineII.reset();
    phaseI = 0.0f;
    phaseII = startPhaseII;
}

void DualChorus::Line::prepare (int maximumDelaySamples)
{
    maximumDelay = juce::jmax (3, maximumDelaySamples);
    // A read reaches one sample beyond the delay.
    for (auto& ring : rings)
        ring.prepare (maximumDelay + 2);
    next = 0;
    // The rings were just filled with zeros, so the line counts as clear from the start.
    silentPushes = rings[0].getLength();
}

void DualChorus::setSettings (const Settings& settings) noexcept
{
    modeI = settings.mode == ChorusMode::one || settings.mode == ChorusMode::both;
    modeII = settings.mode == ChorusMode::two || settings.mode == ChorusMode::both;
}

void DualChorus::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if ((! modeI && ! modeII) || block.getNumChannels() < 2)
        return;

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto numSamples = (int) block.getNumSamples();
    // Tested before the kernel runs, because the kernel overwrites the input in place.
    const bool silent =
        EffectMath::allZeroBits (left, numSamples) && EffectMath::allZeroBits (right, numSamples);
    kernels->chorus (*this, left, right, numSamples, silent);
}

void DualChorus::advanceSilently (int numSamples) noexcept
{
    // A mode that is off keeps its phase and push position.
    if (modeI)
    {
        phaseI = EffectMath::advancePhase (phaseI, (float) (rateIHz / sampleRate), numSamples);
        lineI.advanceSilently (numSamples);
    }
    if (modeII)
    {
        phaseII = EffectMath::advancePhase (phaseII, (float) (rateIIHz / sampleRate), numSamples);
        lineII.advanceSilently (numSamples);
    }
}
