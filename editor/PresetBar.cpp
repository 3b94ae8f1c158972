#include "editor/PresetBar.h"

#include "presets/PresetManager.h"

PresetBar::PresetBar (PresetManager& manager)
    : presetManager (manager)
{
    for (auto* button : {&nameButton, &prevButton, &nextButton, &saveButton, &deleteButton, &initButton})
        addAndMakeVisible (button);

    nameButton.setTooltip ("Choose a preset");
    refresh();
}

void PresetBar::refresh()
{
    const auto name = presetManager.getCurrentPresetName();
    if (nameButton.getButtonText() != name)
        nameButton.setButtonText (name);
}

void PresetBar::resized()
{
    const int w = getWidth(), h = getHeight();
    const int a = juce::jmin (w, 26);
    const int b = juce::jmin (w - a, 26);
    int r = w - a - b;
    const int s = juce::jmin (r, 52);
    const int d = juce::jmin (r - s, 42);
    r -= s + d;
    const int i = juce::jmin (r, 46);
    r -= i + 8;

    prevButton.setBounds (0, 0, a, h);
    nextButton.setBounds (a, 0, b, h);
    saveButton.setBounds (w - s, 0, s, h);
    deleteButton.setBounds (w - s - d, 0, d, h);
    initButton.setBounds (w - s - d - i, 0, i, h);
    nameButton.setBounds (a + b + 4, 0, juce::jmax (r, 0), h);
}
