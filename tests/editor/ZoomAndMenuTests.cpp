// The editor's zoom (layout, sharpness, the remembered setting) and the right-button menus with
// their MIDI learn items.

#include "editor/ControlMenu.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/presets/PresetTestSupport.h"
#include "tests/support/TempFolderTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using P = ParamId;

// ---------------------------------------------------------------------------------------------
// The remembered setting

class SettingsFile : public TestSupport::TempFolderTest
{
protected:
    juce::File file = path ("Settings.xml");
    EditorSettings settings{file};
};

TEST_F (SettingsFile, ReadsOnlyAWellFormedStep)
{
    EXPECT_FALSE (settings.loadZoom().has_value()) << "no file";

    const struct
    {
        const char* text;
        std::optional<float> zoom;
    } cases[] = {
        {"<OrvaneFMSettings zoom=\"1.50\"/>", 1.5f},
        {"<OrvaneFMSettings zoom=\"0.9\"/>", 0.9f},
        {"<OrvaneFMSettings zoom=\"1.3\"/>", std::nullopt},  // not a step
        {"<OrvaneFMSettings zoom=\"1.5x\"/>", std::nullopt}, // not a number
        {"<OrvaneFMSettings zoom=\"-2\"/>", std::nullopt},
        {"<OrvaneFMSettings zoom=\"\"/>", std::nullopt},
        {"<OrvaneFMSettings/>", std::nullopt},
        {"<Other zoom=\"1.5\"/>", std::nullopt},
        {"<OrvaneFMSettings zoom=\"1.", std::nullopt}, // cut short
        {"\x01\x02 not xml", std::nullopt},
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText (c.text));
        EXPECT_EQ (settings.loadZoom(), c.zoom) << c.text;
    }

    // Far too large for a settings file: not read at all.
    juce::String huge ("<OrvaneFMSettings zoom=\"1.5\">");
    huge << juce::String::repeatedString ("<x/>", 40000) << "</OrvaneFMSettings>";
    ASSERT_TRUE (file.replaceWithText (huge));
    EXPECT_FALSE (settings.loadZoom().has_value());
}

TEST_F (SettingsFile, SavingKeepsTheRestOfTheFileAndCreatesItsFolder)
{
    ASSERT_TRUE (file.replaceWithText ("<OrvaneFMSettings zoom=\"0.75\" theme=\"night\"/>"));
    ASSERT_TRUE (settings.saveZoom (1.25f).wasOk());
    EXPECT_EQ (settings.loadZoom(), 1.25f);
    EXPECT_EQ (juce::parseXML (file)->getStringAttribute ("theme"), "night");

    const EditorSettings nested (path ("dir/Quillmere/Orvane FM/Settings.xml"));
    ASSERT_TRUE (nested.saveZoom (2.0f).wasOk());
    EXPECT_EQ (nested.loadZoom(), 2.0f);

    EXPECT_EQ (EditorSettings::fileBeside (juce::File ("/home/u/.config/Quillmere/Orvane FM/Presets")),
               juce::File ("/home/u/.config/Quillmere/Orvane FM/Settings.xml"));
}

// A settings file that is a pipe or a device is not read (nor waited on), and one of deeply
// nested elements is written back as its settings alone.
TEST_F (SettingsFile, OnlyARegularFileIsReadAndOnlyTheSettingsAreWrittenBack)
{
    ASSERT_TRUE (file.deleteFile());
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    auto reading = std::async (std::launch::async, [this] { return settings.loadZoom(); });
    const bool returned = reading.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    if (! returned)
        ::close (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)); // lets it go
    EXPECT_TRUE (returned) << "reading a pipe waited for a writer";
    EXPECT_FALSE (reading.get().has_value());
    EXPECT_TRUE (settings.saveZoom (1.5f).wasOk());
    EXPECT_EQ (settings.loadZoom(), 1.5f) << "the pipe was replaced by a file";

    ASSERT_TRUE (file.deleteFile());
    ASSERT_EQ (::symlink ("/dev/zero", file.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (settings.loadZoom().has_value());
    ASSERT_TRUE (file.deleteFile());

    juce::String nested ("<OrvaneFMSettings zoom=\"0.75\" theme=\"night\">");
    nested << juce::String::repeatedString ("<a>", 9100) << juce::String::repeatedString ("</a>", 9100)
           << "</OrvaneFMSettings>";
    ASSERT_LT (nested.length(), 65536);
    ASSERT_TRUE (file.replaceWithText (nested));
    ASSERT_TRUE (settings.saveZoom (1.25f).wasOk());
    EXPECT_LT (file.getSize(), 1024);
    EXPECT_EQ (settings.loadZoom(), 1.25f);

    ASSERT_TRUE (file.replaceWithText (
        "<OrvaneFMSettings zoom=\"0.75\" theme=\"night\"><a><b/></a></OrvaneFMSettings>"));
    ASSERT_TRUE (settings.saveZoom (2.0f).wasOk());
    const auto written = juce::parseXML (file);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getNumChildElements(), 0);
    EXPECT_EQ (written->getStringAttribute ("theme"), "night");
    EXPECT_EQ (settings.loadZoom(), 2.0f);
}

TEST (ZoomDefault, FullSizeOrTheLargestStepThatFits)
{
    const struct
    {
        juce::Rectangle<int> area;
        float hostScale, expected;
    } cases[] = {
        {{0, 0, 1920, 1050}, 1.0f, 1.0f},
        {{0, 0, 1260, 962}, 1.0f, 1.0f},  // exactly
        {{0, 0, 1366, 728}, 1.0f, 0.75f}, // 962 × 0.75 = 721.5 fits, 0.9 does not
        {{0, 0, 1280, 900}, 1.0f, 0.9f},
        {{0, 0, 1920, 1050}, 1.5f, 0.75f}, // the host's scale counts too
        {{0, 0, 800, 600}, 1.0f, 0.75f},   // nothing fits: the smallest
        {{}, 1.0f, 1.0f},                  // no screen known
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (EditorZoom::fittingDefault (c.area, c.hostScale), c.expected)
            << c.area.toString() << " x" << c.hostScale;

    EXPECT_EQ (EditorZoom::text (1.25f), "125%");
    EXPECT_EQ (EditorZoom::text (0.9f), "90%");
}

// ---------------------------------------------------------------------------------------------
// The zoomed editor

class ZoomedEditor : public ::testing::Test
{
protected:
    ZoomedEditor() { EditorTest::installQuietXErrorHandler(); }

    std::unique_ptr<OrvaneFMEditor> open()
    {
        return std::make_unique<OrvaneFMEditor> (processor, EditorSettings (settingsFile));
    }

    const PresetTestSupport::ScopedTestHome home;
    OrvaneFMProcessor processor;
    juce::File settingsFile = home.getFolder().getChildFile ("Settings.xml");
};

TEST_F (ZoomedEditor, EveryBoundScalesExactlyAndTheHostMayResizeInProportion)
{
    auto editor = open();
    EditorTestAccess access (*editor);
    auto& cutoff = access.knob (P::filterCutoff).slider;

    for (const float zoom : {0.75f, 2.0f, 1.0f})
    {
        editor->setZoom (zoom, false);
        EXPECT_EQ (editor->getWidth(), juce::roundToInt (1260 * zoom));
        EXPECT_EQ (editor->getHeight(), juce::roundToInt (962 * zoom));
        EXPECT_FLOAT_EQ (editor->getZoom(), zoom);
        EXPECT_EQ (access.zoomButton().getButtonText(), EditorZoom::text (zoom));

        // Positions hold in canvas units; on the window they are the zoom times those.
        EXPECT_EQ (cutoff.getBounds(), juce::Rectangle<int> (150, 718, 66, 78));
        EXPECT_EQ (editor->getLocalArea (&cutoff, cutoff.getLocalBounds().toFloat()),
                   juce::Rectangle<float> (150, 718, 66, 78) * zoom);
        EXPECT_EQ (editor->getLocalArea (&access.presetBar(), access.presetBar().getLocalBounds().toFloat()),
                   juce::Rectangle<float> (884, 82, 360, 26) * zoom);
    }

    EXPECT_TRUE (editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1260.0 / 962.0, 1e-9);
    EXPECT_EQ (constrainer->getMinimumWidth(), 945);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2520);

    // At the zooms whose height is not a whole number of pixels the canvas still reaches the
    // window's right edge and bottom row.
    for (const float zoom : {1.25f, 1.75f, 0.9f})
    {
        editor->setZoom (zoom, false);
        EXPECT_FLOAT_EQ (editor->getZoom(), zoom);
        const auto image = EditorTest::snapshot (*editor);
        for (const auto corner : {juce::Point<int> (image.getWidth() - 1, 5),
                                  {image.getWidth() - 1, image.getHeight() - 1},
                                  {5, image.getHeight() - 1}})
            EXPECT_GT (image.getPixelAt (corner.x, corner.y).getBlue(), 10)
                << zoom << " " << corner.toString();
    }

    // A size of the host's own, between the steps.
    editor->setSize (1400, juce::roundToInt (1400 * 962.0 / 1260.0));
    EXPECT_NEAR (editor->getZoom(), 1400.0f / 1260.0f, 1e-6f);
    EXPECT_EQ (access.zoomButton().getButtonText(), "111%");
    EXPECT_FALSE (settingsFile.exists()) << "only the user's choice is remembered";
}

TEST_F (ZoomedEditor, TheChosenZoomIsRememberedForTheNextEditorButNotInTheHostState)
{
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    open()->setZoom (1.5f);
    EXPECT_FLOAT_EQ (open()->getZoom(), 1.5f);

    juce::MemoryBlock after;
    processor.getStateInformation (after);
    EXPECT_EQ (before, after);

    // The default editor finds the file beside the preset folder.
    EXPECT_FLOAT_EQ (OrvaneFMEditor (processor).getZoom(), 1.0f);
    EditorSettings (EditorSettings::fileBeside (processor.getPresetManager().getPresetFolder()))
        .saveZoom (0.9f);
    EXPECT_FLOAT_EQ (OrvaneFMEditor (processor).getZoom(), 0.9f);

    // An unreadable setting opens at the default.
    settingsFile.replaceWithText ("garbage");
    EXPECT_FLOAT_EQ (open()->getZoom(), 1.0f);
}

// A 1-pixel line of the static layer at 200 %: two pixels of the line's colour, its neighbours
// those of the 100 % picture, nothing smeared across.
TEST_F (ZoomedEditor, TheStaticLayerIsSharpAtTwiceTheSize)
{
    auto editor = open();
    const auto full = EditorTest::snapshot (*editor);
    editor->setZoom (2.0f, false);
    const auto doubled = EditorTest::snapshot (*editor);
    ASSERT_EQ (doubled.getWidth(), 2520);

    const auto close = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3 &&
               std::abs (a.getBlue() - b.getBlue()) <= 3;
    };

    // The separator after DETUNE in operator 1's frame, x = 704, and the pixels beside it.
    for (int y = 140; y < 200; y += 7)
    {
        const auto line = full.getPixelAt (704, y);
        ASSERT_FALSE (close (line, full.getPixelAt (702, y))) << "the line stands out at 100 %";

        for (const int x : {702, 703, 704, 705, 706})
            for (const int d : {0, 1})
                EXPECT_TRUE (close (doubled.getPixelAt (2 * x + d, 2 * y), full.getPixelAt (x, y)))
                    << "x " << x << " y " << y << ": "
                    << doubled.getPixelAt (2 * x + d, 2 * y).toDisplayString (false) << " vs "
                    << full.getPixelAt (x, y).toDisplayString (false);
    }

    // The cache is drawn at the true pixel scale.
    EXPECT_EQ (EditorTestAccess (*editor).backgroundCache().getWidth(), 2520);
}

// ---------------------------------------------------------------------------------------------
// Menus

struct FakeLearnTarget : MidiLearnTarget
{
    int learntController (ParamId id) const override { return learnt.count (id) ? 74 : -1; }
    bool isLearning (ParamId id) const override { return learning.count (id) > 0; }
    void learn (ParamId id) override { learning.insert (id); }
    void forget (ParamId id) override
    {
        learning.erase (id);
        learnt.erase (id);
    }
    void cancelLearning (ParamId id) override { learning.erase (id); }

    std::set<ParamId> learning, learnt;
};

struct FakeHostMenu : juce::HostProvidedContextMenu
{
    juce::PopupMenu getEquivalentPopupMenu() const override
    {
        juce::PopupMenu menu;
        menu.addItem (juce::PopupMenu::Item ("Show Automation").setID (1));
        return menu;
    }
    void showNativeMenu (juce::Point<int>) const override {}
};

struct FakeHost : juce::AudioProcessorEditorHostContext
{
    std::unique_ptr<juce::HostProvidedContextMenu>
    getContextMenuForParameter (const juce::AudioProcessorParameter*) const override
    {
        return std::make_unique<FakeHostMenu>();
    }
};

struct Entry
{
    juce::String text;
    bool enabled, ticked;
    const juce::PopupMenu* subMenu;
    std::function<void()> action;
};

std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator)
            entries.push_back ({item.text, item.isEnabled, item.isTicked, item.subMenu.get(), item.action});
    }
    return entries;
}

TEST (ControlMenus, ResetLearnForgetZoomAndTheHostsItems)
{
    OrvaneFMProcessor processor;
    auto& cutoff = *processor.parameters.getParameter ("filterCutoff");
    cutoff.setValueNotifyingHost (0.2f);
    float chosenZoom = 0.0f;
    const auto onZoom = [&] (float z) { chosenZoom = z; };

    // Without a learn target the two learn items are there but disabled; no host items.
    {
        const auto menu =
            ControlMenu::forParameter (cutoff, P::filterCutoff, nullptr, nullptr, 1.25f, onZoom);
        const auto entries = entriesOf (menu);
        ASSERT_EQ (entries.size(), 4u);
        EXPECT_EQ (entries[0].text, "Reset to default");
        EXPECT_EQ (entries[1].text, "Learn MIDI CC");
        EXPECT_FALSE (entries[1].enabled);
        EXPECT_EQ (entries[2].text, "Forget MIDI CC");
        EXPECT_FALSE (entries[2].enabled);
        EXPECT_EQ (entries[3].text, "Zoom");
        ASSERT_NE (entries[3].subMenu, nullptr);

        const auto steps = entriesOf (*entries[3].subMenu);
        ASSERT_EQ (steps.size(), 7u);
        EXPECT_EQ (steps[0].text, "75%");
        EXPECT_EQ (steps[6].text, "200%");
        for (const auto& step : steps)
            EXPECT_EQ (step.ticked, step.text == "125%") << step.text;
        steps[1].action();
        EXPECT_FLOAT_EQ (chosenZoom, 0.9f);

        entries[0].action();
        EXPECT_FLOAT_EQ (cutoff.getValue(), cutoff.getDefaultValue());
    }

    // With one: Learn starts learning, Forget only once there is something to forget.
    FakeLearnTarget target;
    FakeHost host;
    auto entries =
        entriesOf (ControlMenu::forParameter (cutoff, P::filterCutoff, &target, &host, 1.0f, onZoom));
    ASSERT_EQ (entries.size(), 5u);
    EXPECT_TRUE (entries[1].enabled);
    EXPECT_FALSE (entries[2].enabled);
    EXPECT_EQ (entries[4].text, "Show Automation") << "the host's own items come last";

    entries[1].action();
    EXPECT_TRUE (target.isLearning (P::filterCutoff));
    entries = entriesOf (ControlMenu::forParameter (cutoff, P::filterCutoff, &target, &host, 1.0f, onZoom));
    EXPECT_EQ (entries[1].text, "Cancel MIDI learn") << "waiting can be called off";
    EXPECT_FALSE (entries[2].enabled) << "nothing learnt yet";

    // Waiting to learn anew, a control keeps its controller until another arrives, and keeps
    // it when the learn is called off.
    target.learnt.insert (P::filterCutoff);
    entries = entriesOf (ControlMenu::forParameter (cutoff, P::filterCutoff, &target, &host, 1.0f, onZoom));
    EXPECT_EQ (entries[2].text, "Forget MIDI CC 74");
    EXPECT_TRUE (entries[2].enabled);
    entries[1].action();
    EXPECT_FALSE (target.isLearning (P::filterCutoff));
    EXPECT_EQ (target.learntController (P::filterCutoff), 74);

    entries = entriesOf (ControlMenu::forParameter (cutoff, P::filterCutoff, &target, &host, 1.0f, onZoom));
    EXPECT_EQ (entries[1].text, "Learn MIDI CC");
    ASSERT_TRUE (entries[2].enabled);
    entries[2].action();
    EXPECT_EQ (target.learntController (P::filterCutoff), -1);
}

// The processor's own map through the menu: the controller is named once it arrived, and
// calling off a new learn keeps it.
TEST (ControlMenus, TheProcessorsMapNamesTheControllerAndCancelKeepsIt)
{
    OrvaneFMProcessor processor;
    auto& cutoff = *processor.parameters.getParameter ("filterCutoff");
    auto* target = processor.getMidiLearnTarget();
    ASSERT_NE (target, nullptr);
    const auto menu = [&]
    {
        return entriesOf (
            ControlMenu::forParameter (cutoff, P::filterCutoff, target, nullptr, 1.0f, [] (float) {}));
    };

    menu()[1].action();
    ASSERT_TRUE (processor.getMidiLearn().handleController (21, 64));
    auto entries = menu();
    EXPECT_EQ (entries[1].text, "Learn MIDI CC");
    EXPECT_EQ (entries[2].text, "Forget MIDI CC 21");

    entries[1].action();
    EXPECT_EQ (menu()[1].text, "Cancel MIDI learn");
    menu()[1].action();
    EXPECT_FALSE (target->isLearning (P::filterCutoff));
    EXPECT_EQ (target->learntController (P::filterCutoff), 21);

    // Cancelling one control's menu leaves another's learn under way alone.
    target->learn (P::filterReso);
    target->cancelLearning (P::filterCutoff);
    EXPECT_TRUE (target->isLearning (P::filterReso));
}

struct LearningProcessor : OrvaneFMProcessor
{
    MidiLearnTarget* getMidiLearnTarget() override { return &target; }
    FakeLearnTarget target;
};

juce::MouseEvent rightClick (juce::Component& component)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    return EditorTest::mouseEventAt (component, centre,
                                     juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), centre);
}

TEST (ControlMenus, TheRightButtonOpensTheMenuWithoutMovingTheControl)
{
    EditorTest::installQuietXErrorHandler();
    const PresetTestSupport::ScopedTestHome home;
    OrvaneFMProcessor processor;
    auto editor = std::make_unique<OrvaneFMEditor> (processor,
                                                    EditorSettings (home.getFolder().getChildFile ("S.xml")));
    EditorTestAccess access (*editor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    EditorTest::focusWindowOf (*editor);

    auto& lfoSync = access.toggle (P::lfoSync).button;
    auto& reso = access.knob (P::filterReso).slider; // at 0: an upward drag would raise it
    const bool syncBefore = lfoSync.getToggleState();
    const double resoBefore = reso.getValue();

    for (juce::Component* target :
         {(juce::Component*) &lfoSync, (juce::Component*) &reso,
          (juce::Component*) &access.voiceMode().getSegment (1), (juce::Component*) &access.scene()})
    {
        const auto event = rightClick (*target);
        target->mouseDown (event);
        target->mouseDrag (event.withNewPosition (event.position + juce::Point<float> (0.0f, -40.0f)));
        target->mouseUp (event);
        EditorTest::runPendingMessages();
        EXPECT_TRUE (access.menuOpen()) << target->getName();
        juce::PopupMenu::dismissAllActiveMenus();
        EditorTest::runMessagesFor (20);
    }

    EXPECT_EQ (lfoSync.getToggleState(), syncBefore);
    EXPECT_EQ (reso.getValue(), resoBefore);
    EXPECT_EQ (access.voiceMode().getSelectedIndex(), 0);

    // Closing the editor with a menu open closes the menu.
    reso.mouseDown (rightClick (reso));
    EditorTest::runPendingMessages();
    ASSERT_TRUE (access.menuOpen());
    editor.reset();
    EditorTest::runMessagesFor (20);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "no menu left open";
}

TEST (ControlMenus, AControlWaitingForItsControllerPulsesInItsAccent)
{
    EditorTest::installQuietXErrorHandler();
    const PresetTestSupport::ScopedTestHome home;
    LearningProcessor processor;
    auto editor = std::make_unique<OrvaneFMEditor> (processor,
                                                    EditorSettings (home.getFolder().getChildFile ("S.xml")));
    EditorTestAccess access (*editor);

    const juce::Rectangle<int> cutoff (150, 718, 66, 78);
    const auto edge = [&]
    { return EditorTest::snapshot (*editor).getPixelAt (cutoff.getX() - 3, cutoff.getCentreY()); };
    const auto quiet = edge();

    processor.target.learn (P::filterCutoff);
    editor->timerCallback();
    ASSERT_EQ (access.scene().learnMarks.size(), 1);
    EXPECT_EQ (access.scene().learnMarks[0].bounds, cutoff);

    // The outline brightens and dims from tick to tick, in the knob's violet.
    float brightest = 0.0f, dimmest = 1.0f;
    for (int tick = 0; tick < 30; ++tick)
    {
        editor->timerCallback();
        brightest = juce::jmax (brightest, access.scene().learnPulse);
        dimmest = juce::jmin (dimmest, access.scene().learnPulse);
    }
    EXPECT_GT (brightest - dimmest, 0.8f);
    const auto lit = edge();
    EXPECT_NE (lit, quiet);
    EXPECT_GT (lit.getBlue(), quiet.getBlue() + 40) << lit.toDisplayString (false);

    processor.target.forget (P::filterCutoff);
    editor->timerCallback();
    EXPECT_TRUE (access.scene().learnMarks.isEmpty());
    EXPECT_EQ (edge(), quiet);
}

// A small dot in the control's accent: inside a knob's empty corner, beside a switch.
TEST (ControlMenus, AControlThatFollowsAControllerCarriesADot)
{
    EditorTest::installQuietXErrorHandler();
    const PresetTestSupport::ScopedTestHome home;
    LearningProcessor processor;
    auto editor = std::make_unique<OrvaneFMEditor> (processor,
                                                    EditorSettings (home.getFolder().getChildFile ("S.xml")));
    EditorTestAccess access (*editor);
    auto& marks = access.scene().controllerMarks;

    const auto before = EditorTest::snapshot (*editor);
    processor.target.learnt = {P::filterCutoff, P::lfoSync};
    editor->timerCallback();
    ASSERT_EQ (marks.size(), 2);

    const juce::Rectangle<int> cutoff (150, 718, 66, 78), sync (28, 618, 46, 24);
    EXPECT_TRUE (cutoff.contains (marks[0].bounds)) << marks[0].bounds.toString();
    EXPECT_FALSE (sync.intersects (marks[1].bounds)) << "not hidden under the button";

    const auto after = EditorTest::snapshot (*editor);
    for (const auto& mark : marks)
    {
        const auto centre = mark.bounds.getCentre();
        const auto dot = after.getPixelAt (centre.x, centre.y);
        EXPECT_NE (dot, before.getPixelAt (centre.x, centre.y));
        EXPECT_GT (dot.getBrightness(), 0.8f) << dot.toDisplayString (false);
    }
    EXPECT_EQ (marks[1].accent, juce::Colour (NeonPalette::Yellow));

    processor.target.learnt.clear();
    editor->timerCallback();
    EXPECT_TRUE (marks.isEmpty());
    const auto centre = cutoff.getTopRight() + juce::Point<int> (-7, 6);
    EXPECT_EQ (EditorTest::snapshot (*editor).getPixelAt (centre.x, centre.y),
               before.getPixelAt (centre.x, centre.y));
}
} // namespace
