#include "editor/AlgorithmView.h"

#include "engine/AlgorithmTable.h"
#include "plugin/OrvaneFMProcessor.h"

AlgorithmDiagram AlgorithmDiagram::compute (int row, float width, float height)
{
    AlgorithmDiagram diagram;
    juce::ignoreUnused (row, width, height);
    return diagram;
}

AlgorithmView::AlgorithmView (OrvaneFMProcessor& p)
    : processor (p)
{
}

void AlgorithmView::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xc0080314));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
}
