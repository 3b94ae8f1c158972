// The preset strip: layout, the menu, stepping, Init, the save and delete dialogs, and importing
// a SysEx bank.

#include "presets/SysexMapping.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/presets/PresetTestSupport.h"
#include "tests/presets/SysexTestWriter.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
struct MenuEntry
{
    MenuEntry (juce::String t, bool isTicked = false, bool isEnabled = true,
               std::vector<MenuEntry> children = {})
        : text (std::move (t))
        , ticked (isTicked)
        , enabled (isEnabled)
        , submenu (std::move (children))
    {
    }

    juce::String text;
    bool ticked = false, enabled = true;
    std::vector<MenuEntry> submenu;

    bool operator== (const MenuEntry& o) const
    {
        return text == o.text && ticked == o.ticked && enabled == o.enabled && submenu == o.submenu;
    }
};

std::ostream& operator<< (std::ostream& os, const MenuEntry& e)
{
    os << e.text << (e.ticked ? " [x]" : "") << (e.enabled ? "" : " (disabled)");
    if (! e.submenu.empty())
    {
        os << " {";
        for (const auto& child : e.submenu)
            os << " " << child << ";";
        os << " }";
    }
    return os;
}

std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        MenuEntry entry (item.text, item.isTicked, item.isEnabled);
        if (item.subMenu != nullptr)
            entry.submenu = entriesOf (*item.subMenu);
        entries.push_back (entry);
    }
    return entries;
}

TEST (PresetMenu, OneSubmenuPerRunOfNamesInTheSameFolder)
{
    juce::StringArray chosen;
    const auto menu = PresetBar::buildPresetMenu (
        {"Factory/Bass/Solid Bass", "Factory/Keys/Bright EP", "Factory/Keys/Tine Piano", "My Pad"},
        "Factory/Keys/Tine Piano", [&chosen] (const juce::String& name) { chosen.add (name); });

    const std::vector<MenuEntry> expected{
        {"Factory/Bass", false, true, {{"Solid Bass"}}},
        {"Factory/Keys", false, true, {{"Bright EP"}, {"Tine Piano", true}}},
        {"My Pad"},
    };
    EXPECT_EQ (entriesOf (menu), expected);

    // Choosing an item hands over the full name.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == "Tine Piano" && it.getItem().action)
            it.getItem().action();
    EXPECT_EQ (chosen, juce::StringArray ("Factory/Keys/Tine Piano"));
}

TEST (PresetMenu, RootNamesBetweenFoldersAndAnEmptyList)
{
    const auto menu =
        PresetBar::buildPresetMenu ({"A/One", "Lone", "A/Two", "B/Three"}, "Lone", [] (auto&) {});
    const std::vector<MenuEntry> expected{
        {"A", false, true, {{"One"}}},
        {"Lone", true},
        {"A", false, true, {{"Two"}}},
        {"B", false, true, {{"Three"}}},
    };
    EXPECT_EQ (entriesOf (menu), expected);

    const std::vector<MenuEntry> none{{"(no saved presets yet)", false, false}};
    EXPECT_EQ (entriesOf (PresetBar::buildPresetMenu ({}, "Init", [] (auto&) {})), none);
}

TEST (PresetMenu, EndsWithTheImportItemWhenItHasSomewhereToGo)
{
    int imports = 0;
    const auto onImport = [&imports] { ++imports; };
    const auto importItem = PresetBar::importItemText();
    EXPECT_EQ (importItem, juce::String::fromUTF8 ("Import SysEx bank\xe2\x80\xa6"));

    const auto menu = PresetBar::buildPresetMenu (
        {"A/One", "Lone"}, "Lone", [] (auto&) {}, onImport);
    const std::vector<MenuEntry> expected{{"A", false, true, {{"One"}}}, {"Lone", true}, {""}, {importItem}};
    EXPECT_EQ (entriesOf (menu), expected);

    const std::vector<MenuEntry> onlyImport{{"(no saved presets yet)", false, false}, {""}, {importItem}};
    const auto empty = PresetBar::buildPresetMenu (
        {}, "Init", [] (auto&) {}, onImport);
    EXPECT_EQ (entriesOf (empty), onlyImport);

    for (const auto* m : {&menu, &empty})
        for (juce::PopupMenu::MenuItemIterator it (*m, true); it.next();)
            if (it.getItem().text == importItem && it.getItem().action)
                it.getItem().action();
    EXPECT_EQ (imports, 2);
}

class PresetStrip : public ::testing::Test
{
protected:
    PresetStrip()
    {
        EditorTest::installQuietXErrorHandler();
        bar = std::make_unique<PresetBar> (manager());
        bar->setLookAndFeel (&lookAndFeel);
        bar->setBounds (0, 0, 360, 26);
    }

    ~PresetStrip() override
    {
        bar.reset();
        EditorTest::runPendingMessages();
    }

    PresetManager& manager() { return processor.getPresetManager(); }

    void click (juce::Button& button)
    {
        button.triggerClick();
        EditorTest::runPendingMessages();
    }

    // Lets a running import end as the editor's timer would, then shows what it said.
    void finishImport()
    {
        for (int i = 0; i < 3000 && bar->isImporting(); ++i)
        {
            bar->refresh();
            EditorTest::runMessagesFor (10);
        }
        ASSERT_FALSE (bar->isImporting()) << "the import ended";
        EditorTest::runPendingMessages();
    }

    // Answers the open dialog as the user would, then lets its handler run.
    void answer (int result)
    {
        ASSERT_NE (bar->getOpenDialog(), nullptr);
        bar->getOpenDialog()->exitModalState (result);
        EditorTest::runPendingMessages();
    }

    PresetTestSupport::ScopedTestHome home;
    OrvaneFMProcessor processor;
    NeonLookAndFeel lookAndFeel;
    std::unique_ptr<PresetBar> bar;
};

TEST_F (PresetStrip, ButtonsSitWhereTheLayoutRulePutsThem)
{
    EXPECT_EQ (bar->getPrevButton().getBounds(), juce::Rectangle<int> (0, 0, 26, 26));
    EXPECT_EQ (bar->getNextButton().getBounds(), juce::Rectangle<int> (26, 0, 26, 26));
    EXPECT_EQ (bar->getNameButton().getBounds(), juce::Rectangle<int> (56, 0, 160, 26));
    EXPECT_EQ (bar->getInitButton().getBounds(), juce::Rectangle<int> (220, 0, 46, 26));
    EXPECT_EQ (bar->getDeleteButton().getBounds(), juce::Rectangle<int> (266, 0, 42, 26));
    EXPECT_EQ (bar->getSaveButton().getBounds(), juce::Rectangle<int> (308, 0, 52, 26));
    EXPECT_EQ (bar->getNameButton().getTooltip(), "Choose a preset");

    bar->setBounds (0, 0, 60, 20); // too narrow: the name button shrinks to nothing
    EXPECT_EQ (bar->getNameButton().getWidth(), 0);
    EXPECT_EQ (bar->getSaveButton().getBounds(), juce::Rectangle<int> (52, 0, 8, 20));
}

TEST_F (PresetStrip, NextAndPreviousWrapAndInitResets)
{
    const auto names = manager().getPresetNames();
    ASSERT_GE (names.size(), 2) << "the factory bank is installed";

    click (bar->getNextButton());
    EXPECT_EQ (bar->getNameButton().getButtonText(), names[0]) << "from Init to the first";
    click (bar->getPrevButton());
    EXPECT_EQ (bar->getNameButton().getButtonText(), names[names.size() - 1]) << "from the first to the last";
    click (bar->getNextButton());
    EXPECT_EQ (bar->getNameButton().getButtonText(), names[0]) << "from the last to the first";

    processor.parameters.getParameter ("output")->setValueNotifyingHost (1.0f);
    click (bar->getInitButton());
    EXPECT_EQ (bar->getNameButton().getButtonText(), "Init");
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("output")->load(), 0.0f);
}

TEST_F (PresetStrip, SaveDialogStartsFromTheCurrentNameAndCreatesNewFolders)
{
    manager().setCurrentPresetName ("Factory/Keys/Tine Piano");
    click (bar->getSaveButton());
    auto* dialog = bar->getOpenDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save Preset");
    EXPECT_EQ (dialog->getComboBoxComponent ("folder")->getText(), "Factory/Keys");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Tine Piano");
    EXPECT_EQ (dialog->getComboBoxComponent ("folder")->getItemText (0), "(none)");

    dialog->getComboBoxComponent ("folder")->setText ("My Sounds/Pads", juce::dontSendNotification);
    dialog->getTextEditor ("name")->setText ("  Glass ");
    answer (1);

    EXPECT_TRUE (manager().getPresetNames().contains ("My Sounds/Pads/Glass"));
    EXPECT_EQ (bar->getNameButton().getButtonText(), "My Sounds/Pads/Glass");
    EXPECT_TRUE (manager().getPresetFolder().getChildFile ("My Sounds").getChildFile ("Pads").isDirectory());
}

TEST_F (PresetStrip, NoneSavesIntoTheRootAndABlankNameSavesNothing)
{
    click (bar->getSaveButton());
    auto* dialog = bar->getOpenDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getComboBoxComponent ("folder")->getText(), "(none)") << "Init has no folder";
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "") << "and no leaf";
    dialog->getTextEditor ("name")->setText ("My Pad");
    answer (1);
    EXPECT_TRUE (manager().getPresetNames().contains ("My Pad"));

    const auto before = manager().getPresetNames();
    click (bar->getSaveButton());
    bar->getOpenDialog()->getTextEditor ("name")->setText ("   ");
    answer (1);
    EXPECT_EQ (manager().getPresetNames(), before);

    click (bar->getSaveButton());
    bar->getOpenDialog()->getTextEditor ("name")->setText ("Cancelled");
    answer (0);
    EXPECT_EQ (manager().getPresetNames(), before);
}

TEST_F (PresetStrip, DeleteAsksFirstThenTheSoundKeepsItsNameMarkedUnsaved)
{
    manager().savePreset ("Pads/My Pad");
    bar->refresh();
    ASSERT_EQ (bar->getNameButton().getButtonText(), "Pads/My Pad");
    TestHelpers::setParameter (processor.parameters, "filterCutoff", 1234.0f);

    click (bar->getDeleteButton());
    auto* dialog = bar->getOpenDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Delete Preset");
    EXPECT_EQ (PresetBar::deleteQuestion ("My Pad"), "Permanently delete \"My Pad\"? This can't be undone.");

    answer (0);
    EXPECT_TRUE (manager().getPresetNames().contains ("Pads/My Pad")) << "cancel keeps it";

    click (bar->getDeleteButton());
    answer (1);
    EXPECT_FALSE (manager().getPresetNames().contains ("Pads/My Pad"));
    EXPECT_EQ (bar->getNameButton().getButtonText(), "Pads/My Pad (unsaved) *")
        << "changed since it was saved";
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("filterCutoff")->load(), 1234.0f, 1.0f)
        << "the sound is not changed";

    // The host's state carries the same name, and a new instance shows it the same way.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    OrvaneFMProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.getPresetManager().getCurrentPresetName(), "Pads/My Pad (unsaved)");

    click (bar->getDeleteButton());
    EXPECT_EQ (bar->getOpenDialog(), nullptr) << "nothing to delete: no file holds this sound";

    // Saving it again offers the old place and name, without the mark.
    click (bar->getSaveButton());
    ASSERT_NE (bar->getOpenDialog(), nullptr);
    EXPECT_EQ (bar->getOpenDialog()->getComboBoxComponent ("folder")->getText(), "Pads");
    EXPECT_EQ (bar->getOpenDialog()->getTextEditorContents ("name"), "My Pad");
    answer (1);
    EXPECT_TRUE (manager().getPresetNames().contains ("Pads/My Pad"));
    EXPECT_EQ (bar->getNameButton().getButtonText(), "Pads/My Pad");

    click (bar->getInitButton());
    click (bar->getDeleteButton());
    EXPECT_EQ (bar->getOpenDialog(), nullptr) << "nothing to delete on Init";
}

TEST_F (PresetStrip, EveryButtonExplainsItself)
{
    for (auto* button : {&bar->getNameButton(), &bar->getPrevButton(), &bar->getNextButton(),
                         &bar->getInitButton(), &bar->getDeleteButton(), &bar->getSaveButton()})
        EXPECT_TRUE (button->getTooltip().isNotEmpty()) << button->getButtonText();
}

TEST_F (PresetStrip, AFailedSaveOrLoadSaysWhatFailedAndKeepsTheShownName)
{
    ASSERT_TRUE (manager().savePreset ("My Pad").wasOk());
    bar->refresh();

    const auto expectProblem = [this] (const char* title, const char* detail)
    {
        auto* dialog = bar->getOpenDialog();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), title);
        EXPECT_TRUE (dialog->getDescription().contains (detail)) << dialog->getDescription();
        EXPECT_EQ (&dialog->getLookAndFeel(), &lookAndFeel) << "drawn in the editor's style";
        EXPECT_EQ (bar->getNameButton().getButtonText(), "My Pad");
        EXPECT_EQ (manager().getCurrentPresetName(), "My Pad");
        answer (0);
        EXPECT_EQ (bar->getOpenDialog(), nullptr);
    };

    click (bar->getSaveButton());
    bar->getOpenDialog()->getTextEditor ("name")->setText (juce::String::repeatedString ("x", 300));
    answer (1);
    expectProblem ("Preset Not Saved", "too long");

    bar->choosePreset ("Gone");
    EditorTest::runPendingMessages();
    expectProblem ("Preset Not Loaded", "\"Gone\" could not be loaded");

    // A delete the preset manager refuses says why.
    const auto preset = manager().getPresetFolder().getChildFile ("My Pad.ovfmpreset");
    const auto outside = TestHelpers::testHome().getChildFile ("outside.ovfmpreset");
    ASSERT_TRUE (preset.moveFileTo (outside));
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), preset.getFullPathName().toRawUTF8()), 0);
    click (bar->getDeleteButton());
    answer (1);
    expectProblem (
        "Preset Not Deleted",
        "\"My Pad\" could not be deleted: the preset leads out of the preset folder through a link.");
    EXPECT_TRUE (outside.existsAsFile());
    ASSERT_TRUE (preset.deleteFile());

    manager().getPresetFolder().getChildFile ("Factory").deleteRecursively();
    ASSERT_TRUE (
        manager().getPresetFolder().getChildFile ("My Pad.ovfmpreset").replaceWithText ("<OrvaneFM"));
    click (bar->getNextButton());
    expectProblem ("Preset Not Loaded", "None of the presets");
}

TEST_F (PresetStrip, ImportingABankLoadsItsFirstVoiceAndSaysHowManyCame)
{
    using namespace SysexTestWriter;
    ASSERT_TRUE (manager().savePreset ("My Pad").wasOk());
    bar->refresh();

    const auto bank =
        writeFile (home.getFolder(), "my bank.syx", join ({bankMessage (playableBank()), Bytes{'x', 'y'}}));
    bar->importBank (bank);
    // It runs on its own thread, with a dialog that shows how far it got.
    EXPECT_TRUE (bar->isImporting());
    ASSERT_NE (bar->getOpenDialog(), nullptr);
    EXPECT_EQ (bar->getOpenDialog()->getName(), "Importing SysEx Bank");
    finishImport();

    EXPECT_EQ (bar->getNameButton().getButtonText(), "Imported/my bank/01 E.PIANO 1");
    EXPECT_EQ (manager().getCurrentPresetName(), "Imported/my bank/01 E.PIANO 1");
    EXPECT_EQ (processor.parameters.getRawParameterValue ("algorithm")->load(),
               SysexMapping::mapVoice (playableBank()[0]).values.get (ParamId::algorithm));
    EXPECT_TRUE (manager().getPresetNames().contains ("Imported/my bank/03 BASS"));

    auto* dialog = bar->getOpenDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "SysEx Bank Imported");
    EXPECT_TRUE (dialog->getDescription().contains ("32 voices imported, 1 message skipped."))
        << dialog->getDescription();
    EXPECT_TRUE (dialog->getDescription().contains ("Imported/my bank")) << dialog->getDescription();
    EXPECT_TRUE (dialog->getDescription().contains ("2 bytes outside any SysEx message"))
        << dialog->getDescription();
    EXPECT_EQ (&dialog->getLookAndFeel(), &lookAndFeel);
    answer (0);

    // Nothing importable: the user is told why, the sound and the name stay.
    const auto garbage = writeFile (home.getFolder(), "garbage.syx", Bytes (64, 0x33));
    processor.parameters.getParameter ("output")->setValueNotifyingHost (1.0f);
    bar->importBank (garbage);
    finishImport();
    dialog = bar->getOpenDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "SysEx Bank Not Imported");
    EXPECT_TRUE (dialog->getDescription().contains ("Nothing was imported from \"garbage.syx\""))
        << dialog->getDescription();
    EXPECT_TRUE (dialog->getDescription().contains (
        "No voices imported: the file is text, not SysEx (64 bytes without a SysEx message)."))
        << dialog->getDescription();
    EXPECT_FALSE (dialog->getDescription().contains ("skipped")) << dialog->getDescription();
    EXPECT_EQ (manager().getCurrentPresetName(), "Imported/my bank/01 E.PIANO 1");
    EXPECT_EQ (bar->getNameButton().getButtonText(), "Imported/my bank/01 E.PIANO 1 *")
        << "the output was changed";
    EXPECT_EQ (processor.parameters.getRawParameterValue ("output")->load(), 6.0f);
    EXPECT_FALSE (manager().getPresetFolder().getChildFile ("Imported/garbage").exists());
    answer (0);
}

TEST_F (PresetStrip, ALongImportShowsItsProgressAndCanBeStopped)
{
    using namespace SysexTestWriter;
    // 40 banks: long enough to be seen running.
    Bytes bytes;
    for (int i = 0; i < 40; ++i)
    {
        const auto bank = bankMessage (playableBank());
        bytes.insert (bytes.end(), bank.begin(), bank.end());
    }
    const auto file = writeFile (home.getFolder(), "many.syx", bytes);
    bar->importBank (file);

    // The message thread stays free; the dialog counts the voices as they are written.
    juce::String counted;
    for (int i = 0; i < 3000 && bar->isImporting() && counted.isEmpty(); ++i)
    {
        bar->refresh();
        EditorTest::runMessagesFor (5);
        if (auto* dialog = bar->getOpenDialog();
            dialog != nullptr && dialog->getName() == "Importing SysEx Bank")
            if (dialog->getDescription().contains (" of 1280 voices") &&
                ! dialog->getDescription().contains (": 0 of"))
                counted = dialog->getDescription();
    }
    EXPECT_TRUE (counted.startsWith ("Importing \"many.syx\": ")) << "progress shown: " << counted;
    ASSERT_TRUE (bar->isImporting()) << "still running";

    // Another import waits for this one: nothing changes.
    auto* dialog = bar->getOpenDialog();
    bar->importBank (file);
    EditorTest::runPendingMessages();
    EXPECT_EQ (bar->getOpenDialog(), dialog);

    // "Stop" ends it after the voice being written; the summary says what was left.
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Importing SysEx Bank");
    answer (0);
    finishImport();
    dialog = bar->getOpenDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "SysEx Bank Imported in Part");
    EXPECT_TRUE (dialog->getDescription().contains ("left when the import was stopped"))
        << dialog->getDescription();
    answer (0);
}

TEST_F (PresetStrip, TheImportItemOpensAFileChooserThatGoesWithTheBar)
{
    auto& desktop = juce::Desktop::getInstance();
    const int windowsBefore = desktop.getNumComponents();

    const auto menu = bar->createMenu();
    bool found = false;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == PresetBar::importItemText() && it.getItem().action)
        {
            found = true;
            it.getItem().action();
        }
    ASSERT_TRUE (found);
    EditorTest::runMessagesFor (100);
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore + 1) << "the chooser is open";

    bar.reset();
    EditorTest::runMessagesFor (100);
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore) << "and went with the bar";
}

TEST_F (PresetStrip, ClosingWhileADialogIsOpenLeavesNothingBehind)
{
    manager().savePreset ("Keep Me");
    bar->refresh();
    click (bar->getDeleteButton());
    juce::Component::SafePointer<juce::AlertWindow> dialog (bar->getOpenDialog());
    ASSERT_NE (dialog, nullptr);

    bar.reset();
    EditorTest::runPendingMessages();
    EXPECT_EQ (dialog, nullptr) << "the dialog went with the bar";
    EXPECT_TRUE (manager().getPresetNames().contains ("Keep Me"));
    EXPECT_EQ (manager().getCurrentPresetName(), "Keep Me");
}
TEST (PresetStripInEditor, ClosingTheEditorWithThePresetMenuOpenClosesTheMenu)
{
    const PresetTestSupport::ScopedTestHome home;
    EditorTest::installQuietXErrorHandler();
    OrvaneFMProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->addToDesktop (0);
    editor->setVisible (true);
    EditorTest::focusWindowOf (*editor);

    auto& desktop = juce::Desktop::getInstance();
    const int windowsBefore = desktop.getNumComponents();

    auto& bar = EditorTestAccess (*dynamic_cast<OrvaneFMEditor*> (editor.get())).presetBar();
    bar.getNameButton().triggerClick();
    EditorTest::runMessagesFor (100);
    ASSERT_EQ (desktop.getNumComponents(), windowsBefore + 1) << "the menu is open";

    editor.reset();
    EditorTest::runMessagesFor (300);
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore - 1) << "editor and menu are gone";
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "the menu closed with the editor";
}

TEST (PresetStripInEditor, ClosingTheEditorWithADialogOpenIsHarmless)
{
    const PresetTestSupport::ScopedTestHome home;
    EditorTest::installQuietXErrorHandler();
    OrvaneFMProcessor processor;
    processor.getPresetManager().savePreset ("Keep Me");
    const auto before = processor.getPresetManager().getPresetNames();

    for (const bool saveDialog : {true, false})
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto& bar = EditorTestAccess (*dynamic_cast<OrvaneFMEditor*> (editor.get())).presetBar();
        (saveDialog ? bar.getSaveButton() : bar.getDeleteButton()).triggerClick();
        EditorTest::runPendingMessages();
        juce::Component::SafePointer<juce::AlertWindow> dialog (bar.getOpenDialog());
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (&dialog->getLookAndFeel(), &editor->getLookAndFeel()) << "drawn in the editor's style";

        editor.reset();
        EditorTest::runPendingMessages();
        EXPECT_EQ (dialog, nullptr);
        EXPECT_EQ (processor.getPresetManager().getPresetNames(), before);
        EXPECT_EQ (processor.getPresetManager().getCurrentPresetName(), "Keep Me");
    }
}
} // namespace
