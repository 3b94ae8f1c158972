/*
 * Draws the signal routing of a four-operator algorithm as a diagram of boxes, modulation links
 * and an output bus. The geometry is computed first, from a table row and a size alone, and
 * painting then works from that result. Algorithm and feedback are read from the processor's raw
 * parameter values, and each paint records the pair it drew. A refresh compares the current values
 * with that pair and repaints on a difference, so it has to be called again and again to follow
 * the parameters.
 */
#include "editor/AlgorithmView.h"

#include "editor/NeonLookAndFeel.h"
#include "engine/AlgorithmTable.h"
#include "plugin/OrvaneFMProcessor.h"

#include <cmath>
#include <limits>

namespace
{
// Boxes one column apart keep a 14-pixel gap (60 - 46), and boxes one level apart a 16-pixel gap
// (46 - 30), which is the room the links have.
constexpr float columnWidth = 60.0f, levelHeight = 46.0f, boxWidth = 46.0f, boxHeight = 30.0f;
} // namespace

AlgorithmDiagram AlgorithmDiagram::compute (int row, float width, float height)
{
    row = juce::jlimit (0, 7, row);
    const auto& routing = AlgorithmTable[(size_t) row];
    const auto& places = AlgorithmLayout[(size_t) row];

    AlgorithmDiagram d;
    for (size_t k = 0; k < 4; ++k)
    {
        const float cx = width / 2.0f + columnWidth * places[k].column;
        // Levels count upwards from the bus: a level 0 box ends at height - 37, 13 pixels above
        // the bus, and level 1 ends 16 pixels above the top of level 0.
        const float top = height - 67.0f - levelHeight * (float) places[k].level;
        d.boxes[k] = {cx - boxWidth / 2.0f, top, boxWidth, boxHeight};
        d.isCarrier[k] = routing.isCarrier[k];
    }

    // Operators are numbered from 1 in the routing query and in the stored links, but from 0 in
    // the box array, hence the - 1 below.
    for (int target = 1; target <= 4; ++target)
        for (int source = 1; source <= 4; ++source)
            if (routing.modulates (source, target))
            {
                const auto& from = d.boxes[(size_t) source - 1];
                const auto& to = d.boxes[(size_t) target - 1];
                d.links[(size_t) d.numLinks++] = {
                    source, target, {from.getCentreX(), from.getBottom()}, {to.getCentreX(), to.getY()}};
            }

    d.busY = height - 24.0f;
    // Starting at the opposite extremes lets the first carrier set both ends. A single carrier
    // centred at 100 gives a bus from 90 to 110; the row needs at least one carrier for the ends
    // to be meaningful.
    float lowest = std::numeric_limits<float>::max(), highest = std::numeric_limits<float>::lowest();
    for (size_t k = 0; k < 4; ++k)
        if (d.isCarrier[k])
        {
            lowest = juce::jmin (lowest, d.boxes[k].getCentreX());
            highest = juce::jmax (highest, d.boxes[k].getCentreX());
        }
    d.busLeft = lowest - 10.0f;
    d.busRight = highest + 10.0f;
    d.outLabel = {d.busRight + 4.0f, d.busY - 8.0f, 40.0f, 16.0f};
    return d;
}

// The value pointers are fetched once and kept, so the processor must outlive this view.
AlgorithmView::AlgorithmView (OrvaneFMProcessor& p)
    : rawAlgorithm (p.parameters.getRawParameterValue (ParameterSet::idOf (ParamId::algorithm)))
    , rawFeedback (p.parameters.getRawParameterValue (ParameterSet::idOf (ParamId::feedback)))
{
}

int AlgorithmView::currentRow() const noexcept
{
    // The parameter is stored as a float, so it is rounded to a row; a missing parameter shows row
    // 0.
    return rawAlgorithm != nullptr ? juce::roundToInt (rawAlgorithm->load (std::memory_order_relaxed)) : 0;
}

float AlgorithmView::currentFeedback() const noexcept
{
    return rawFeedback != nullptr ? rawFeedback->load (std::memory_order_relaxed) : 0.0f;
}

void AlgorithmView::refresh()
{
    if (currentRow() != paintedRow || currentFeedback() != paintedFeedback)
        repaint();
}

void AlgorithmView::paint (juce::Graphics& g)
{
    using namespace NeonPalette;

    g.setColour (juce::Colour (0xc0080314));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    const int row = currentRow();
    const float feedback = currentFeedback();
    // Recorded from the same reads that are drawn, so a change arriving during the paint still
    // differs at the next refresh.
    paintedRow = row;
    paintedFeedback = feedback;
    const auto d = AlgorithmDiagram::compute (row, (float) getWidth(), (float) getHeight());

    // Modulation links with arrowheads at the modulated operator.
    for (int i = 0; i < d.numLinks; ++i)
    {
        const auto& link = d.links[(size_t) i];
        juce::Path line;
        line.startNewSubPath (link.start);
        line.lineTo (link.end);
        drawGlowPath (g, line, Cyan.withAlpha ((juce::uint8) 217), 1.6f);

        // The barbs lie 8 pixels back from the tip, 0.45 radians either side of the link. For a
        // link straight down they land about 7.2 pixels above the tip and 3.5 to each side.
        const float a = std::atan2 (link.end.y - link.start.y, link.end.x - link.start.x);
        juce::Path head;
        head.addTriangle (link.end.x, link.end.y, link.end.x - 8.0f * std::cos (a - 0.45f),
                          link.end.y - 8.0f * std::sin (a - 0.45f), link.end.x - 8.0f * std::cos (a + 0.45f),
                          link.end.y - 8.0f * std::sin (a + 0.45f));
        g.setColour (Cyan);
        g.fillPath (head);
    }

    // Carriers drop onto the output bus.
    for (size_t k = 0; k < 4; ++k)
        if (d.isCarrier[k])
        {
            juce::Path drop;
            drop.startNewSubPath (d.boxes[k].getCentreX(), d.boxes[k].getBottom());
            drop.lineTo (d.boxes[k].getCentreX(), d.busY);
            drawGlowPath (g, drop, Pink, 1.6f);
        }

    juce::Path bus;
    bus.startNewSubPath (d.busLeft, d.busY);
    bus.lineTo (d.busRight, d.busY);
    drawGlowPath (g, bus, Pink, 2.0f);

    g.setColour (Pink);
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.drawText ("OUT", d.outLabel, juce::Justification::centredLeft, true);

    // Operator 4's feedback loop, brighter with more feedback.
    const auto& op4 = d.boxes[3];
    juce::Path loop;
    // The offsets 46 and 23 are the box's full and half width, so they must change with boxWidth.
    // The loop leaves the right edge, passes 8 pixels above the box and enters at its top centre.
    loop.startNewSubPath (op4.getX() + 46.0f, op4.getY() + 21.0f);
    loop.lineTo (op4.getX() + 58.0f, op4.getY() + 21.0f);
    loop.lineTo (op4.getX() + 58.0f, op4.getY() - 8.0f);
    loop.lineTo (op4.getX() + 23.0f, op4.getY() - 8.0f);
    loop.lineTo (op4.getX() + 23.0f, op4.getY());
    // Opacity runs from 0.3 without feedback, so the loop stays visible, to 1 at full; feedback
    // 0.5 gives 0.65.
    drawGlowPath (g, loop, Yellow.withAlpha (juce::jlimit (0.0f, 1.0f, 0.3f + 0.7f * feedback)), 1.3f);

    // Boxes last, so the lines end under them.
    for (size_t k = 0; k < 4; ++k)
    {
        const auto& box = d.boxes[k];
        g.setColour (juce::Colour (0xff1a0c38));
        g.fillRoundedRectangle (box, 5.0f);

        juce::Path outline;
        outline.addRoundedRectangle (box, 5.0f);
        drawGlowPath (g, outline, d.isCarrier[k] ? Pink : Cyan, 1.4f);

        g.setColour (White);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText (juce::String ((int) k + 1), box, juce::Justification::centred, false);
    }

    g.setColour (TextDim);
    g.setFont (juce::Font (9.5f, juce::Font::plain));
    g.drawText ("carrier", 8, 6, 60, 12, juce::Justification::centredLeft, true);
    g.drawText ("modulator", 8, 20, 60, 12, juce::Justification::centredLeft, true);
    // The legend dots must use the same colours as the box outlines: pink for carriers, cyan for
    // the rest.
    g.setColour (Pink);
    g.fillEllipse (62.0f, 9.0f, 6.0f, 6.0f);
    g.setColour (Cyan);
    g.fillEllipse (62.0f, 23.0f, 6.0f, 6.0f);
}
