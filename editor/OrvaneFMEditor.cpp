#include "editor/OrvaneFMEditor.h"

#include "plugin/OrvaneFMProcessor.h"

OrvaneFMEditor::OrvaneFMEditor (OrvaneFMProcessor& p) : juce::AudioProcessorEditor (p), processor (p)
{
    setWantsKeyboardFocus (false);
    setSize (editorWidth, editorHeight);
}

OrvaneFMEditor::~OrvaneFMEditor() = default;

void OrvaneFMEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff0b0820)); }
