#include "editor/MeterAndScope.h"

#include "plugin/OrvaneFMProcessor.h"

float Meter::barFraction (float) noexcept { return 0.0f; }

bool Meter::clipLit (float) noexcept { return false; }

void Meter::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff080314));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
}

Scope::Scope (OrvaneFMProcessor& p)
    : processor (p)
{
}

std::array<float, DisplayTaps::scopeSize> Scope::snapshot (const DisplayTaps&) noexcept { return {}; }

int Scope::triggerIndex (const std::array<float, DisplayTaps::scopeSize>&) noexcept { return 0; }

void Scope::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xe0080314));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);
}
