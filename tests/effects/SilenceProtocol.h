#pragma once

#include "effects/EffectMath.h"
#include "effects/MasterChain.h"

#include <juce_dsp/juce_dsp.h>

/** A master chain whose stages compute every block, silence included: the reference the skipping
    chain is held against. */
struct ComputingChain : MasterChain
{
    ComputingChain() noexcept
        : MasterChain (ComputesEveryBlock{})
    {
    }
};

/** One block through a stage as the master chain takes it: silence (+0 in both channels) that
    meets the stage's clear state advances it silently; anything else is processed. */
template <typename Stage> void processOrAdvance (Stage& stage, const juce::dsp::AudioBlock<float>& block)
{
    const auto n = (int) block.getNumSamples();
    if (stage.isClear() && EffectMath::allZeroBits (block.getChannelPointer (0), n) &&
        EffectMath::allZeroBits (block.getChannelPointer (1), n))
        stage.advanceSilently (n);
    else
        stage.process (block);
}
