#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

class OrvaneFMProcessor;

/** Where each operator sits in the diagram of each algorithm: column in units of 60 pixels from
    the view's horizontal centre, level 0 at the bottom (the carriers), growing upwards.
    The row of four carriers is packed one column apart and shifted left, so that operator 4's
    feedback loop and the "OUT" label fit the editor's 276-pixel view; its boxes and loop
    together are centred. */
struct AlgorithmPlace
{
    float column;
    int level;
};

inline constexpr std::array<std::array<AlgorithmPlace, 4>, 8> AlgorithmLayout{{
    {{{0.0f, 0}, {0.0f, 1}, {0.0f, 2}, {0.0f, 3}}},
    {{{0.0f, 0}, {0.0f, 1}, {-0.6f, 2}, {0.6f, 2}}},
    {{{0.0f, 0}, {-0.6f, 1}, {0.6f, 1}, {0.6f, 2}}},
    {{{0.0f, 0}, {-0.6f, 1}, {0.6f, 1}, {-0.6f, 2}}},
    {{{-0.6f, 0}, {-0.6f, 1}, {0.6f, 0}, {0.6f, 1}}},
    {{{-1.2f, 0}, {0.0f, 0}, {1.2f, 0}, {0.0f, 1}}},
    {{{-1.2f, 0}, {-1.2f, 1}, {0.0f, 0}, {1.2f, 0}}},
    {{{-1.6f, 0}, {-0.6f, 0}, {0.4f, 0}, {1.4f, 0}}},
}};

/** The geometry of one algorithm's diagram in a view of the given size. */
struct AlgorithmDiagram
{
    struct Link
    {
        int fromOperator = 0, toOperator = 0; // 1..4
        juce::Point<float> start, end;        // bottom centre of the source, top centre of the target
    };

    std::array<juce::Rectangle<float>, 4> boxes;
    std::array<bool, 4> isCarrier{};
    std::array<Link, 16> links;
    int numLinks = 0;
    float busY = 0.0f, busLeft = 0.0f, busRight = 0.0f; // the output bus, from the carriers' centres ± 10
    juce::Rectangle<float> outLabel;                    // where "OUT" is written, just right of the bus

    /** The diagram of algorithm row 0..7 (other values are clamped) in a view of width × height. */
    static AlgorithmDiagram compute (int row, float width, float height);
};

/** The live diagram of the current algorithm: operator boxes, modulation arrows, carrier drops
    to the output bus and the operator-4 feedback loop. Repainted by the editor's timer. */
class AlgorithmView : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit AlgorithmView (OrvaneFMProcessor& processor);

    void paint (juce::Graphics& g) override;

    /** Repaints when the algorithm or the feedback differs from what was last painted; the
        editor's timer calls it every tick. */
    void refresh();

private:
    int currentRow() const noexcept;
    float currentFeedback() const noexcept;

    const std::atomic<float>* rawAlgorithm; // looked up once; null only if the parameter is missing
    const std::atomic<float>* rawFeedback;
    int paintedRow = -1; // what the last paint showed; -1 before the first
    float paintedFeedback = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlgorithmView)
};
