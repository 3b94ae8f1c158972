/*
 * Draws the output level as a vertical bar with a clip lamp, and the recent output as a triggered
 * oscilloscope trace. The meter is handed a linear level and converts it to decibels for both the
 * bar height and the lamp. The scope copies the ring of atomic samples that the audio thread
 * writes, finds a rising zero crossing in the copy and draws traceLength samples from there. Its
 * paint keeps the copy it drew, and refresh compares a new copy with that to decide on a repaint.
 */
#include "editor/MeterAndScope.h"

#include "editor/NeonLookAndFeel.h"

#include <cmath>

namespace
{
float levelDb (float level) noexcept
{
    // Zero or a negative level has no logarithm, so it takes the floor value directly.
    return level > 0.0f ? juce::jmax (20.0f * std::log10 (level), -60.0f) : -60.0f;
}
} // namespace

float Meter::barFraction (float level) noexcept
{
    // A level of 0.1 is -20 dB, so the bar fills 40 / 60, about 0.67; levels above 1.0 stay at a
    // full bar.
    return juce::jlimit (0.0f, 1.0f, (levelDb (level) + 60.0f) / 60.0f);
}

bool Meter::clipLit (float level) noexcept { return levelDb (level) > -1.0f; }

void Meter::showLevel (float level)
{
    const bool changed =
        barFraction (level) != barFraction (displayLevel) || clipLit (level) != clipLit (displayLevel);
    displayLevel = level;
    if (changed)
        repaint();
}

void Meter::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth(), height = (float) getHeight();
    g.setColour (juce::Colour (0xff080314));
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 3.0f);

    const float w = juce::jmax (width - 4.0f, 0.0f), h = juce::jmax (height - 4.0f, 0.0f);
    const float top = 2.0f + (1.0f - barFraction (displayLevel)) * h;

    // The colour at each height is fixed: the bar turns pinker the higher it reaches.
    g.setGradientFill (
        juce::ColourGradient (NeonPalette::Pink, 0.0f, 2.0f, NeonPalette::Cyan, 0.0f, h + 2.0f, false));
    g.fillRoundedRectangle (2.0f, top, w, juce::jmax (h + 2.0f - top, 0.0f), 2.0f);

    if (clipLit (displayLevel))
    {
        g.setColour (juce::Colour (0xffff3864));
        g.fillRect (2.0f, 2.0f, w, 3.0f);
    }
}

Scope::Scope (const DisplayTaps& displayTaps)
    : taps (displayTaps)
{
}

std::array<float, DisplayTaps::scopeSize> Scope::snapshot (const DisplayTaps& source) noexcept
{
    constexpr int size = DisplayTaps::scopeSize;
    // The remainder of a negative position is negative in C++, so the size is added and the
    // remainder taken again: -3 becomes size - 3.
    const int start = ((source.scopeWritePos.load (std::memory_order_relaxed) % size) + size) % size;

    // Slot by slot without a lock: the audio thread may overwrite a few of the oldest meanwhile.
    std::array<float, size> samples;
    for (int k = 0; k < size; ++k)
        samples[(size_t) k] =
            source.scopeBuffer[(size_t) ((start + k) % size)].load (std::memory_order_relaxed);
    return samples;
}

int Scope::triggerIndex (const std::array<float, DisplayTaps::scopeSize>& s) noexcept
{
    // Stopping below traceLength keeps the last sample that paint reads at index 511 + 511 = 1022
    // or lower.
    for (int t = 1; t < traceLength; ++t)
        if (s[(size_t) t - 1] <= 0.0f && s[(size_t) t] > 0.0f)
            return t;
    return 0;
}

void Scope::refresh()
{
    // painted starts as all zeros, just like a silent ring, so hasPainted tells "nothing drawn
    // yet" from "silence drawn".
    if (! hasPainted || snapshot (taps) != painted)
        repaint();
}

void Scope::paint (juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();
    const auto w = (float) width, h = (float) height;

    g.setColour (juce::Colour (0xe0080314));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);

    g.setColour (juce::Colour (0xff2c1a52));
    if (height - 3 > 3)
        for (int i = 1; i <= 7; ++i)
            g.fillRect (juce::roundToInt (w * (float) i / 8.0f), 3, 1, height - 6);
    if (width - 3 > 3)
        g.fillRect (3, juce::roundToInt (h / 2.0f), width - 6, 1);

    const auto s = snapshot (taps);
    painted = s;
    hasPainted = true;
    float peak = 0.0f;
    for (const auto v : s)
        peak = juce::jmax (peak, std::abs (v));

    const int t = triggerIndex (s);
    // A peak of 1.0 in a height of 100 gives 42 pixels to each side; a peak under 0.08 counts as
    // 0.08, so near-silence stays small.
    const float gain = traceGain (peak, h);

    juce::Path trace;
    trace.preallocateSpace (3 * traceLength + 3);
    for (int j = 0; j < traceLength; ++j)
    {
        const float x = 4.0f + (w - 8.0f) * (float) j / (float) (traceLength - 1);
        const float y = h / 2.0f - gain * s[(size_t) (t + j)];
        if (j == 0)
            trace.startNewSubPath (x, y);
        else
            trace.lineTo (x, y);
    }

    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (2, 2, juce::jmax (width - 4, 0), juce::jmax (height - 4, 0));
        drawGlowPath (g, trace, NeonPalette::Cyan, 1.4f);
    }

    g.setColour (NeonPalette::Cyan.withAlpha ((juce::uint8) 153));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 5.0f, 1.0f);
}
