#pragma once

#include "editor/NeonPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Strokes a path with a soft halo: three wider strokes at alpha 0.07, 0.14 and 0.21 under a
    solid stroke of the given width (pixels) in the colour's own alpha. */
void drawGlowPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width);

/** The default sans-serif face at a height (pixels) and style flags. An italic request falls back
    to the family's "Oblique" faces where it has no "Italic" ones (JUCE would otherwise pick an
    arbitrary face of the family, upright and light). */
juce::Font neonFont (float height, int styleFlags = juce::Font::plain);

/** The text shortened to the width (pixels, in the font) by dropping leading folders of a path,
    so the name at its end stays: "Factory/Keys/Tine Piano" becomes "…/Keys/Tine Piano", then
    "…/Tine Piano"; when even that is too wide, the name alone (for the caller to shorten at its
    end). A text that fits, or holds no "/", is returned unchanged. */
juce::String fitPathToWidth (const juce::String& text, const juce::Font& font, float width);

/** The editor's neon style: deep purple surfaces with glowing accents. One instance is owned
    by the editor and set on it, so every child draws through it. */
class NeonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    NeonLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    /** As the base class, except that a path too long for the button (a preset name with its
        folders) stays on one line, its leading folders left out (fitPathToWidth). */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    /** An alert in the neon style: the PopupFace face in a glowing outline, and its icon (a
        triangle with "!", a circle with "i" or "?") drawn whole inside the window. */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    /** Where an alert's icon is drawn, inside the window's top-left corner. */
    static juce::Rectangle<float> alertIconArea() { return {20.0f, 24.0f, 40.0f, 40.0f}; }

    /** The text colour for a button lit in this accent: whichever of White and the dark PopupFace
        contrasts more with the lit face (White on Pink, Violet and Cyan, PopupFace on Yellow).
        Set per button as its TextButton::textColourOnId, beside its accent. */
    static juce::Colour litTextColour (juce::Colour accent);

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::Font getPopupMenuFont() override;

    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;

    /** A slider's value box, written in the slider's text-box colour, and its typed-value entry in
        the neon style: a Surface face, an Outline border (the slider's accent while typing) and the
        same text colour. Where the box covers a bar, a click opens the entry only once it cannot be
        the first of a double-click, and a click with a modifier key never does, so that those
        reset the bar. */
    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** The part of a bar slider's area (x, y, width, height in the slider) its fill covers with
        the value at sliderPos. Over that part the bar's value text is written in a dark or light
        ink, whichever reads better on the fill. */
    static juce::Rectangle<float> barFillArea (juce::Slider&, juce::Rectangle<float> area, float sliderPos);
    static juce::Colour barFillColour (juce::Slider&);

private:
    JUCE_DECLARE_NON_COPYABLE (NeonLookAndFeel)
};
