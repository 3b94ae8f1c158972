#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PresetManager;

/** The header strip for browsing, stepping, saving and deleting presets. Message thread only. */
class PresetBar : public juce::Component
{
public:
    explicit PresetBar (PresetManager& presetManager);

    /** Shows the preset manager's current name on the name button when it changed. */
    void refresh();

    void resized() override;

private:
    PresetManager& presetManager;
    juce::TextButton nameButton, prevButton{"<"}, nextButton{">"}, saveButton{"Save"}, initButton{"Init"},
        deleteButton{"Del"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
