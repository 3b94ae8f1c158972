/*
 * Filters a block through a fixed high-pass and then, unless bypassed, a low-pass. prepare comes
 * first, since it sets the rate, the filter types and the kernel; setSettings then decides whether
 * the low-pass runs. One channel is filtered in a loop here and two by the kernel, both working on
 * the same filter states.
 */
#include "effects/DcToneFilter.h"

namespace
{
constexpr float dcCutoffHz = 15.0f;
constexpr float filterResonance = 0.7071f;
constexpr float toneBypassHz = 19500.0f;
} // namespace

void DcToneFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    kernels = &DspKernels::chosen();

    toneFilter.setSampleRate (sampleRate);
    toneFilter.setType (TptFilter::Type::lowpass);
    toneFilter.setResonance (filterResonance);
    toneFilter.reset();
    // The low-pass stays out until the next setSettings gives it a cut-off for the new rate.
    toneActive = false;

    dcFilter.setSampleRate (sampleRate);
    dcFilter.setType (TptFilter::Type::highpass);
    dcFilter.setResonance (filterResonance);
    dcFilter.setCutoffFrequency (dcCutoffHz);
    dcFilter.reset();
}

void DcToneFilter::reset() noexcept
{
    dcFilter.reset();
    toneFilter.reset();
}

void DcToneFilter::setSettings (const Settings& settings) noexcept
{
    // Tone cut-offs at or above the Nyquist frequency would make the filter unstable at low rates.
    toneActive = settings.toneHz < toneBypassHz;
    // At 32000 Hz the cap is 14400 Hz, so a tone of 18000 Hz runs at 14400.
    if (toneActive)
        toneFilter.setCutoffFrequency (juce::jmin (settings.toneHz, (float) (0.45 * sampleRate)));
    else
        toneFilter.reset();
}

void DcToneFilter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    auto* left = block.getChannelPointer (0);

    if (block.getNumChannels() < 2)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = dcFilter.processSample (0, left[i]);
            left[i] = toneActive ? toneFilter.processSample (0, x) : x;
        }
    }
    else
    {
        kernels->dcTonePair (*this, left, block.getChannelPointer (1), numSamples);
    }

    // As a JUCE filter's block process does: small states become exact zeros.
#if JUCE_DSP_ENABLE_SNAP_TO_ZERO && JUCE_INTEL
    dcFilter.snapToZero();
    // A bypassed low-pass was already cleared when it was switched off.
    if (toneActive)
        toneFilter.snapToZero();
#endif
}
