#pragma once

#include "parameters/ParameterDescription.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The host parameters made from ParameterSet::all(), in host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
