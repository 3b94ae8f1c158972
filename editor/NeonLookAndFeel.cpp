/*
 * Gives the toolkit's buttons, boxes, sliders, menus and alert windows their neon colours, fonts
 * and shapes. The toolkit calls the drawing methods, which take a control's accent from the
 * control itself through findColour, so one look serves controls of different colours. Sliders get
 * their value box from createSliderTextBox. On a bar that box paints its text to match the fill
 * beneath it, so it and drawLinearSlider rely on the same barFillArea and on the same fill colour.
 * Knobs and alert windows draw their bright lines through drawGlowPath.
 */
#include "editor/NeonLookAndFeel.h"

#include <cmath>
#include <optional>

namespace
{
juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// The proportional position of the value 0 on a range that spans both signs, or none.
std::optional<float> bipolarZero (juce::Slider& slider)
{
    // Both comparisons are strict, so a range that merely touches zero, such as 0 to 1 or -60 to
    // 0, counts as unipolar.
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
        return (float) slider.valueToProportionOfLength (0.0);
    return std::nullopt;
}

// WCAG 2 relative luminance and contrast ratio (1 to 21) of opaque colours.
float relativeLuminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 channel)
    {
        const float v = (float) channel / 255.0f;
        return v <= 0.04045f ? v / 12.92f : std::pow ((v + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * linear (c.getRed()) + 0.7152f * linear (c.getGreen()) + 0.0722f * linear (c.getBlue());
}

float contrastRatio (juce::Colour a, juce::Colour b)
{
    const float la = relativeLuminance (a), lb = relativeLuminance (b);
    // The lighter colour goes on top whatever the argument order. The 0.05 terms keep the divisor
    // above zero: black against white gives 1.05 / 0.05 = 21.
    return (juce::jmax (la, lb) + 0.05f) / (juce::jmin (la, lb) + 0.05f);
}

// What shows through a lit button's translucent face: a section panel's fill over the page.
constexpr juce::uint32 panelBackdrop = 0xff140a2c;

// A slider's value box. On a bar it covers the whole bar, and the bar listens to its clicks: there a
// double-click or a click with a modifier key (Alt) is a reset, so the entry waits until the click
// can no longer become a double-click, and does not open after a modified click.
class ValueBox : public juce::Label, private juce::Timer
{
public:
    explicit ValueBox (bool coversSlider)
        : juce::Label ({}, {})
        , deferEntry (coversSlider)
    {
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // A new press cancels an entry still waiting from the click before, which is how the
        // second press of a double-click keeps the editor closed.
        stopTimer();
        // Remembered from the press, since the key may already be up again when the mouse button
        // is released.
        modifiedClick = e.mods.isAnyModifierKeyDown();
        juce::Label::mouseDown (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! deferEntry)
        {
            juce::Label::mouseUp (e);
            return;
        }

        // The base class is not called on this path, because its mouseUp would open the editor at
        // once. Only a first, unmodified click that was not a drag starts the wait; timerCallback
        // then opens the editor.
        if (e.getNumberOfClicks() == 1 && ! modifiedClick && isEditableOnSingleClick() && isEnabled() &&
            contains (e.getPosition()) && ! e.mouseWasDraggedSinceMouseDown() && ! e.mods.isPopupMenu())
            startTimer (juce::MouseEvent::getDoubleClickTimeout());
    }

    // The wheel belongs to the slider, as with the toolkit's own value box.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

    // Over a bar the text crosses the fill: there it is written in the ink that reads on the fill.
    void paint (juce::Graphics& g) override
    {
        // Without a slider as parent there is no fill to compute, and while the editor is open it
        // shows the text itself, so both cases use the label's normal painting.
        auto* slider = dynamic_cast<juce::Slider*> (getParentComponent());
        if (! deferEntry || slider == nullptr || isBeingEdited())
        {
            juce::Label::paint (g);
            return;
        }

        // barFillArea answers in the slider's coordinates; the translation moves the rectangle
        // into the box's own, where the clipping below happens.
        const auto fill =
            NeonLookAndFeel::barFillArea (*slider, slider->getLocalBounds().toFloat(),
                                          (float) slider->getPositionOfValue (slider->getValue()))
                .translated ((float) -getX(), (float) -getY());
        const auto fillColour = NeonLookAndFeel::barFillColour (*slider);
        const auto text = findColour (juce::Label::textColourId);
        const juce::Colour ink = NeonPalette::PopupFace;
        const auto onFill = contrastRatio (ink, fillColour) > contrastRatio (text, fillColour) ? ink : text;

        const auto textFont = getLookAndFeel().getLabelFont (*this);
        const auto area = getBorderSize().subtractedFrom (getLocalBounds());
        const auto write = [&] (juce::Colour colour)
        {
            g.setColour (colour.withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
            g.setFont (textFont);
            g.drawFittedText (getText(), area, getJustificationType(),
                              juce::jmax (1, (int) ((float) area.getHeight() / textFont.getHeight())),
                              getMinimumHorizontalScale());
        };

        {
            // The text is drawn twice at the same place under complementary clips, so a glyph on
            // the edge of the fill changes colour partway. This inner scope has to end before the
            // second pass, or its exclusion would still apply and leave that pass nothing to draw.
            const juce::Graphics::ScopedSaveState state (g);
            g.excludeClipRegion (fill.getSmallestIntegerContainer());
            write (text);
        }
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (fill.getSmallestIntegerContainer());
        write (onFill);
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return createIgnoredAccessibilityHandler (*this);
    }

private:
    void timerCallback() override
    {
        // A juce::Timer repeats until stopped, and one click must open the editor once. The box
        // may also have been disabled during the wait, hence the check that follows.
        stopTimer();
        if (isEnabled())
            showEditor();
    }

    const bool deferEntry;
    bool modifiedClick = false;
};
} // namespace

juce::Font neonFont (float height, int styleFlags)
{
    if ((styleFlags & juce::Font::italic) == 0)
        return juce::Font (height, styleFlags);

    const bool bold = (styleFlags & juce::Font::bold) != 0;
    // The style names the family uses for its slanted faces: "Italic" (kept as asked), "Oblique",
    // or none at all (then the upright face of the same weight).
    struct SlantedFaces
    {
        juce::String family, boldStyle, plainStyle;
    };
    // The search through the installed styles runs on the first italic request and its result is
    // kept for the rest of the run, so a later change of the default typeface goes unnoticed here.
    static const SlantedFaces faces = []
    {
        SlantedFaces f;
        if (auto typeface = juce::Font (12.0f).getTypefacePtr())
            f.family = typeface->getName();
        const auto styles = juce::Font::findAllTypefaceStyles (f.family);
        // Prefers italic, then oblique, then upright, ignoring case. A family with Regular, Bold
        // and Bold Oblique gives "Bold Oblique" for boldStyle and an empty plainStyle.
        const auto pick = [&styles] (const char* italic, const char* oblique, const char* upright)
        {
            return juce::String (styles.contains (italic, true)    ? italic
                                 : styles.contains (oblique, true) ? oblique
                                                                   : upright);
        };
        f.boldStyle = pick ("Bold Italic", "Bold Oblique", "Bold");
        f.plainStyle = pick ("Italic", "Oblique", "");
        return f;
    }();

    const auto& style = bold ? faces.boldStyle : faces.plainStyle;
    // The ordinary style flags select a face named Italic by themselves, and an empty family name
    // leaves nothing to ask for by name.
    if (style.endsWith ("Italic") || faces.family.isEmpty())
        return juce::Font (height, styleFlags);
    if (style.isEmpty())
        return juce::Font (height, styleFlags & ~juce::Font::italic);
    // Reached with an oblique style or with "Bold" standing in for a missing slanted bold. The
    // face is asked for by name, as the flags would ask for an Italic one.
    return juce::Font (faces.family, style, height);
}

void drawGlowPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    if (g.isClipEmpty() || path.isEmpty())
        return;

    // The halo strokes go from wide and faint to narrow and stronger. For a width of 3 they are
    // 12, 9 and 6 wide at alpha 0.07, 0.14 and 0.21, so the glow brightens towards the line.
    // withAlpha replaces the colour's own alpha.
    for (int n = 3; n >= 1; --n)
    {
        g.setColour (colour.withAlpha ((float) (4 - n) * 0.07f));
        g.strokePath (path, roundStroke (width + 3.0f * (float) n));
    }

    g.setColour (colour);
    g.strokePath (path, roundStroke (width));
}

NeonLookAndFeel::NeonLookAndFeel()
{
    using namespace NeonPalette;
    const auto pink = juce::Colour (Pink);

    // These are defaults: a component that sets its own colour under the same ID wins in
    // findColour. rotarySliderFillColourId is not among them, so a slider that sets none shows the
    // base look's accent.
    setColour (juce::ComboBox::backgroundColourId, Surface);
    setColour (juce::ComboBox::outlineColourId, Outline);
    setColour (juce::ComboBox::textColourId, Text);
    setColour (juce::ComboBox::arrowColourId, Cyan);
    setColour (juce::PopupMenu::backgroundColourId, PopupFace);
    setColour (juce::PopupMenu::textColourId, Text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, pink.darker (0.4f));
    setColour (juce::PopupMenu::highlightedTextColourId, White);
    setColour (juce::TextButton::buttonColourId, Surface);
    setColour (juce::TextButton::buttonOnColourId, pink.darker (0.1f));
    setColour (juce::TextButton::textColourOffId, TextDim);
    setColour (juce::TextButton::textColourOnId, White);
    setColour (juce::Slider::textBoxTextColourId, Text);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::backgroundColourId, Surface);
    setColour (juce::Label::textColourId, TextDim);
    setColour (juce::AlertWindow::backgroundColourId, PopupFace);
    setColour (juce::AlertWindow::textColourId, Text);
    setColour (juce::AlertWindow::outlineColourId, Pink);
    setColour (juce::TextEditor::backgroundColourId, Surface);
    setColour (juce::TextEditor::textColourId, Text);
    setColour (juce::TextEditor::outlineColourId, Outline);
    setColour (juce::CaretComponent::caretColourId, Cyan);
    setColour (juce::TooltipWindow::backgroundColourId, PopupFace);
    setColour (juce::TooltipWindow::textColourId, Text);
    setColour (juce::TooltipWindow::outlineColourId, Violet);
    setColour (juce::BubbleComponent::backgroundColourId, PopupFace);
    setColour (juce::BubbleComponent::outlineColourId, Violet);
}

// The background colour passed in is ignored; the face follows from the toggle state and the
// button's buttonOnColourId, so buttons can differ in accent.
void NeonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool highlighted, bool down)
{
    const auto bounds = juce::Rectangle<float> (0.5f, 0.5f, (float) juce::jmax (button.getWidth() - 1, 0),
                                                (float) juce::jmax (button.getHeight() - 1, 0));
    const auto accent = button.findColour (juce::TextButton::buttonOnColourId);
    const bool on = button.getToggleState();

    // The lit face at rest has alpha 0.55, which is the 140 of 255 that litTextColour assumes; the
    // two have to change together.
    if (on)
        g.setColour (accent.withAlpha (down ? 0.75f : 0.55f));
    else
        g.setColour (highlighted ? juce::Colour (NeonPalette::Surface).brighter (0.12f)
                                 : juce::Colour (NeonPalette::Surface));
    g.fillRoundedRectangle (bounds, 3.0f);

    g.setColour (on ? accent.brighter (0.3f) : juce::Colour (NeonPalette::Outline));
    g.drawRoundedRectangle (bounds, 3.0f, on ? 1.4f : 1.0f);

    if (on)
    {
        g.setColour (accent.withAlpha ((juce::uint8) 46));
        g.drawRoundedRectangle (-1.0f, -1.0f, (float) button.getWidth() + 2.0f,
                                (float) button.getHeight() + 2.0f, 4.0f, 2.0f);
    }
}

juce::Colour NeonLookAndFeel::litTextColour (juce::Colour accent)
{
    // Works out the lit face as an opaque colour, since a contrast ratio needs the colour that
    // results once the panel shows through the accent. White wins a tie.
    const auto face = juce::Colour (panelBackdrop).overlaidWith (accent.withAlpha ((juce::uint8) 140));
    const juce::Colour white = NeonPalette::White, ink = NeonPalette::PopupFace;
    return contrastRatio (white, face) >= contrastRatio (ink, face) ? white : ink;
}

juce::String fitPathToWidth (const juce::String& text, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (text) <= width || ! text.containsChar ('/'))
        return text;

    const auto shortened = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6/"));
    auto rest = text;
    // Drops one leading part per pass and returns the longest tail that fits. "Bank/Lead/Bright"
    // tries "…/Lead/Bright", then "…/Bright"; if neither fits, the loop ends with "Bright", which
    // is returned without a further width check.
    while (rest.containsChar ('/'))
    {
        rest = rest.fromFirstOccurrenceOf ("/", false, false);
        if (font.getStringWidthFloat (shortened + rest) <= width)
            return shortened + rest;
    }
    return rest;
}

void NeonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted,
                                      bool down)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    const auto text = button.getButtonText();

    // The indents the base class leaves at the sides.
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // For a wide button 24 high, cornerSize is 12 and fontHeight 7, so a free side gets min (7, 8)
    // = 7 pixels and a connected side min (7, 5) = 5.
    const int left = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int right = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - left - right;

    // Only a path too wide for the button is shortened below; other text keeps the base class's
    // drawing.
    if (textWidth <= 0 || ! text.containsChar ('/') || font.getStringWidthFloat (text) <= (float) textWidth)
    {
        juce::LookAndFeel_V4::drawButtonText (g, button, highlighted, down);
        return;
    }

    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    g.setFont (font);
    g.setColour (button
                     .findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                          : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    // A minimum scale of 1.0 forbids squeezing the letters, so the text appears at the width
    // fitPathToWidth measured.
    g.drawFittedText (fitPathToWidth (text, font, (float) textWidth), left, yIndent, textWidth,
                      button.getHeight() - yIndent * 2, juce::Justification::centred, 1, 1.0f);
}

void NeonLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                    juce::TextLayout& textLayout)
{
    using namespace NeonPalette;
    const auto bounds = alert.getLocalBounds().toFloat();
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRect (bounds);

    juce::Path frame;
    frame.addRoundedRectangle (bounds.reduced (3.5f), 5.0f);
    drawGlowPath (g, frame, alert.findColour (juce::AlertWindow::outlineColourId), 1.2f);

    // The text goes where the window made room for it: beside an 80-pixel icon column, if any.
    int iconSpace = 0;
    if (const auto type = alert.getAlertType(); type != juce::MessageBoxIconType::NoIcon)
    {
        iconSpace = 80;
        const auto area = alertIconArea();
        const bool warning = type == juce::MessageBoxIconType::WarningIcon;
        const juce::Colour colour = warning                                      ? Yellow
                                    : type == juce::MessageBoxIconType::InfoIcon ? Cyan
                                                                                 : Violet;

        juce::Path shape;
        if (warning)
            shape.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(),
                               area.getBottom());
        else
            shape.addEllipse (area);
        drawGlowPath (g, shape.createPathWithRoundedCorners (3.0f), colour, 2.0f);

        const auto mark = warning ? "!" : type == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
        g.setColour (colour);
        g.setFont (juce::Font (area.getHeight() * 0.55f, juce::Font::bold));
        // A triangle is widest at its base, so its mark is centred in the lower three quarters of
        // the icon area.
        g.drawText (mark, area.withTrimmedTop (warning ? area.getHeight() * 0.25f : 0.0f),
                    juce::Justification::centred, false);
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (1 + iconSpace, 30, alert.getWidth() - 2,
                                              alert.getHeight() - 2 - getAlertWindowButtonHeight() - 20)
                            .toFloat());
}

juce::Font NeonLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (11.5f, juce::Font::bold);
}

void NeonLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                    juce::ComboBox& box)
{
    const auto bounds = juce::Rectangle<float> (0.5f, 0.5f, (float) juce::jmax (width - 1, 0),
                                                (float) juce::jmax (height - 1, 0));
    g.setColour (NeonPalette::Surface);
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (bounds, 3.0f, 1.0f);

    const auto w = (float) width;
    const auto midY = (float) height / 2.0f;
    juce::Path arrow;
    arrow.addTriangle (w - 16.0f, midY - 2.0f, w - 8.0f, midY - 2.0f, w - 12.0f, midY + 3.0f);
    g.setColour (NeonPalette::Cyan);
    g.fillPath (arrow);
}

juce::Font NeonLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (12.5f, juce::Font::plain);
}

void NeonLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends 18 pixels before the right edge, 2 pixels short of the arrow that
    // drawComboBox starts at width - 16.
    label.setBounds (4, 1, box.getWidth() - 22, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

juce::Font NeonLookAndFeel::getPopupMenuFont() { return juce::Font (13.0f, juce::Font::plain); }

juce::Font NeonLookAndFeel::getLabelFont (juce::Label& label) { return label.getFont(); }

void NeonLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPos, float minSliderPos, float maxSliderPos,
                                        juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::LinearBar)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                style, slider);
        return;
    }

    g.setColour (NeonPalette::Surface);
    g.fillRoundedRectangle ((float) x, (float) y, (float) width, (float) height, 3.0f);

    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId).withAlpha ((juce::uint8) 204));
    // ValueBox::paint asks barFillArea for the same rectangle, so the text changes its ink where
    // this fill ends.
    g.fillRoundedRectangle (
        barFillArea (slider, {(float) x, (float) y, (float) width, (float) height}, sliderPos), 3.0f);
}

// A bipolar bar reaches one pixel past the zero point on both sides, so at zero it shows a
// 2-pixel mark centred there; a unipolar one shows at least 2 pixels at its left edge.
juce::Rectangle<float> NeonLookAndFeel::barFillArea (juce::Slider& slider, juce::Rectangle<float> area,
                                                     float sliderPos)
{
    const auto zero = bipolarZero (slider);
    // z is where the fill starts: the position of zero on a bipolar range, the left edge on a
    // unipolar one. On a bar 100 wide from x = 0 with an unskewed range of -1 to 1, z is 50; the
    // value 0.5 at sliderPos 75 fills from 49 to 76, and 0 fills from 49 to 51.
    const float z = area.getX() + (zero ? *zero * area.getWidth() : 0.0f);
    const float lo = juce::jmin (sliderPos, z);
    const float hi = juce::jmax (sliderPos, z);

    if (z > area.getX())
        return {lo - 1.0f, area.getY(), juce::jmax (hi - lo + 2.0f, 2.0f), area.getHeight()};
    return {lo, area.getY(), juce::jmax (hi - lo, 2.0f), area.getHeight()};
}

// The fill as it shows: the accent at alpha 204 over the Surface face.
juce::Colour NeonLookAndFeel::barFillColour (juce::Slider& slider)
{
    // Has to use the same face and alpha as drawLinearSlider, because ValueBox::paint chooses its
    // ink by the contrast with this colour.
    return juce::Colour (NeonPalette::Surface)
        .overlaidWith (
            slider.findColour (juce::Slider::rotarySliderFillColourId).withAlpha ((juce::uint8) 204));
}

void NeonLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPosProportional, float rotaryStartAngle,
                                        float rotaryEndAngle, juce::Slider& slider)
{
    // Leaves 6 pixels on each side for the glow. In a 60 by 60 area r is 24 and the arc radius 21;
    // the widest glow stroke is 12 wide, so it reaches 27 from the centre, inside the 30
    // available.
    const auto w = (float) juce::jmax (width - 12, 0);
    const auto h = (float) juce::jmax (height - 12, 0);
    const auto cx = (float) x + 6.0f + w / 2.0f;
    const auto cy = (float) y + 6.0f + h / 2.0f;
    const auto r = juce::jmin (w, h) / 2.0f;
    const auto sweep = rotaryEndAngle - rotaryStartAngle;
    // Angles run clockwise from twelve o'clock in radians. With a sweep from 1.2 pi to 2.8 pi,
    // position 0.5 gives 2 pi, straight up.
    const auto angle = rotaryStartAngle + sliderPosProportional * sweep;
    const auto accent = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const auto arcRadius = r - 3.0f;

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (juce::Colour (NeonPalette::Outline).withAlpha ((juce::uint8) 230));
    g.strokePath (track, roundStroke (3.0f));

    // A bipolar knob lights from its zero point, any other from the start of the sweep.
    const auto zero = bipolarZero (slider);
    // A range from -24 to 24 without skew has zero at 0.5, so its arc grows from the middle of the
    // sweep to either side.
    const auto origin = zero ? rotaryStartAngle + *zero * sweep : rotaryStartAngle;

    // At the origin a stroke with rounded caps would still leave a lit dot, so an arc this short
    // is not drawn.
    if (std::abs (angle - origin) > 0.01f)
    {
        juce::Path valueArc;
        valueArc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, juce::jmin (angle, origin),
                                juce::jmax (angle, origin), true);
        drawGlowPath (g, valueArc, accent, 3.0f);
    }

    // The body's radius is 0.69 r, so the pointer below, which ends at 0.64 r, stays on it and
    // clear of the arc.
    const auto d = 1.38f * r;
    const auto body = juce::Rectangle<float> (cx - d / 2.0f, cy - d / 2.0f, d, d);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a2763), body.getX(), body.getY(),
                                             juce::Colour (0xff120826), body.getRight(), body.getBottom(),
                                             false));
    g.fillEllipse (body);
    g.setColour (accent.withAlpha ((juce::uint8) 89));
    g.drawEllipse (body, 1.0f);

    juce::Path pointer;
    pointer.startNewSubPath (cx + 0.22f * r * std::sin (angle), cy - 0.22f * r * std::cos (angle));
    pointer.lineTo (cx + 0.64f * r * std::sin (angle), cy - 0.64f * r * std::cos (angle));
    drawGlowPath (g, pointer, NeonPalette::White, 2.0f);
}

juce::Font NeonLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return juce::Font (12.0f, juce::Font::plain);
}

juce::Label* NeonLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    using namespace NeonPalette;
    // The slider takes ownership of the returned label. The colours below are copied once, at
    // creation, so a slider that comes under another look needs a new box, which
    // ValueSlider::lookAndFeelChanged brings about.
    auto* box = new ValueBox (slider.isBar());
    box->setJustificationType (juce::Justification::centred);
    box->setKeyboardType (juce::TextInputTarget::decimalKeyboard);

    const auto text = slider.findColour (juce::Slider::textBoxTextColourId);
    const auto accent = slider.findColour (juce::Slider::rotarySliderFillColourId);
    box->setColour (juce::Label::textColourId, text);
    // On a bar the box lies over the whole fill, so its background has to be transparent for the
    // fill to show.
    box->setColour (juce::Label::backgroundColourId,
                    slider.isBar() ? juce::Colours::transparentBlack
                                   : slider.findColour (juce::Slider::textBoxBackgroundColourId));
    box->setColour (juce::Label::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));

    // The label hands these to the text editor it opens for typing.
    box->setColour (juce::TextEditor::backgroundColourId, Surface);
    box->setColour (juce::TextEditor::textColourId, text);
    box->setColour (juce::TextEditor::outlineColourId, Outline);
    box->setColour (juce::TextEditor::focusedOutlineColourId, accent);
    box->setColour (juce::TextEditor::highlightColourId, accent.withAlpha (0.3f));
    box->setColour (juce::TextEditor::highlightedTextColourId, text);
    // Otherwise the base colour scheme's entry text colour would replace ours.
    box->setColour (juce::Label::textWhenEditingColourId, text);
    box->setColour (juce::Label::backgroundWhenEditingColourId, Surface);
    box->setColour (juce::Label::outlineWhenEditingColourId, accent);
    return box;
}
