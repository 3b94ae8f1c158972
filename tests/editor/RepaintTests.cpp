// What the editor's timer repaints: with nothing changing only the streaming floor; with sound
// the meter and the scope on every tick. Paints are counted by transparent probes inside the
// displays and over the rest of the canvas: a child is painted whenever its parent repaints a
// region that overlaps it.

#include "tests/editor/EditorTestSupport.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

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

        // The window's first paints, whole, then a tick that fills the caches.
        for (int i = 0; i < 3000 && (belowFloor.paints == 0 || meterProbe.paints == 0); ++i)
        {
            EditorTest::runPendingMessages();
            juce::Thread::sleep (1);
        }
        EditorTest::runMessagesFor (300); // a window manager-less X server may expose it again
        tick();
        resetCounts();
    }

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

    for (const bool hostProcessesSilence : {false, true})
    {
        resetCounts();
        for (int i = 0; i < ticks; ++i)
        {
            if (hostProcessesSilence)
                processTick (false);
            tick();
        }

        SCOPED_TRACE (hostProcessesSilence ? "silent blocks" : "no blocks");
        EXPECT_EQ (floorProbe.paints, ticks) << "the floor streams on every tick";
        EXPECT_EQ (aboveFloor.paints, 0);
        EXPECT_EQ (belowFloor.paints, 0);
        EXPECT_EQ (meterProbe.paints, 0);
        EXPECT_EQ (scopeProbe.paints, 0);
        EXPECT_EQ (diagramProbe.paints, 0);
    }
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
} // namespace
