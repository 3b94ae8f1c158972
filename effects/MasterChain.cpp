#include "effects/MasterChain.h"

MasterChain::MasterChain (juce::AudioProcessorValueTreeState& params) : parameters (params) {}

void MasterChain::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // Look-ahead window: 1.3 ms, at least 8 samples.
    latencySamples = juce::jmax (8, (int) std::lround (0.0013 * sampleRate));
}

bool MasterChain::process (juce::AudioBuffer<float>&, int, double, DisplayTaps&) { return false; }
