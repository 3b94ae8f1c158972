#include "effects/MasterChain.h"

#include "effects/EffectMath.h"

#include <cmath>

namespace
{
constexpr float reverbWetGain = 1.68f;
constexpr float reverbWidth = 1.0f;
constexpr float reverbLowCutHz = 150.0f;

float reverbDryFor (float mix) noexcept
{
    return juce::jmin (1.0f, 2.0f * (1.0f - juce::jlimit (0.0f, 1.0f, mix)));
}
float reverbWetFor (float mix) noexcept { return juce::jmin (1.0f, 2.0f * juce::jlimit (0.0f, 1.0f, mix)); }
} // namespace

FdnReverb::Settings MasterChain::reverbSettingsFor (const Settings& settings) noexcept
{
    return {settings.reverbSize, settings.reverbDamping, reverbWidth, reverbWetFor (settings.reverbMix),
            reverbLowCutHz};
}

void MasterChain::prepare (const juce::dsp::ProcessSpec& spec, const Settings& settings)
{
    sampleRate = spec.sampleRate;
    maximumBlockSize = (int) juce::jmax ((juce::uint32) 1, spec.maximumBlockSize);
    const juce::dsp::ProcessSpec stereoSpec{sampleRate, (juce::uint32) maximumBlockSize, 2};

    // The reverb starts from the current settings, so that a mix of 0 is idle from the first
    // block instead of fading out a wet level it never had; the output stage starts at its level,
    // without a ramp. The other stages take their settings with the first block.
    reverb.setSettings (reverbSettingsFor (settings));
    outputStage.setSettings ({settings.outputDb});

    filters.prepare (stereoSpec);
    chorus.prepare (stereoSpec);
    delay.prepare (stereoSpec);
    reverb.prepare (stereoSpec);
    outputStage.prepare (stereoSpec);

    reverbWet.setSize (2, maximumBlockSize);
    reverbDry.reset (sampleRate, 0.05);
    reverbDry.setCurrentAndTargetValue (reverbDryFor (settings.reverbMix));
}

void MasterChain::applySettings (const Settings& settings, double tempo) noexcept
{
    filters.setSettings ({settings.toneHz});
    chorus.setSettings ({settings.chorus});

    auto delaySettings = settings.delay;
    delaySettings.tempoBpm = tempo;
    delay.setSettings (delaySettings);

    reverb.setSettings (reverbSettingsFor (settings));
    reverbDry.setTargetValue (reverbDryFor (settings.reverbMix));
    outputStage.setSettings ({settings.outputDb});
}

OutputStage::Report MasterChain::process (juce::AudioBuffer<float>& buffer, int numSamples, double tempo,
                                          const Settings& settings)
{
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());

    if (numSamples <= 0)
        return {};

    // The processor accepts only a stereo output, and every stage is sized in prepare.
    if (buffer.getNumChannels() < 2 || maximumBlockSize == 0)
    {
        jassertfalse;
        buffer.clear (0, numSamples);
        return {};
    }

    applySettings (settings, tempo);

    // A host block longer than announced runs in pieces of the prepared size, with the settings
    // taken once for the whole block, which gives the same result as one piece.
    const auto stereo = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, 2);
    OutputStage::Report report;

    for (int start = 0; start < numSamples; start += maximumBlockSize)
    {
        const int length = juce::jmin (maximumBlockSize, numSamples - start);
        report = report.mergedWith (processChunk (stereo.getSubBlock ((size_t) start, (size_t) length)));
    }

    return report;
}

bool MasterChain::SilenceCheck::holds() noexcept
{
    // A sounding block almost never starts with +0 in both channels, so the first sample settles
    // most of them without a scan.
    if (state == State::unknown)
    {
        const float firsts[] = {left[0], right[0]};
        state = EffectMath::allZeroBits (firsts, 2) && EffectMath::allZeroBits (left, numSamples) &&
                        EffectMath::allZeroBits (right, numSamples)
                    ? State::silent
                    : State::sounding;
    }
    return state == State::silent;
}

template <typename Stage>
void MasterChain::run (Stage& stage, const juce::dsp::AudioBlock<float>& block,
                       SilenceCheck& silence) noexcept
{
    if (skipsSilence && silence.holds() && stage.isClear())
    {
        stage.advanceSilently ((int) block.getNumSamples());
        return;
    }

    stage.process (block);
    silence.forget();
}

OutputStage::Report MasterChain::processChunk (const juce::dsp::AudioBlock<float>& block) noexcept
{
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto numSamples = (int) block.getNumSamples();

    // A non-finite voice sum is silenced before the effects, so that it cannot poison the filter,
    // chorus, delay and reverb states; the caller stops the voices as for one at the output.
    const bool nonFinite = EffectMath::scrubNonFinite (left, right, numSamples);

    SilenceCheck silence (left, right, numSamples);
    run (filters, block, silence);
    run (chorus, block, silence);
    run (delay, block, silence);
    processReverb (left, right, numSamples, silence);

    OutputStage::Report report;
    if (skipsSilence && silence.holds() && outputStage.isClear())
        outputStage.advanceSilently (numSamples);
    else
        report = outputStage.process (block);

    report.nonFinite = report.nonFinite || nonFinite;
    return report;
}

void MasterChain::processReverb (float* left, float* right, int numSamples, SilenceCheck& silence) noexcept
{
    // An idle reverb with the dry path at full level leaves the signal exactly as it is.
    if (reverb.isIdle() && ! reverbDry.isSmoothing() && reverbDry.getCurrentValue() == 1.0f)
    {
        reverb.reset();
        return;
    }

    // Silence into a clear reverb: the wet signal is +0, and so is its mix with the silent dry
    // one, whatever the dry level; only the dry level's ramp moves on.
    if (skipsSilence && silence.holds() && reverb.isClear())
    {
        reverb.advanceSilently (numSamples);
        if (reverbDry.isSmoothing())
            for (int i = 0; i < numSamples; ++i)
                reverbDry.getNextValue();
        return;
    }

    auto* wetLeft = reverbWet.getWritePointer (0);
    auto* wetRight = reverbWet.getWritePointer (1);
    juce::FloatVectorOperations::copy (wetLeft, left, numSamples);
    juce::FloatVectorOperations::copy (wetRight, right, numSamples);
    reverb.process (juce::dsp::AudioBlock<float> (reverbWet).getSubBlock (0, (size_t) numSamples));

    if (reverbDry.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float dry = reverbDry.getNextValue();
            left[i] = dry * left[i] + reverbWetGain * wetLeft[i];
            right[i] = dry * right[i] + reverbWetGain * wetRight[i];
        }
    }
    else
    {
        const float dry = reverbDry.getTargetValue();
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = dry * left[i] + reverbWetGain * wetLeft[i];
            right[i] = dry * right[i] + reverbWetGain * wetRight[i];
        }
    }
    silence.forget();
}
