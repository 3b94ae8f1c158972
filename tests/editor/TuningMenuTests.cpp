// The background menu's "Tuning" items, loading scale and mapping files from the editor, the
// alert a bad file gives, and the tuning named in the zoom button's tooltip.

#include "editor/ControlMenu.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace
{
const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

std::string equalScale (int steps, const std::string& description)
{
    std::string text = "! test.scl\n" + description + "\n" + std::to_string (steps) + "\n!\n";
    for (int k = 1; k <= steps; ++k)
        text += std::to_string (1200.0 * k / steps) + "\n";
    return text;
}

struct Item
{
    juce::String text;
    bool enabled, ticked, header;
    const juce::PopupMenu* subMenu;
    std::function<void()> action;
};

std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (const auto& item = it.getItem(); ! item.isSeparator)
            items.push_back ({item.text, item.isEnabled, item.isTicked, item.isSectionHeader,
                              item.subMenu.get(), item.action});
    return items;
}

std::vector<Item> tuningItemsOf (OrvaneFMEditor& editor)
{
    const auto menu = editor.backgroundMenu();
    for (const auto& item : itemsOf (menu))
        if (item.text == "Tuning" && item.subMenu != nullptr)
            return itemsOf (*item.subMenu);
    ADD_FAILURE() << "no Tuning submenu";
    return {};
}

int alertsOnScreen()
{
    int count = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)) != nullptr)
            ++count;
    return count;
}

class TuningMenu : public ::testing::Test
{
protected:
    TuningMenu() { EditorTest::installQuietXErrorHandler(); }

    juce::File write (const juce::String& name, const std::string& text)
    {
        const auto file = home.getFolder().getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (juce::String::fromUTF8 (text.data(), (int) text.size())));
        return file;
    }

    const PresetTestSupport::ScopedTestHome home;
    OrvaneFMProcessor processor;
    std::unique_ptr<OrvaneFMEditor> editor = std::make_unique<OrvaneFMEditor> (
        processor, EditorSettings (home.getFolder().getChildFile ("S.xml")));
    EditorTestAccess access{*editor};
};

TEST_F (TuningMenu, BesideTheZoomStepsNamesTheScaleAndTicksStandardTuning)
{
    const auto top = itemsOf (editor->backgroundMenu());
    ASSERT_GE (top.size(), 4u);
    EXPECT_EQ (top[0].text, "Undo") << "after the undo items";
    EXPECT_EQ (top[1].text, "Redo");
    EXPECT_EQ (top[2].text, "Zoom");
    EXPECT_TRUE (top[2].header);
    EXPECT_EQ (std::count_if (top.begin(), top.end(), [] (const Item& i) { return i.text == "100%"; }), 1);
    EXPECT_EQ (top[top.size() - 2].text, "Tuning");
    EXPECT_EQ (top.back().text, "MPE");

    auto items = tuningItemsOf (*editor);
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].text, "12 equal");
    EXPECT_FALSE (items[0].enabled);
    EXPECT_EQ (items[1].text, "Load scale (.scl)" + ellipsis);
    EXPECT_EQ (items[2].text, "Load keyboard mapping (.kbm)" + ellipsis);
    EXPECT_EQ (items[3].text, "Standard tuning");
    for (size_t i = 1; i < 4; ++i)
    {
        EXPECT_TRUE (items[i].enabled) << items[i].text;
        EXPECT_TRUE (items[i].action != nullptr) << items[i].text;
    }
    EXPECT_TRUE (items[3].ticked);
    EXPECT_FALSE (items[1].ticked || items[2].ticked);
    EXPECT_TRUE (access.zoomButton().getTooltip().endsWith ("Tuning: 12 equal"))
        << access.zoomButton().getTooltip();

    // A loaded scale is named and unticks standard tuning.
    ASSERT_TRUE (editor->loadScaleFrom (write ("19.scl", equalScale (19, "Nineteen \xc3\xa9gal"))));
    items = tuningItemsOf (*editor);
    EXPECT_EQ (items[0].text, juce::String::fromUTF8 ("Nineteen \xc3\xa9gal"));
    EXPECT_FALSE (items[3].ticked);
    EXPECT_EQ (
        access.zoomButton().getTooltip(),
        juce::String::fromUTF8 ("Zoom: the size of this window \xc2\xb7 Tuning: Nineteen \xc3\xa9gal"));

    // A description as long as a file may be shows only its start, so the tooltip stays quick.
    std::string longName;
    for (int i = 0; i < 20000; ++i)
        longName += "\xc3\xa9";
    ASSERT_TRUE (editor->loadScaleFrom (write ("long.scl", equalScale (12, longName))));
    const auto tip = access.zoomButton().getTooltip();
    const auto prefix = juce::String::fromUTF8 ("Zoom: the size of this window \xc2\xb7 Tuning: ");
    EXPECT_TRUE (tip.startsWith (prefix + juce::String::fromUTF8 (longName.substr (0, 40).c_str())));
    EXPECT_TRUE (tip.endsWith (juce::String::fromUTF8 ("\xe2\x80\xa6")));
    EXPECT_EQ (tip.length(), prefix.length() + 80);

    // "Standard tuning" brings the standard scale and mapping back.
    ASSERT_TRUE (editor->loadMappingFrom (write ("432.kbm", "0\n0\n127\n60\n69\n432.0\n0\n")));
    items[3].action();
    EXPECT_TRUE (processor.getTuningManager().isStandard());
    items = tuningItemsOf (*editor);
    EXPECT_EQ (items[0].text, "12 equal");
    EXPECT_TRUE (items[3].ticked);

    ASSERT_TRUE (editor->loadMappingFrom (home.getFolder().getChildFile ("432.kbm")));
    EXPECT_EQ (tuningItemsOf (*editor)[0].text, "12 equal") << "a mapping keeps the scale";
    EXPECT_FALSE (tuningItemsOf (*editor)[3].ticked);

    // The menu's actions hold the editor only weakly.
    const auto stale = tuningItemsOf (*editor);
    editor.reset();
    for (size_t i = 1; i < 4; ++i)
        stale[i].action();
    EXPECT_FALSE (processor.getTuningManager().isStandard()) << "an item of a closed editor does nothing";
}

TEST_F (TuningMenu, AFileThatDoesNotLoadShowsOneAlertAndKeepsTheTuning)
{
    ASSERT_TRUE (editor->loadScaleFrom (write ("19.scl", equalScale (19, "Nineteen"))));
    EXPECT_EQ (access.tuningAlert(), nullptr);
    const auto before = processor.getTuningManager().getTuning();

    const struct
    {
        bool scale;
        juce::String name;
        std::string text; // empty: no such file
    } cases[] = {
        {true, "bad.scl", "! bad\nBroken\n3\n100.0\nnot a pitch\n300.0\n"},
        {true, "none.scl", ""},
        {false, "short.kbm", "0\n0\n127\n60\n69\n440\n"},
        {false, "none.kbm", ""},
    };

    for (const auto& c : cases)
    {
        const auto file = c.text.empty() ? home.getFolder().getChildFile (c.name) : write (c.name, c.text);
        const auto expected = c.scale ? OrvaneFMProcessor().getTuningManager().loadScaleFile (file)
                                      : OrvaneFMProcessor().getTuningManager().loadMappingFile (file);
        ASSERT_FALSE (expected.wasOk()) << c.name;
        ASSERT_TRUE (expected.getErrorMessage().isNotEmpty());

        EXPECT_FALSE (c.scale ? editor->loadScaleFrom (file) : editor->loadMappingFrom (file)) << c.name;
        ASSERT_NE (access.tuningAlert(), nullptr) << c.name;
        EXPECT_EQ (access.tuningAlert()->getDescription(), expected.getErrorMessage());
        EXPECT_TRUE (access.tuningAlert()->isCurrentlyModal());
        EXPECT_EQ (&access.tuningAlert()->getLookAndFeel(), &editor->getLookAndFeel());
        EXPECT_EQ (alertsOnScreen(), 1) << "one alert, not one per failure";

        EXPECT_EQ (processor.getTuningManager().getTuning().getScaleText(), before.getScaleText()) << c.name;
        EXPECT_EQ (processor.getTuningManager().getTuning().getMappingText(), before.getMappingText())
            << c.name;
        EXPECT_EQ (tuningItemsOf (*editor)[0].text, "Nineteen");
    }

    // A good file after a bad one loads; the alert closes with the editor.
    EXPECT_TRUE (editor->loadScaleFrom (write ("5.scl", equalScale (5, "Five"))));
    EXPECT_EQ (processor.getTuningManager().getDescription(), "Five");
    juce::Component::SafePointer<juce::AlertWindow> alert (access.tuningAlert());
    editor.reset();
    EditorTest::runMessagesFor (20);
    EXPECT_EQ (alert, nullptr);
    EXPECT_EQ (alertsOnScreen(), 0);
}

TEST_F (TuningMenu, TheFileChooserOpensFromTheMenuAndClosesWithTheEditor)
{
    const auto items = tuningItemsOf (*editor);
    ASSERT_EQ (items.size(), 4u);

    for (const size_t load : {1u, 2u})
    {
        items[load].action();
        EditorTest::runPendingMessages();
        ASSERT_NE (access.tuningChooser(), nullptr) << items[load].text;
        EXPECT_EQ (access.tuningChooser()->getResult(), juce::File());
    }

    juce::Component::SafePointer<juce::Component> dialog (juce::Component::getCurrentlyModalComponent());
    editor.reset();
    EditorTest::runMessagesFor (20);
    EXPECT_EQ (dialog, nullptr) << "the chooser's window went with the editor";
    EXPECT_TRUE (processor.getTuningManager().isStandard());
}
} // namespace

namespace
{
// The header names the loaded scale and mapping files; the tooltip says it in full.
TEST_F (TuningMenu, TheHeaderNamesTheLoadedScaleAndMapping)
{
    auto& label = *dynamic_cast<juce::Label*> (access.scene().findChildWithID ("tuning"));
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    const auto header = [&]
    {
        editor->timerCallback();
        return label.isVisible() ? label.getText() : juce::String ("(hidden)");
    };
    EXPECT_EQ (header(), "(hidden)") << "nothing for standard tuning";

    ASSERT_TRUE (editor->loadScaleFrom (write ("19-equal.scl", equalScale (19, "19 steps"))));
    EXPECT_EQ (header(), "TUNING  19-equal.scl");
    EXPECT_TRUE (label.getTooltip().contains ("19 steps (19-equal.scl)")) << label.getTooltip();

    ASSERT_TRUE (editor->loadMappingFrom (write ("wide.kbm", "0\n0\n127\n60\n69\n440.0\n0\n")));
    EXPECT_EQ (header(), "TUNING  19-equal.scl" + dot + "wide.kbm");

    // Texts from a state without names: the scale's description, and a mapping without a name.
    ASSERT_TRUE (processor.getTuningManager()
                     .loadTexts (equalScale (31, "31 steps"), "0\n0\n127\n60\n69\n440.0\n0\n")
                     .wasOk());
    EXPECT_EQ (header(), "TUNING  31 steps" + dot + "custom keyboard mapping");

    processor.getTuningManager().reset();
    EXPECT_EQ (header(), "(hidden)");
}
} // namespace

// The "MPE" submenu ticks the current settings and its items change them for the processor.
TEST_F (TuningMenu, MpeItemsTickTheSettingsAndChangeThem)
{
    const auto mpeItems = [this]
    {
        std::vector<Item> found;
        const auto menu = editor->backgroundMenu();
        for (const auto& item : itemsOf (menu))
            if (item.text == "MPE" && item.subMenu != nullptr)
                found = itemsOf (*item.subMenu);
        std::map<juce::String, Item> byText;
        for (const auto& item : found)
            byText[item.text] = item;
        return byText;
    };

    auto items = mpeItems();
    const std::vector<juce::String> texts{"On",
                                          "Bend range: 12 st",
                                          "Bend range: 24 st",
                                          "Bend range: 48 st",
                                          "Bend range: 96 st",
                                          "Pressure: Off",
                                          "Pressure: 50%",
                                          "Pressure: 100%",
                                          "Timbre: Off",
                                          "Timbre: 1 oct",
                                          "Timbre: 2 oct"};
    ASSERT_EQ (items.size(), texts.size() + 1);
    ASSERT_EQ (items.count ("Off"), 1u);
    EXPECT_FALSE (items.at ("Off").enabled) << "the zones, for information";
    std::vector<juce::String> ticked;
    for (const auto& text : texts)
        if (items.at (text).ticked)
            ticked.push_back (text);
    EXPECT_EQ (ticked, (std::vector<juce::String>{"Bend range: 48 st", "Pressure: 100%", "Timbre: 2 oct"}));

    items.at ("On").action();
    mpeItems().at ("Bend range: 96 st").action();
    mpeItems().at ("Pressure: Off").action();
    mpeItems().at ("Timbre: 1 oct").action();
    auto settings = processor.getMpeSettings().load();
    EXPECT_EQ (settings.lowerMembers, 15);
    EXPECT_EQ (settings.upperMembers, 0);
    EXPECT_EQ (settings.memberBendRange, 96.0f);
    EXPECT_EQ (settings.pressureAmount, 0.0f);
    EXPECT_EQ (settings.timbreOctaves, 1.0f);
    EXPECT_TRUE (mpeItems().at ("On").ticked);
    EXPECT_EQ (mpeItems().count ("Lower zone, 15 channels"), 1u);
    EXPECT_TRUE (mpeItems().at ("Timbre: 1 oct").ticked);

    mpeItems().at ("On").action();
    settings = processor.getMpeSettings().load();
    EXPECT_FALSE (settings.enabled());
    EXPECT_EQ (settings.memberBendRange, 96.0f) << "turning it off keeps the other choices";

    // Zones a controller configured are named as they are.
    settings.lowerMembers = 8;
    settings.upperMembers = 6;
    processor.getMpeSettings().store (settings);
    EXPECT_EQ (mpeItems().count ("Lower zone 8, upper zone 6 channels"), 1u);
    settings.lowerMembers = 0;
    processor.getMpeSettings().store (settings);
    EXPECT_EQ (mpeItems().count ("Upper zone, 6 channels"), 1u);
}
