#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class OrvaneFMProcessor;

/** The plug-in window: a fixed 1260 × 962 canvas. */
class OrvaneFMEditor : public juce::AudioProcessorEditor
{
public:
    explicit OrvaneFMEditor (OrvaneFMProcessor& processor);
    ~OrvaneFMEditor() override;

    void paint (juce::Graphics& g) override;

    static constexpr int editorWidth = 1260;
    static constexpr int editorHeight = 962;

private:
    OrvaneFMProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneFMEditor)
};
