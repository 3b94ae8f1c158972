#pragma once

#include "files/Result.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

/** The editor's zoom: the whole 1260 × 962 canvas drawn larger or smaller. A user setting, not a
    parameter; the host's own display scale multiplies it. */
namespace EditorZoom
{
/** The zooms offered to the user, smallest first. */
constexpr std::array<float, 7> steps{0.75f, 0.9f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f};

constexpr float smallest = steps.front(), largest = steps.back();

/** The zoom as the user reads it: "125%". */
juce::String text (float zoom);

/** True when the zoom is one of the steps (within rounding of the window size). */
bool isStep (float zoom) noexcept;

/** The zoom a new editor opens with when the user has chosen none: 100 %, or the largest step
    whose canvas, times the host's scale, fits into the screen area; the smallest step when none fits. */
float fittingDefault (juce::Rectangle<int> userArea, float hostScale) noexcept;
} // namespace EditorZoom

/** The user's editor settings, kept in one small XML file beside the preset folder and shared
    by every instance: the attributes of its root element. Reading never fails and never waits:
    a missing, oversized or malformed file, one that is not a regular file (a pipe, a device),
    or a value outside the offered zooms, reads as no setting. Message thread. */
class EditorSettings
{
public:
    explicit EditorSettings (juce::File settingsFile);

    /** ".../Quillmere/Orvane FM/Settings.xml" for the preset folder ".../Quillmere/Orvane FM/Presets". */
    static juce::File fileBeside (const juce::File& presetFolder);

    std::optional<float> loadZoom() const;

    /** Writes the zoom (a step) atomically, keeping the file's other settings (its root's
        attributes) and nothing else. */
    Result<> saveZoom (float zoom) const;

    const juce::File& getFile() const noexcept { return file; }

private:
    std::unique_ptr<juce::XmlElement> read() const;

    juce::File file;
};
