// Cost of the editor's 33 ms refresh: one timer tick plus the repaints it triggers (painted into
// an image, clipped to the regions the tick invalidates), against a full paint of the editor
// measured in the same run, at the editor's zoom in percent (the argument). Run with a (virtual)
// X display: DISPLAY=:77 orvane_editor_benchmarks

#include "editor/OrvaneFMEditor.h"
#include "plugin/OrvaneFMProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace
{
struct Rig
{
    explicit Rig (int zoomPercent = 100)
        : editor (dynamic_cast<OrvaneFMEditor*> (processor.createEditor()))
    {
        editor->setZoom ((float) zoomPercent / 100.0f, false);
        image = juce::Image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics first (image);
        editor->paintEntireComponent (first, true); // builds the cached background
    }

    // Live display values, as a playing synth publishes them.
    void publish (int n)
    {
        auto& taps = processor.displayTaps;
        for (int i = 0; i < DisplayTaps::scopeSize; ++i)
            taps.scopeBuffer[(size_t) i].store (0.6f * std::sin (0.05f * (float) (i + 13 * n)),
                                                std::memory_order_relaxed);
        taps.scopeWritePos.store ((n * 97) % DisplayTaps::scopeSize);
        taps.outputPeak.store (0.5f + 0.3f * std::sin ((float) n));
        taps.activeVoiceCount.store (n % 5 == 0 ? 4 + n % 3 : 4);
    }

    OrvaneFMProcessor processor;
    std::unique_ptr<OrvaneFMEditor> editor;
    juce::Image image;
    int tick = 0;
};

// The regions a tick repaints when nothing but the displays changes, on the window at the zoom.
juce::RectangleList<int> tickRegions (const OrvaneFMEditor& editor)
{
    juce::RectangleList<int> regions;
    for (const auto r : {juce::Rectangle<int> (0, 83, 1260, 30),
                         {28, 182, 276, 230},
                         {1224, 842, 10, 98},
                         {884, 10, 360, 64}})
        regions.add ((r.toFloat() * editor.getZoom()).getSmallestIntegerContainer());
    return regions;
}

void fullPaint (benchmark::State& state)
{
    Rig rig ((int) state.range (0));

    for (auto _ : state)
    {
        juce::Graphics g (rig.image);
        rig.editor->paintEntireComponent (g, true);
    }
}
BENCHMARK (fullPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

void tickPaintingItsRegions (benchmark::State& state)
{
    Rig rig ((int) state.range (0));
    const auto regions = tickRegions (*rig.editor);

    for (auto _ : state)
    {
        rig.publish (++rig.tick);
        rig.editor->timerCallback();
        juce::Graphics g (rig.image);
        g.reduceClipRegion (regions);
        rig.editor->paintEntireComponent (g, true);
    }
}
BENCHMARK (tickPaintingItsRegions)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// One of the tick's regions alone (0 floor strip, 1 diagram, 2 meter, 3 scope), to see where
// the time goes.
void paintOneRegion (benchmark::State& state)
{
    Rig rig;
    rig.publish (1);
    const auto region = tickRegions (*rig.editor).getRectangle ((int) state.range (0));

    for (auto _ : state)
    {
        juce::Graphics g (rig.image);
        g.reduceClipRegion (region);
        rig.editor->paintEntireComponent (g, true);
    }
}
BENCHMARK (paintOneRegion)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);

void tickAlone (benchmark::State& state)
{
    Rig rig;
    for (auto _ : state)
    {
        rig.publish (++rig.tick);
        rig.editor->timerCallback();
    }
}
BENCHMARK (tickAlone)->Unit (benchmark::kMillisecond);

// The zoom button's tooltip when the scale's description line is 900 kB long: the text asked
// of the button, then laid out and drawn as the tooltip window does.
void zoomTooltip (benchmark::State& state)
{
    Rig rig;
    const std::string scale = std::string (900 * 1024, 'd') + "\n1\n2/1\n";
    if (! rig.processor.getTuningManager().loadTexts (scale, {}).wasOk())
    {
        state.SkipWithError ("the tuning did not load");
        return;
    }

    juce::TooltipClient* button = nullptr;
    for (auto* child : rig.editor->getChildren())
        for (auto* inner : child->getChildren())
            if (auto* text = dynamic_cast<juce::TextButton*> (inner);
                text != nullptr && text->getButtonText() == "100%")
                button = dynamic_cast<juce::TooltipClient*> (text);
    if (button == nullptr)
    {
        state.SkipWithError ("no zoom button");
        return;
    }

    auto& lookAndFeel = rig.editor->getLookAndFeel();
    for (auto _ : state)
    {
        const auto tip = button->getTooltip();
        const auto bounds = lookAndFeel.getTooltipBounds (tip, {100, 100}, {0, 0, 1600, 1200});
        juce::Image image (juce::Image::RGB, juce::jmax (1, bounds.getWidth()),
                           juce::jmax (1, bounds.getHeight()), true);
        juce::Graphics g (image);
        lookAndFeel.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
        state.counters["characters"] = (double) tip.length();
    }
}
BENCHMARK (zoomTooltip)->Unit (benchmark::kMillisecond);

int ignoreXError (void*, void*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (std::getenv ("DISPLAY") != nullptr)
    {
        juce::ignoreUnused (juce::Desktop::getInstance().getDisplays());
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        {
            using Handler = int (*) (void*, void*);
            using SetHandler = Handler (*) (Handler);
            if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
                set (ignoreXError);
        }
    }

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
