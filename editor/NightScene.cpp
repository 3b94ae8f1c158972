// The night scene cached per pixel scale and algorithm, the section frames and title inside it,
// and the live overlays drawn over it on every paint.

#include "editor/NightScene.h"

#include "editor/NeonLookAndFeel.h"

#include "engine/AlgorithmTable.h"
#include "plugin/PluginIdentity.h"

#include <cmath>

namespace
{
const juce::Colour neonGreen (0xff35ff8a);

// Pixels above the horizon, from the left edge to the right. Both ends are 0, so the ridge starts
// and finishes on the horizon line.
constexpr std::array<float, 20> mountainHeights{0,  9, 4, 14, 7,  3, 11, 18, 8, 5,
                                                12, 6, 2, 10, 16, 9, 4,  13, 7, 0};

// The painter adds 0.15 to alpha, so the first crater's 0.22 is drawn at 0.37.
struct Crater
{
    float dx, dy, r, alpha; // offsets and radius in moon radii
};
constexpr std::array<Crater, 6> craters{{{-0.35f, -0.25f, 0.28f, 0.22f},
                                         {0.25f, 0.15f, 0.36f, 0.18f},
                                         {-0.10f, 0.45f, 0.18f, 0.20f},
                                         {0.45f, -0.40f, 0.14f, 0.20f},
                                         {-0.55f, 0.20f, 0.12f, 0.18f},
                                         {0.05f, -0.55f, 0.10f, 0.16f}}};

// Several drawing calls repeat this height as plain numbers (the star fade, the clip rectangles at
// 84 and 85, the glow at 83), so moving the horizon means changing those too.
constexpr float horizonY = 84.0f;
// The moon's two gradients hold points worked out from these values, and the floor's fan of lines
// starts from x = 630. None of them follow a change made here.
constexpr float moonX = 630.0f, moonY = 38.0f, moonRadius = 27.0f;
constexpr juce::int64 starSeed = 5719970;
} // namespace

// The order matters to renderBackground: entry 0 is drawn before the operator panels, and entry 1
// gets the two divider lines meant for FILTER. The table is built on the first call and lives
// until the program ends, so the reference stays valid.
const std::array<NightScene::Section, 9>& NightScene::sections()
{
    using namespace NeonPalette;
    static const std::array<Section, 9> table{{
        {"ALGORITHM", {16, 120, 300, 398}, Pink, ""},
        {"FILTER", {16, 670, 1228, 136}, Violet, "low-pass, one per voice: wide open = off"},
        {"LFO", {16, 526, 412, 136}, Yellow, ""},
        {"VOICE", {436, 526, 372, 136}, Cyan, ""},
        {"TONE", {816, 526, 428, 136}, Mint, "brightness = every modulator at once"},
        {"ARPEGGIO", {16, 814, 374, 136}, Pink, ""},
        {"DELAY", {398, 814, 382, 136}, Violet, ""},
        {"REVERB", {788, 814, 222, 136}, Violet, ""},
        {"OUTPUT", {1018, 814, 226, 136}, Text, ""},
    }};
    return table;
}

NightScene::NightScene()
{
    // An opaque component must cover its whole area in paint, because JUCE then skips drawing what
    // lies behind it. The cached bands do that.
    setOpaque (true);
    setSize (canvasWidth, canvasHeight);
}

// The algorithm is clamped to 0..7 before the lookup, but index is not checked. The callers here
// pass 0 to 3.
bool NightScene::isCarrier (int index) const noexcept
{
    return AlgorithmTable[(size_t) juce::jlimit (0, 7, lastAlgorithm)].isCarrier[(size_t) index];
}

// These colours end up in the cached operator frames, which is why a new algorithm forces the
// cache to be rendered again.
juce::Colour NightScene::operatorAccent (int index) const noexcept
{
    return isCarrier (index) ? juce::Colour (NeonPalette::Pink) : juce::Colour (NeonPalette::Cyan);
}

void NightScene::mouseDown (const juce::MouseEvent& e)
{
    // The callback is optional: with none set, the click does nothing.
    if (e.mods.isPopupMenu() && onContextMenu)
        onContextMenu();
}

void NightScene::paint (juce::Graphics& g)
{
    // The static scene is rendered once per display scale and algorithm (the operator frames
    // take the role colours); each paint draws the image and the live overlays on top.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // Exact float comparison is enough here, since any change of scale calls for new pixels.
    if (backgroundCache.isNull() || scale != backgroundScale || lastAlgorithm != backgroundAlgorithm)
    {
        // Both keys are stored before floorRows() runs below, because it reads backgroundScale and
        // the new cache's height.
        backgroundScale = scale;
        backgroundAlgorithm = lastAlgorithm;
        backgroundCache = juce::Image (juce::Image::RGB, juce::roundToInt ((float) getWidth() * scale),
                                       juce::roundToInt ((float) getHeight() * scale), true);
        juce::Graphics cacheGraphics (backgroundCache);
        // With this transform renderBackground draws in component coordinates while the image
        // holds physical pixels.
        cacheGraphics.addTransform (juce::AffineTransform::scale (scale));
        renderBackground (cacheGraphics);

        const auto rows = floorRows();
        const int cacheWidth = backgroundCache.getWidth();
        // A clipped image refers to the cache's own pixels instead of copying them, so both bands
        // must be taken again whenever the cache is replaced.
        sceneAboveFloor = backgroundCache.getClippedImage ({0, 0, cacheWidth, rows.getStart()});
        sceneBelowFloor = backgroundCache.getClippedImage (
            {0, rows.getEnd(), cacheWidth, backgroundCache.getHeight() - rows.getEnd()});
    }

    // The strip's rows show nothing that follows the algorithm, so its images last as long as
    // the pixel scale does.
    if (floorFramesScale != backgroundScale)
    {
        // Emptied frames are made again one at a time by floorFrame, when their phase is next
        // shown.
        floorFramesScale = backgroundScale;
        for (auto& frame : floorFrames)
            frame = {};
    }

    // Pixel for pixel: at a zoom whose inverse is not exact in floats the image would otherwise
    // be resampled by a hair and blurred. The three bands tile the cache's rows exactly.
    if (! g.isClipEmpty())
    {
        // Puts back the resampling quality, so the overlays are drawn with the caller's setting.
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        // Moves the image down in physical pixels, then divides by the scale, which cancels the
        // scale of the target. At scale 2, row 166 lands at y = 83 in the component, which is
        // physical row 166 again.
        const auto atRow = [scale] (int row)
        { return juce::AffineTransform::translation (0.0f, (float) row).scaled (1.0f / scale); };

        // A band is drawn only where the clip reaches it: the renderer sizes its work by the
        // image and the target, not by the clip, which for a tick is the strip alone.
        const auto rows = floorRows();
        // Both limits round outwards, so a component row shared by two bands counts for each. At
        // scale 1.5 a floor starting at row 124 gives 82.67, so the upper band is tested down to
        // 83.
        const int aboveEnd = (int) std::ceil ((float) rows.getStart() / scale);
        const int belowStart = (int) std::floor ((float) rows.getEnd() / scale);
        if (g.clipRegionIntersects ({0, 0, getWidth(), aboveEnd}))
            g.drawImageTransformed (sceneAboveFloor, atRow (0));
        if (! rows.isEmpty())
        {
            // Rounding undoes the division in advanceFloor; truncating could pick the frame before
            // when the product falls a hair short of a whole number. The remainder turns a phase
            // of 1 into frame 0, and a negative remainder is lifted back into range on the next
            // line.
            const int phase = juce::roundToInt (gridPhase * (float) floorFrameCount) % floorFrameCount;
            g.drawImageTransformed (floorFrame (phase < 0 ? phase + floorFrameCount : phase),
                                    atRow (rows.getStart()));
        }
        if (g.clipRegionIntersects ({0, belowStart, getWidth(), getHeight() - belowStart}))
            g.drawImageTransformed (sceneBelowFloor, atRow (rows.getEnd()));
    }

    drawOverlays (g);
    drawLearnMarks (g);
}

void NightScene::advanceFloor() noexcept
{
    // The whole-number tick is what advances, and the phase is derived from it each time, so no
    // rounding error builds up over a long session. After the last frame it returns to 0.
    floorTick = (floorTick + 1) % floorFrameCount;
    gridPhase = (float) floorTick / (float) floorFrameCount;
}

// Valid only once backgroundCache and backgroundScale belong together, as they do after the cache
// step in paint.
juce::Range<int> NightScene::floorRows() const noexcept
{
    // The cache's pixel rows that the floor strip touches, partly covered ones included.
    const auto strip = floorStrip().toFloat();
    const int height = backgroundCache.getHeight();
    // Start rounds down and end rounds up: a strip from 83 to 113 at scale 1.5 gives rows 124 to
    // 170. The limits keep the range inside the cache, so the bands cut from it never reach past
    // the image.
    return {juce::jlimit (0, height, (int) std::floor (strip.getY() * backgroundScale)),
            juce::jlimit (0, height, (int) std::ceil (strip.getBottom() * backgroundScale))};
}

// The index must lie in 0..floorFrameCount - 1. The reference points into floorFrames, whose
// images are dropped when the pixel scale changes.
const juce::Image& NightScene::floorFrame (int index)
{
    // The cache's strip with the floor at one phase: an idle tick then copies one image.
    auto& frame = floorFrames[(size_t) index];
    if (frame.isNull())
    {
        const auto rows = floorRows();
        // The new image is left uncleared because the copy below fills every pixel of it.
        frame = juce::Image (juce::Image::RGB, backgroundCache.getWidth(), rows.getLength(), false);
        juce::Graphics g (frame);
        // Copied before the transform is added, so the cache's rows move one to one in physical
        // pixels.
        g.drawImageAt (backgroundCache, 0, -rows.getStart());
        // Maps component coordinates onto the strip: y becomes y * scale minus the first row.
        // drawFloor can then use the same coordinates as the rest of the scene.
        g.addTransform (
            juce::AffineTransform::scale (backgroundScale).translated (0.0f, (float) -rows.getStart()));
        drawFloor (g, (float) index / (float) floorFrameCount);
        ++framesMade;
    }
    return frame;
}

// Paints from back to front, so the order of the blocks decides what covers what. The moving floor
// lines are left out; floorFrame adds them to its copies of the strip.
void NightScene::renderBackground (juce::Graphics& g)
{
    using namespace NeonPalette;
    const auto W = (float) getWidth(), H = (float) getHeight();

    // Starts at y = 112 in the colour the ground gradient below the horizon ends with, so the two
    // meet without a seam.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0c0620), 0.0f, 112.0f,
                                             juce::Colour (0xff160830), 0.0f, H, false));
    g.fillAll();

    juce::ColourGradient sky (juce::Colour (0xff030716), 0.0f, 0.0f, juce::Colour (0xff0b2230), 0.0f,
                              horizonY, false);
    sky.addColour (0.75, juce::Colour (0xff081a2c));
    g.setGradientFill (sky);
    g.fillRect (0.0f, 0.0f, W, horizonY);

    // A fixed seed: the same sky on every run and every machine.
    juce::Random random (starSeed);
    const juce::Colour starColour (0xffdff6ff);
    for (int i = 0; i < 110; ++i)
    {
        // Four draws per star, in this order, in separate declarators so that the order is
        // defined. Adding, removing or swapping a draw changes the sky.
        const float u1 = random.nextFloat(), u2 = random.nextFloat(), u3 = random.nextFloat(),
                    u4 = random.nextFloat();
        const float x = W * u1, y = 72.0f * u2;
        const float size = u3 < 0.12f ? 2.0f : 1.2f;
        // Stars fade towards the horizon but keep at least 0.25. With u4 = 1, a star at y = 0 gets
        // 0.90 and one near y = 72 about 0.34.
        const float starAlpha = (1.0f - y / 84.0f) * (0.65f * u4) + 0.25f;

        g.setColour (starColour.withAlpha (starAlpha));
        g.fillEllipse (x, y, size, size);
        // The exact comparison works because size was assigned from the same literal. About 12
        // stars in 100 are this large and get a halo 5 pixels wide.
        if (size == 2.0f)
        {
            g.setColour (starColour.withAlpha (starAlpha * 0.25f));
            g.fillEllipse (x - 1.5f, y - 1.5f, size + 3.0f, size + 3.0f);
        }
    }

    // Six discs with radii from 57 down to 32. Next to the moon all six overlap and add up to an
    // alpha of about 0.19, while the outermost ring has just 0.035.
    for (int k = 6; k >= 1; --k)
    {
        const float radius = moonRadius + 5.0f * (float) k;
        g.setColour (juce::Colour (0xff9fffd0).withAlpha (0.035f));
        g.fillEllipse (moonX - radius, moonY - radius, 2.0f * radius, 2.0f * radius);
    }

    const juce::Rectangle<float> moon (moonX - moonRadius, moonY - moonRadius, 2.0f * moonRadius,
                                       2.0f * moonRadius);
    // A radial gradient centred up and to the left: 616.5 is moonX - 0.5 * moonRadius and 21.8 is
    // moonY - 0.6 * moonRadius.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff4fbff), 616.5f, 21.8f,
                                             juce::Colour (0xffa9c3d6), 646.2f, 56.9f, true));
    g.fillEllipse (moon);

    for (const auto& c : craters)
    {
        // For the first crater: 2 * 27 * 0.28 = 15.12 pixels across, centred at x = 630 - 9.45 and
        // y = 38 - 6.75.
        const float d = 2.0f * moonRadius * c.r;
        const juce::Rectangle<float> box (moonX + moonRadius * c.dx - d / 2.0f,
                                          moonY + moonRadius * c.dy - d / 2.0f, d, d);
        g.setColour (juce::Colour (0xff6f8aa0).withAlpha (c.alpha + 0.15f));
        g.fillEllipse (box);
        // The cast selects the 0..255 overload of withAlpha; a plain int would be ambiguous
        // between it and the float one.
        g.setColour (White.withAlpha ((juce::uint8) 64));
        g.drawEllipse (box.translated (-0.6f, -0.6f), 0.6f);
    }

    {
        const juce::Graphics::ScopedSaveState state (g);
        juce::Path disc;
        disc.addEllipse (moon);
        // Without this clip the shading rectangle would darken the sky at the moon's corners.
        g.reduceClipRegion (disc);
        // Both ends share one RGB value and differ in alpha alone, so the shade grows from nothing
        // near the centre to its full strength towards the lower right.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x003a5068), 624.6f, 32.6f,
                                                 juce::Colour (0x903a5068), 657.0f, 65.0f, false));
        g.fillRect (moon);
    }

    juce::Path mountains;
    mountains.startNewSubPath (0.0f, horizonY);
    // Twenty points make nineteen gaps, hence W / 19; a change in the number of heights needs a
    // new divisor. Heights are subtracted because y grows downwards: the 18 peaks at y = 66.
    for (size_t i = 0; i < mountainHeights.size(); ++i)
        mountains.lineTo ((float) i * W / 19.0f, horizonY - mountainHeights[i]);
    mountains.lineTo (W, horizonY);
    mountains.closeSubPath();
    g.setColour (juce::Colour (0xff061220));
    g.fillPath (mountains);
    g.setColour (neonGreen.withAlpha ((juce::uint8) 89));
    g.strokePath (mountains, juce::PathStrokeType (1.0f));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff04140f), 0.0f, horizonY,
                                             juce::Colour (0xff0c0620), 0.0f, 112.0f, false));
    g.fillRect (0.0f, horizonY, W, 28.0f);

    {
        const juce::Graphics::ScopedSaveState state (g);
        // The lines below run on to y = 142, and this cuts them off at 112. Each starts 6 pixels
        // from its neighbour at the horizon and heads for a spacing of 70, which gives the
        // perspective.
        g.reduceClipRegion (0, 84, getWidth(), 28);
        g.setColour (neonGreen.withAlpha ((juce::uint8) 128));
        for (int i = -30; i <= 30; ++i)
            g.drawLine (630.0f + 6.0f * (float) i, horizonY, 630.0f + 70.0f * (float) i, 142.0f, 1.0f);
    }

    drawHeaderTitle (g);

    const auto& table = sections();
    drawPanel (g, table[0].bounds, table[0].title, table[0].accent, table[0].subtitle);

    for (int n = 0; n < 4; ++n)
    {
        const auto area = operatorSection (n);
        drawPanel (g, area, "OP " + juce::String (n + 1), operatorAccent (n), "");

        g.setColour (Outline);
        // The x positions are absolute, so the columns line up through all four operator panels,
        // while y follows each panel.
        for (const int x : {704, 838, 1100})
            g.fillRect (x, area.getY() + 14, 1, 71);
    }

    // Starts at 1 because ALGORITHM was drawn before the operators.
    for (size_t i = 1; i < table.size(); ++i)
    {
        drawPanel (g, table[i].bounds, table[i].title, table[i].accent, table[i].subtitle);

        if (i == 1) // FILTER: after RESO and after MOD WHEEL
        {
            g.setColour (Outline);
            for (const int x : {322, 682})
                g.fillRect (x, 704, 1, 90);
        }
    }
}

// The face is slightly see-through, so the scene shows faintly behind it. Everything is placed
// from the area's top-left corner, and an empty subtitle is skipped.
void NightScene::drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                            juce::Colour accent, const juce::String& subtitle)
{
    const auto r = area.toFloat();
    g.setColour (juce::Colour (0xd8150b2e));
    g.fillRoundedRectangle (r, 7.0f);

    juce::Path frame;
    // The half-pixel inset centres the 1 pixel stroke on whole pixels at scale 1. The limits keep
    // the size from going negative and the corner radius within half the shorter side.
    frame.addRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                               juce::jmax (r.getHeight() - 1.0f, 0.0f),
                               juce::jmin (7.0f, r.getWidth() / 2.0f, r.getHeight() / 2.0f));

    // The widest stroke is the faintest: 8.5 pixels at 0.045, then 6 at 0.09, then 3.5 at 0.135,
    // so the glow thickens towards the line.
    for (int n = 3; n >= 1; --n)
    {
        g.setColour (accent.withAlpha ((float) (4 - n) * 0.045f));
        g.strokePath (frame, juce::PathStrokeType (2.5f * (float) n + 1.0f, juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));
    }
    g.setColour (accent.withAlpha ((juce::uint8) 140));
    g.strokePath (frame,
                  juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto titleFont = neonFont (13.0f, juce::Font::bold | juce::Font::italic);
    g.setFont (titleFont);
    g.setColour (accent.withAlpha ((juce::uint8) 64));
    // A faint copy one pixel lower, drawn first so that the bright title lies on top of it.
    g.drawText (title, area.getX() + 12, area.getY() + 7, 260, 18, juce::Justification::centredLeft, true);
    g.setColour (accent.brighter (0.2f));
    g.drawText (title, area.getX() + 12, area.getY() + 6, 260, 18, juce::Justification::centredLeft, true);

    if (subtitle.isNotEmpty())
    {
        // Measured in the title's own font so that the subtitle follows it: the 12 pixel inset
        // plus a gap of 8. A title 70 pixels wide puts the subtitle 90 from the panel's left edge.
        const int titleWidth = (int) std::ceil (titleFont.getStringWidthFloat (title));
        g.setColour (NeonPalette::TextDim);
        g.setFont (juce::Font (10.0f, juce::Font::plain));
        g.drawText (subtitle, area.getX() + titleWidth + 20, area.getY() + 7, 300, 17,
                    juce::Justification::centredLeft, true);
    }
}

// The letters are turned into a path so that they can be stroked and filled with a gradient. The
// layers go glow, offset shadow, face, thin rim, each covering part of the one before.
void NightScene::drawHeaderTitle (juce::Graphics& g)
{
    using namespace NeonPalette;

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (neonFont (44.0f, juce::Font::bold | juce::Font::italic), "ORVANE FM", 22.0f, 8.0f,
                          480.0f, 52.0f, juce::Justification::centredLeft, 1);
    juce::Path outline;
    glyphs.createPath (outline);

    // One low alpha serves all four strokes, from 10 down to 2.5 pixels wide; their overlap makes
    // the glow strongest at the letters' edge.
    g.setColour (Pink.withAlpha ((juce::uint8) 18));
    for (int n = 4; n >= 1; --n)
        g.strokePath (outline, juce::PathStrokeType (2.5f * (float) n, juce::PathStrokeType::mitered,
                                                     juce::PathStrokeType::butt));

    g.setColour (Cyan.withAlpha ((juce::uint8) 178));
    g.fillPath (outline, juce::AffineTransform::translation (2.5f, 2.5f));

    // Chrome: a hard step from white to violet at the middle of the letters.
    const auto bounds = outline.getBounds();
    juce::ColourGradient face (juce::Colour (0xffd8f8ff), 0.0f, bounds.getY(), Pink, 0.0f, bounds.getBottom(),
                               false);
    face.addColour (0.48, White);
    face.addColour (0.52, juce::Colour (0xff5b2a86));
    face.addColour (0.75, juce::Colour (0xffff6ec7));
    g.setGradientFill (face);
    g.fillPath (outline);

    g.setColour (White.withAlpha ((juce::uint8) 204));
    g.strokePath (outline, juce::PathStrokeType (0.8f));

    g.setColour (Cyan);
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    g.drawText ("4 - O P E R A T O R   F M", 26, 60, 260, 16, juce::Justification::centredLeft, true);
    g.setColour (TextDim);
    g.setFont (juce::Font (10.5f, juce::Font::plain));
    // Starting with a juce::String makes each + that follows join text.
    g.drawText (juce::String (PluginIdentity::vendor) + "  v" + PluginIdentity::version, 250, 60, 200, 16,
                juce::Justification::centredLeft, true);
}

// Draws the moving cross lines and the horizon for a phase in 0..1. It is translucent, so it needs
// a fresh copy of the strip beneath it each time, or the lines would build up.
void NightScene::drawFloor (juce::Graphics& g, float phase) const
{
    const int width = getWidth();
    const auto W = (float) width;

    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, 85, width, 28);
        for (int i = 0; i < 24; ++i)
        {
            // t is the line's distance. At phase 1 each line stands where the one before it stood
            // at phase 0, so the loop has no jump.
            const float t = (float) (i + 1) - phase;
            // Keeps t away from 0, which the first line reaches at phase 1, before the division
            // below.
            if (t <= 0.05f)
                continue;
            // Dividing by the distance crowds far lines together: at phase 0, t = 1 gives y = 111,
            // t = 2 gives 97.5 and t = 24 about 85.1.
            const float y = horizonY + 27.0f / t;
            if (y > 113.0f)
                continue;
            // Lines up to t = 2.5 have the full 0.6; beyond that they fade, to 0.15 at t = 10.
            g.setColour (neonGreen.withAlpha (juce::jmin (2.5f / t, 1.0f) * 0.6f));
            g.fillRect (0.0f, y, W, t < 1.5f ? 1.5f : 1.0f);
        }
    }

    if (width > 0)
    {
        g.setColour (neonGreen);
        // Drawn after the clip is restored, since the line at 84 and the glow from 83 lie above
        // the clipped area.
        g.fillRect (0.0f, horizonY, W, 1.0f);
        g.setColour (neonGreen.withAlpha ((juce::uint8) 64));
        g.fillRect (0.0f, 83.0f, W, 3.0f);
    }
}

// Shows the last* values as they stand at paint time, so a changed value needs just a repaint of
// its area, without rendering the cache again.
void NightScene::drawOverlays (juce::Graphics& g)
{
    using namespace NeonPalette;

    // Each group is skipped when the paint's clip does not reach it (most paints are small).
    for (int n = 0; n < 4; ++n)
    {
        // Operator rows are 101 pixels apart. The clip test below must enclose both texts of a
        // row, or a partial repaint could leave one stale.
        const int dy = 101 * n;
        if (! g.clipRegionIntersects ({336, 127 + dy, 160, 33}))
            continue;

        const bool carrier = isCarrier (n);
        g.setColour ((carrier ? Pink : Cyan).withAlpha ((juce::uint8) 230));
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText (carrier ? "CARRIER" : "MODULATOR", 384, 127 + dy, 80, 16,
                    juce::Justification::centredLeft, true);

        g.setColour (Text);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawText ("x" + juce::String (lastRatio[(size_t) n], 2), 336, 144 + dy, 160, 16,
                    juce::Justification::centredLeft, true);
    }

    if (g.clipRegionIntersects ({572, 532, 226, 18}))
    {
        g.setColour (TextDim);
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText ("BEND", 572, 532, 34, 18, juce::Justification::centredLeft, true);
        g.drawText ("MOD", 692, 532, 30, 18, juce::Justification::centredLeft, true);

        g.setColour (Surface);
        g.fillRoundedRectangle (608.0f, 547.0f, 72.0f, 3.0f, 3.0f);
        g.fillRoundedRectangle (722.0f, 547.0f, 72.0f, 3.0f, 3.0f);

        // The bend line grows from the middle of its track, the wheel line from the left.
        const float centre = 644.0f, p = centre + 36.0f * lastMidiBend;
        // The extra pixel on each side leaves a 2 pixel mark at zero bend. A bend of 0.5 fills
        // from 643 to 663.
        const float left = juce::jmin (p, centre) - 1.0f, right = juce::jmax (p, centre) + 1.0f;
        g.setColour (Cyan);
        g.fillRoundedRectangle (left, 547.0f, right - left, 3.0f, 2.0f);
        g.setColour (Violet);
        // At least 2 pixels wide, so the wheel's line stays visible at zero.
        g.fillRoundedRectangle (722.0f, 547.0f, juce::jmax (72.0f * lastMidiWheel, 2.0f), 3.0f, 2.0f);
    }

    if (g.clipRegionIntersects ({1025, 894, 130, 48}))
    {
        g.setColour (TextDim);
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText ("VOICES", 1030, 894, 120, 14, juce::Justification::centredLeft, true);

        for (int j = 0; j < 16; ++j)
        {
            // Two rows of eight: lamp 10 sits in column 2 of the second row, at x = 1060 and y =
            // 926.
            const float x = 1030.0f + 15.0f * (float) (j % 8), rowY = 912.0f + 14.0f * (float) (j / 8);
            if (j < lastVoiceCount)
            {
                // A positive offset lifts the lamp, as y grows downwards. Unlit lamps stay on
                // their row.
                const float y = rowY - lampOffset (lastVoiceBends[(size_t) j]);
                g.setColour (Cyan.withAlpha ((juce::uint8) 64));
                g.fillEllipse (x - 3.0f, y - 3.0f, 15.0f, 15.0f);
                g.setColour (Cyan);
                g.fillEllipse (x, y, 9.0f, 9.0f);
            }
            else
            {
                g.setColour (Surface);
                g.fillEllipse (x, rowY, 9.0f, 9.0f);
            }
        }
    }
}

// The steady controller dots come first, so a pulsing outline lies on top where the two meet.
void NightScene::drawLearnMarks (juce::Graphics& g)
{
    for (const auto& mark : controllerMarks)
    {
        // Two pixels of margin take in the halo, which reaches 1.5 beyond the dot.
        if (! g.clipRegionIntersects (mark.bounds.expanded (2)))
            continue;

        const auto dot = mark.bounds.toFloat();
        g.setColour (mark.accent.withAlpha ((juce::uint8) 70));
        g.fillEllipse (dot.expanded (1.5f));
        g.setColour (mark.accent);
        g.fillEllipse (dot);
    }

    for (const auto& mark : learnMarks)
    {
        const auto area = learnMarkArea (mark.bounds);
        if (! g.clipRegionIntersects (area))
            continue;

        // Half the wider stroke's 3 pixels, so the outline stays within the area tested against
        // the clip.
        const auto outline = area.toFloat().reduced (1.5f);
        // As learnPulse goes from 0 to 1, the wide stroke's alpha rises from 0.15 to 0.40 and the
        // thin one's from 0.45 to 1, so the mark dims but does not vanish.
        g.setColour (mark.accent.withAlpha (0.15f + 0.25f * learnPulse));
        g.drawRoundedRectangle (outline, 5.0f, 3.0f);
        g.setColour (mark.accent.withAlpha (0.45f + 0.55f * learnPulse));
        g.drawRoundedRectangle (outline, 5.0f, 1.2f);
    }
}
