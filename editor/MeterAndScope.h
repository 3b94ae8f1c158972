#pragma once

#include "effects/DisplayTaps.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The thin vertical output peak meter, on a 60 dB scale. */
class Meter : public juce::Component
{
public:
    /** The ballistics of one 33 ms tick: jump to a new peak, else fall by a factor of 0.8. */
    static float nextLevel (float displayLevel, float peak) noexcept
    {
        return juce::jmax (displayLevel * 0.8f, peak);
    }

    /** The bar's height as a fraction 0..1 of the meter for a linear level. */
    static float barFraction (float level) noexcept;

    /** True when the level is above -1 dBFS. */
    static bool clipLit (float level) noexcept;

    void paint (juce::Graphics& g) override;

    /** Sets displayLevel, repainting only when the bar or the clip lamp changes with it (a level
        below the scale's floor draws the same empty meter as silence). */
    void showLevel (float level);

    /** Linear amplitude shown, written by the editor's timer only. */
    float displayLevel = 0.0f;
};

/** The triggered oscilloscope of the mono output, scaled to its own loudness. */
class Scope : public juce::Component
{
public:
    static constexpr int traceLength = 512;

    explicit Scope (const DisplayTaps& taps);

    /** The ring in time order, oldest first, copied slot by slot from the write position. */
    static std::array<float, DisplayTaps::scopeSize> snapshot (const DisplayTaps& taps) noexcept;

    /** The first index 1..511 of a rising zero crossing, or 0 when there is none. */
    static int triggerIndex (const std::array<float, DisplayTaps::scopeSize>& samples) noexcept;

    /** Pixels per unit of amplitude for a snapshot peak in a scope of the given height. */
    static float traceGain (float peak, float height) noexcept
    {
        return height * 0.42f / juce::jmax (peak, 0.08f);
    }

    void paint (juce::Graphics& g) override;

    /** Repaints when the ring differs from the snapshot the last paint drew (a ring of silence
        that the audio thread keeps rewriting draws the same flat line); the editor's timer calls
        it every tick. */
    void refresh();

private:
    const DisplayTaps& taps;
    std::array<float, DisplayTaps::scopeSize> painted{};
    bool hasPainted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Scope)
};
