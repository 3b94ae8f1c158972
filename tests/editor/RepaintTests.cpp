// What the editor's timer repaints: with nothing changing only the streaming floor; with sound
// the meter and the scope on every tick. Paints are counted by transparent probes inside the
// displays and over the rest of the canvas: a child is painted whenever its parent repaints a
// region that overlaps it. And what a tick of the floor shows: its images, made once per pixel
// scale, step through the lines' spacing and come round after a full period.

#include "tests/editor/EditorTestSupport.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
class PaintProbe : public juce::Component
{
public:
    PaintProbe() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

class EditorRepaints : public ::testing::Test
{
protected:
    EditorRepaints()
    {
        EditorTest::installQuietXErrorHandler();
        processor.prepareToPlay (48000.0, blockSize);
        editor = std::make_unique<OrvaneFMEditor> (processor,
                                                   EditorSettings (home.getFolder().getChildFile ("S.xml")));
        EditorTestAccess access (*editor);
        access.stopTimer(); // the tests tick it themselves
        editor->addToDesktop (0);
        editor->setVisible (true);

        auto& scene = access.scene();
        const auto floor = NightScene::floorStrip();
        place (scene, floorProbe, floor);
        place (scene, aboveFloor, {0, 0, NightScene::canvasWidth, floor.getY()});
        place (scene, belowFloor,
               {0, floor.getBottom(), NightScene::canvasWidth, NightScene::canvasHeight - floor.getBottom()});
        place (access.meter(), meterProbe, access.meter().getLocalBounds());
        place (access.scope(), scopeProbe, access.scope().getLocalBounds());
        place (access.algorithmView(), diagramProbe, access.algorithmView().getLocalBounds());

        settle();
    }

    /** The window's first paints (after opening or resizing), whole, then a tick that fills the
        caches, and the counts cleared once no more paints come. */
    void settle()
    {
        resetCounts();
        for (int i = 0; i < 3000 && (belowFloor.paints == 0 || meterProbe.paints == 0); ++i)
        {
            EditorTest::runPendingMessages();
            juce::Thread::sleep (1);
        }
        // A window manager-less X server may expose it again, a resized one even after its
        // first small paint: wait for a quiet spell after a tick.
        tick();
        for (int i = 0, paints = -1; i < 20 && paints != aboveFloor.paints + belowFloor.paints; ++i)
        {
            paints = aboveFloor.paints + belowFloor.paints;
            EditorTest::runMessagesFor (300);
        }
        resetCounts();
    }

    void zoomTo (float zoom)
    {
        editor->setZoom (zoom, false);
        settle();
    }

    int floorImagesMade() { return EditorTestAccess (*editor).scene().floorFramesMade(); }

    ~EditorRepaints() override
    {
        editor.reset();
        EditorTest::runMessagesFor (20);
    }

    static void place (juce::Component& parent, PaintProbe& probe, juce::Rectangle<int> bounds)
    {
        parent.addAndMakeVisible (probe);
        probe.setBounds (bounds);
    }

    /** One timer tick, and messages delivered until the window has painted what it asked for:
        the floor is repainted on every tick, and all the tick's regions are painted together. */
    void tick()
    {
        const int floorPaints = floorProbe.paints;
        EditorTestAccess (*editor).tick();
        for (int i = 0; i < 2000 && floorProbe.paints == floorPaints; ++i)
        {
            EditorTest::runPendingMessages();
            if (auto* peer = editor->getPeer())
                peer->performAnyPendingRepaintsNow();
            if (floorProbe.paints == floorPaints)
                juce::Thread::sleep (1);
        }
    }

    /** About one tick of audio (33 ms), with a chord held from the first block on. */
    void processTick (bool withNotes)
    {
        for (int b = 0; b < 3; ++b)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            if (withNotes && ! notesStarted)
                for (const int note : {48, 55, 60, 64})
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            notesStarted = notesStarted || withNotes;
            processor.processBlock (buffer, midi);
        }
    }

    void resetCounts()
    {
        for (auto* probe : {&floorProbe, &aboveFloor, &belowFloor, &meterProbe, &scopeProbe, &diagramProbe})
            probe->paints = 0;
    }

    static constexpr int blockSize = 528;
    const PresetTestSupport::ScopedTestHome home;
    OrvaneFMProcessor processor;
    std::unique_ptr<OrvaneFMEditor> editor;
    PaintProbe floorProbe, aboveFloor, belowFloor, meterProbe, scopeProbe, diagramProbe;
    bool notesStarted = false;
};

TEST_F (EditorRepaints, AnIdleEditorRepaintsOnlyTheFloorWithOrWithoutSilentBlocks)
{
    ASSERT_NE (editor->getPeer(), nullptr);
    constexpr int ticks = 30;

    for (const float zoom : {1.0f, 2.0f})
    {
        if (zoom != editor->getZoom())
            zoomTo (zoom);
        for (const bool hostProcessesSilence : {false, true})
        {
            // A resized window may still be exposed once by the X server, late; such a paint
            // falls into one run of ticks, a fault into every run.
            for (int run = 0; run < 2; ++run)
            {
                resetCounts();
                for (int i = 0; i < ticks; ++i)
                {
                    if (hostProcessesSilence)
                        processTick (false);
                    tick();
                }
                if (aboveFloor.paints + belowFloor.paints == 0)
                    break;
            }

            SCOPED_TRACE (juce::String (zoom) +
                          (hostProcessesSilence ? " zoom, silent blocks" : " zoom, no blocks"));
            EXPECT_EQ (floorProbe.paints, ticks) << "the floor streams on every tick";
            EXPECT_EQ (aboveFloor.paints, 0);
            EXPECT_EQ (belowFloor.paints, 0);
            EXPECT_EQ (meterProbe.paints, 0);
            EXPECT_EQ (scopeProbe.paints, 0);
            EXPECT_EQ (diagramProbe.paints, 0);
        }
    }
}

TEST_F (EditorRepaints, TheFloorImagesAreMadeOncePerPixelScale)
{
    constexpr int period = NightScene::floorFrameCount;
    const auto tickFor = [this] (int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            tick();
    };

    tickFor (2 * period);
    EXPECT_EQ (floorImagesMade(), period) << "one per phase, the first time it is shown";
    tickFor (period);
    EXPECT_EQ (floorImagesMade(), period);

    zoomTo (2.0f);
    tickFor (2 * period);
    EXPECT_EQ (floorImagesMade(), 2 * period) << "again for the new pixel scale";

    // The strip holds nothing of the operator frames: a new algorithm rebuilds the scene only.
    processor.parameters.getParameter (ParameterSet::idOf (ParamId::algorithm))->setValueNotifyingHost (1.0f);
    tick();
    EXPECT_EQ (EditorTestAccess (*editor).backgroundAlgorithm(), 7);
    tickFor (period);
    EXPECT_EQ (floorImagesMade(), 2 * period);
}
TEST_F (EditorRepaints, WithSoundTheMeterAndTheScopeRepaintOnEveryTick)
{
    constexpr int ticks = 20;
    for (int i = 0; i < ticks; ++i)
    {
        processTick (true);
        tick();
    }

    EXPECT_EQ (meterProbe.paints, ticks);
    EXPECT_EQ (scopeProbe.paints, ticks);
    EXPECT_EQ (diagramProbe.paints, 0) << "no parameter changed";
}

TEST_F (EditorRepaints, TheDiagramRepaintsOnceForEachChangeOfAlgorithmOrFeedback)
{
    auto& parameters = processor.parameters;
    const auto setTo = [&] (ParamId id, float normalised)
    { parameters.getParameter (ParameterSet::idOf (id))->setValueNotifyingHost (normalised); };

    setTo (ParamId::feedback, 0.5f);
    tick();
    tick();
    EXPECT_EQ (diagramProbe.paints, 1);

    setTo (ParamId::algorithm, 1.0f);
    tick();
    tick();
    EXPECT_EQ (diagramProbe.paints, 2);
}

// The floor strip as a tick paints it, in canvas units at the given display scale.
juce::Image floorStrip (OrvaneFMEditor& editor, float scale)
{
    return editor.createComponentSnapshot (NightScene::floorStrip(), true, scale);
}

/** The mean green level of a pixel row of the strip, left of the preset bar. */
float rowGreen (const juce::Image& strip, int row)
{
    const int width = strip.getWidth() * 880 / NightScene::canvasWidth;
    float sum = 0.0f;
    for (int x = 0; x < width; ++x)
        sum += strip.getPixelAt (x, row).getFloatGreen();
    return sum / (float) width;
}

TEST (FloorStrip, StepsThroughItsPhasesAndComesRoundAfterAFullPeriod)
{
    const PresetTestSupport::ScopedTestHome home;
    OrvaneFMProcessor processor;
    auto editor = std::make_unique<OrvaneFMEditor> (processor,
                                                    EditorSettings (home.getFolder().getChildFile ("S.xml")));
    EditorTestAccess access (*editor);
    constexpr int period = NightScene::floorFrameCount;

    // Back to phase 0 (the constructor ran one tick); the test ticks it itself.
    access.stopTimer();
    for (int i = 0; i < NightScene::floorFrameCount && access.gridPhase() != 0.0f; ++i)
        access.tick();
    ASSERT_EQ (access.gridPhase(), 0.0f);

    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE (scale);
        std::vector<juce::Image> strips;
        for (int k = 0; k <= period; ++k)
        {
            EXPECT_EQ (access.gridPhase(), (float) (k % period) / (float) period);
            strips.push_back (floorStrip (*editor, scale));
            if (k < period)
                access.tick();
        }

        for (int k = 0; k < period; ++k)
        {
            const juce::Image::BitmapData a (strips[(size_t) k], juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData b (strips[(size_t) k + 1], juce::Image::BitmapData::readOnly);
            EXPECT_NE (std::memcmp (a.data, b.data, (size_t) (a.lineStride * a.height)), 0)
                << "the lines move on every tick, " << k;
        }
        const juce::Image::BitmapData first (strips.front(), juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData last (strips.back(), juce::Image::BitmapData::readOnly);
        EXPECT_EQ (std::memcmp (first.data, last.data, (size_t) (first.lineStride * first.height)), 0)
            << "after a full period the floor looks as it began";

        // At phase 0 the nearest line lies at y = 111, the next at 97.5; the floor between is dark.
        const auto row = [scale] (float canvasY) { return (int) (canvasY * scale) - (int) (83.0f * scale); };
        EXPECT_GT (rowGreen (strips.front(), row (111.2f)), rowGreen (strips.front(), row (105.0f)) + 0.2f);
        EXPECT_GT (rowGreen (strips.front(), row (97.6f)), rowGreen (strips.front(), row (103.0f)) + 0.15f);
    }
}

TEST (FloorStrip, APaintOfPartOfTheCanvasDrawsWhatTheWholeShowsThere)
{
    const PresetTestSupport::ScopedTestHome home;
    OrvaneFMProcessor processor;
    auto editor = std::make_unique<OrvaneFMEditor> (processor,
                                                    EditorSettings (home.getFolder().getChildFile ("S.xml")));
    constexpr int W = NightScene::canvasWidth;

    for (const float scale : {1.0f, 2.0f})
    {
        const auto whole = EditorTest::snapshot (*editor, scale);
        // The rows at the edges of the floor strip, where the scene is drawn in three bands, and
        // areas across them (clear of the controls, whose rounded corners a clip may shade apart).
        for (const auto area :
             {juce::Rectangle<int> (0, 82, W, 1), juce::Rectangle<int> (0, 83, W, 1),
              juce::Rectangle<int> (0, 112, W, 1), juce::Rectangle<int> (0, 113, W, 1),
              juce::Rectangle<int> (0, 60, 330, 58), juce::Rectangle<int> (600, 60, 270, 58)})
        {
            SCOPED_TRACE (juce::String (scale) + " " + area.toString());
            const auto part = editor->createComponentSnapshot (area, true, scale);
            const auto inWhole = whole.getClippedImage ((area.toFloat() * scale).toNearestInt());
            ASSERT_EQ (part.getBounds(), inWhole.getBounds());

            int differing = 0;
            for (int y = 0; y < part.getHeight(); ++y)
                for (int x = 0; x < part.getWidth(); ++x)
                    differing += part.getPixelAt (x, y) != inWhole.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (differing, 0);
        }
    }
}
} // namespace
