/*
 * Turns clicks on the preset strip into calls on the preset manager and shows the outcome as a
 * button caption or a dialog. Each action takes the same path: call the manager, call refresh so
 * the caption follows, then report a failure through showProblem. Nothing blocks: menus, dialogs
 * and the file chooser answer later through callbacks that hold safe pointers, as the bar may be
 * gone by then. Dialogs share one slot, so a new one replaces the last. A bank import runs as a
 * job that refresh polls, so refresh must be called repeatedly for its progress and result to
 * appear.
 */
#include "editor/PresetBar.h"

#include "plugin/PluginIdentity.h"
#include "presets/PresetManager.h"
#include "presets/SysexImport.h"
#include "presets/SysexImportJob.h"

namespace
{
// First entry of the save dialog's folder box, standing for the top level. It is recognised by its
// text, so typing exactly this also means no folder.
const juce::String noFolder ("(none)");

// A dialog lists this many lines of a report; the rest are counted.
constexpr int longestListing = 6;

// Joins report lines for a dialog, cut to a readable length: 9 lines become the first 6 and "...
// and 3 more.", while 6 or fewer are shown whole.
juce::String listing (const juce::StringArray& lines)
{
    juce::StringArray shown;
    for (int i = 0; i < juce::jmin (lines.size(), longestListing); ++i)
        shown.add (lines[i]);
    if (lines.size() > longestListing)
        shown.add ("... and " + juce::String (lines.size() - longestListing) + " more.");
    return shown.joinIntoString ("\n");
}

// Marks the name of a sound whose preset file was deleted: still playing, no longer saved.
const juce::String unsavedMark (" (unsaved)");

// Marks the name of a sound changed since its preset was loaded or saved; shown, never stored.
const juce::String modifiedMark (" *");
} // namespace

PresetBar::PresetBar (PresetManager& manager)
    : presetManager (manager)
{
    for (auto* button : {&nameButton, &prevButton, &nextButton, &saveButton, &deleteButton, &initButton})
        addAndMakeVisible (button);

    nameButton.setTooltip ("Choose a preset");
    prevButton.setTooltip ("Previous preset");
    nextButton.setTooltip ("Next preset");
    initButton.setTooltip ("Start from the initial sound");
    deleteButton.setTooltip ("Delete the current preset");
    saveButton.setTooltip ("Save the sound as a preset");
    // Puts the current name on the button and sets the delete button's dimming at once, rather
    // than at the first later refresh.
    refresh();

    nameButton.onClick = [this] { showPresetMenu(); };
    prevButton.onClick = [this] { step (false); };
    nextButton.onClick = [this] { step (true); };
    initButton.onClick = [this]
    {
        presetManager.resetToInit();
        refresh();
    };
    saveButton.onClick = [this] { openSaveDialog(); };
    deleteButton.onClick = [this] { openDeleteDialog(); };
}

// An open dialog or menu goes with the bar: it draws with the editor's look and feel, which is
// about to go too, and its answer would have nothing left to act on.
PresetBar::~PresetBar()
{
    importJob.reset(); // stops the import after the voice being written, and waits for that
    // The safe pointer is null if the dialog has already closed, and deleting null does nothing.
    delete openDialog.getComponent();

    // Dismissing closes every active menu in the process, so it is done only while this bar's own
    // menu is up.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
}

void PresetBar::step (bool forward)
{
    const bool loaded = forward ? presetManager.loadNextPreset() : presetManager.loadPreviousPreset();
    refresh();

    // With no presets there is nothing to step to, so that case stays silent; the dialog appears
    // only when presets exist and loading still failed.
    if (! loaded && ! presetManager.getPresetNames().isEmpty())
        showProblem ("Preset Not Loaded", "None of the presets could be loaded.");
}

void PresetBar::choosePreset (const juce::String& name)
{
    // The result is held back until after the refresh, so the caption already shows the manager's
    // current name when the problem is reported.
    const bool loaded = presetManager.loadPreset (name);
    refresh();

    if (! loaded)
        showProblem (
            "Preset Not Loaded",
            "\"" + name +
                "\" could not be loaded: the file is missing or is not a preset of this instrument.");
}

void PresetBar::savePresetAs (const juce::String& name)
{
    const auto saved = presetManager.savePreset (name);
    refresh();

    if (saved.failed())
        showProblem ("Preset Not Saved", "\"" + name + "\" was not saved: " + saved.getErrorMessage() + ".");
}

// Starts the import and opens its progress dialog, then returns at once. The rest happens in
// updateImport, which refresh calls, and ends in finishImport.
void PresetBar::importBank (const juce::File& file)
{
    // One at a time: the running one's dialog is in front until it ends.
    if (importJob != nullptr)
        return;

    importJob = std::make_unique<SysexImportJob> (file, presetManager.getPresetFolder(), juce::String(),
                                                  PluginIdentity::stateType, PluginIdentity::presetExtension);
    importJob->start();
    importProgress = 0.0;
    importMessage = "Importing \"" + file.getFileName() + "\"...";

    auto* dialog =
        new juce::AlertWindow ("Importing SysEx Bank", importMessage, juce::MessageBoxIconType::NoIcon);
    dialog->setLookAndFeel (&getLookAndFeel());
    // The description is what screen readers are given, so it is kept equal to the visible message
    // here and in updateImport.
    dialog->setDescription (importMessage);
    // The progress bar keeps a reference to importProgress and reads it by itself, so the member
    // must outlive the dialog and updateImport only has to assign to it.
    dialog->addProgressBarComponent (importProgress);
    dialog->addButton ("Stop", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // Remembered apart from openDialog, so that progress and completion touch this window only and
    // not another dialog that has taken the shared slot.
    importDialog = dialog;
    showDialog (dialog,
                [] (PresetBar& bar, juce::AlertWindow&, int)
                {
                    // Closed by the user before the end: the import stops after its current voice
                    // and reports what it wrote.
                    if (bar.importJob != nullptr)
                        bar.importJob->stop();
                });
}

// One poll of the running import: copies its progress to the dialog, or hands over to finishImport
// once the job is done. Without a job it returns at once, which is the usual case on a refresh.
void PresetBar::updateImport()
{
    if (importJob == nullptr)
        return;

    if (! importJob->isFinished())
    {
        importProgress = importJob->getFraction();
        // Until the total is known to be above 0, the opening "Importing" message stays, so "0 of
        // 0 voices" is never shown.
        if (const auto total = importJob->getVoicesTotal(); total > 0)
        {
            const auto message = "Importing \"" + importJob->getBankFile().getFileName() +
                                 "\": " + juce::String (importJob->getVoicesDone()) + " of " +
                                 juce::String (total) + " voices";
            // The window is touched only when the text has changed. It may also be gone while the
            // job still runs, because Stop closes the dialog at once but the job first completes
            // its current voice.
            if (message != importMessage && importDialog != nullptr)
            {
                importDialog->setMessage (message);
                importDialog->setDescription (message);
            }
            importMessage = message;
        }
        return;
    }

    finishImport();
}

void PresetBar::finishImport()
{
    // The result and the file are copied out, since the job that holds them is destroyed two lines
    // below.
    const auto result = importJob->getResult();
    const auto file = importJob->getBankFile();
    // Must come before the refresh further down: that refresh calls updateImport again, and a
    // finished job still in place would lead straight back into this method.
    importJob.reset();
    // Deleting the window skips its Stop callback, which does nothing once its window pointer is
    // null. After a Stop by the user the pointer is null already.
    if (importDialog != nullptr)
        delete importDialog.getComponent();

    // Failures go first so that they get the limited lines: 4 failures and 5 skipped entries list
    // all 4 failures, 2 skipped ones and "... and 3 more."
    juce::StringArray problems (result.failures);
    problems.addArray (result.skipped);

    // With no voice imported there is no preset to load, so the current sound is left alone and
    // only the reasons are shown.
    if (result.voices.empty())
    {
        showProblem ("SysEx Bank Not Imported", "Nothing was imported from \"" + file.getFileName() +
                                                    "\": " + result.summary() + "\n" + listing (problems));
        return;
    }

    const bool loaded = presetManager.loadPreset (result.firstPresetName);
    refresh();

    // Only the last two parts of the path are shown: the folder the presets went to and its
    // parent.
    auto message = result.summary() + " The presets are in \"" +
                   result.folder.getParentDirectory().getFileName() + "/" + result.folder.getFileName() +
                   "\".";
    if (! loaded)
        message << "\n\"" << result.firstPresetName << "\" could not be loaded.";
    if (! problems.isEmpty())
        message << "\n" << listing (problems);

    // Title and icon are decided separately: the title follows complete() alone, while the icon
    // also warns when anything is listed or the first preset did not load.
    showMessage (result.complete() ? "SysEx Bank Imported" : "SysEx Bank Imported in Part", message,
                 problems.isEmpty() && loaded ? juce::MessageBoxIconType::InfoIcon
                                              : juce::MessageBoxIconType::WarningIcon);
}

void PresetBar::chooseBankToImport()
{
    // Held in a member because the chooser must stay alive after this method returns, until the
    // user answers. Both spellings of the extension are given for systems where the pattern is
    // case-sensitive.
    fileChooser = std::make_unique<juce::FileChooser> ("Import SysEx Bank", juce::File(), "*.syx;*.SYX");

    juce::Component::SafePointer<PresetBar> bar (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode |
                                  juce::FileBrowserComponent::canSelectFiles,
                              [bar] (const juce::FileChooser& chooser)
                              {
                                  // The chooser goes with the bar, and the bar may be gone already.
                                  if (bar == nullptr)
                                      return;
                                  // A cancelled chooser yields an empty File, and then nothing is
                                  // imported.
                                  if (const auto chosen = chooser.getResult(); chosen != juce::File())
                                      bar->importBank (chosen);
                              });
}

void PresetBar::showProblem (const juce::String& title, const juce::String& message)
{
    showMessage (title, message, juce::MessageBoxIconType::WarningIcon);
}

// Shown once the message that led here has been handled, so a dialog that is just closing has
// gone before its successor opens.
void PresetBar::showMessage (const juce::String& title, const juce::String& message,
                             juce::MessageBoxIconType icon)
{
    juce::Component::SafePointer<PresetBar> bar (this);
    juce::MessageManager::callAsync (
        [bar, title, message, icon]
        {
            // The bar can be destroyed between posting this message and its delivery.
            if (bar == nullptr)
                return;

            auto* dialog = new juce::AlertWindow (title, message, icon, bar->dialogAnchor());
            dialog->setLookAndFeel (&bar->getLookAndFeel());
            dialog->setDescription (message);
            dialog->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey),
                               juce::KeyPress (juce::KeyPress::escapeKey));
            bar->showDialog (dialog, [] (PresetBar&, juce::AlertWindow&, int) {});
        });
}

juce::String PresetBar::withoutUnsavedMark (const juce::String& name)
{
    // Strips one mark, and only at the end: "Pad (unsaved)" gives "Pad", and "Pad" comes back
    // unchanged.
    return name.endsWith (unsavedMark) ? name.dropLastCharacters (unsavedMark.length()) : name;
}

juce::String PresetBar::shownName (const juce::String& name, bool modified)
{
    // The marks can add up: a sound whose file was deleted and which was then changed reads "Pad
    // (unsaved) *".
    return modified ? name + modifiedMark : name;
}

void PresetBar::refresh()
{
    updateImport();

    const auto name = shownName (presetManager.getCurrentPresetName(), presetManager.isSoundModified());
    // The caption doubles as the record of what was last shown, so an unchanged name costs no
    // repaint and no look at the preset list. The delete button's dimming is therefore worked out
    // only when the shown name changes.
    if (nameButton.getButtonText() != name)
    {
        nameButton.setButtonText (name);
        // Dimmed (not disabled) where it has nothing to delete: Init, or a sound whose file is gone.
        const auto current = presetManager.getCurrentPresetName();
        // Dimming does not block the click; openDeleteDialog makes the same test again and
        // returns.
        deleteButton.setAlpha (current != "Init" && presetManager.getPresetNames().contains (current) ? 1.0f
                                                                                                      : 0.4f);
    }
}

// Shares the width out in order of priority: the two arrows, save, delete, init, and what is left
// for the name. At a width of 400 the arrows take 26 each, the right-hand buttons 52, 42 and 46,
// and the name gets 200 from x = 56.
void PresetBar::resized()
{
    const int w = getWidth(), h = getHeight();
    const int a = juce::jmin (w, 26);
    const int b = juce::jmin (w - a, 26);
    int r = w - a - b;
    const int s = juce::jmin (r, 52);
    const int d = juce::jmin (r - s, 42);
    r -= s + d;
    const int i = juce::jmin (r, 46);
    // The 8 is a gap of 4 on each side of the name button. In a narrow bar this makes r negative,
    // hence the limit to 0 when the bounds are set.
    r -= i + 8;

    prevButton.setBounds (0, 0, a, h);
    nextButton.setBounds (a, 0, b, h);
    saveButton.setBounds (w - s, 0, s, h);
    deleteButton.setBounds (w - s - d, 0, d, h);
    initButton.setBounds (w - s - d - i, 0, i, h);
    nameButton.setBounds (a + b + 4, 0, juce::jmax (r, 0), h);
}

// Builds the menu in one pass over the names, gathering neighbours with the same folder into a
// submenu. "Bass/A", "Bass/B", "Lead" gives a submenu "Bass" with A and B, then the item "Lead".
// Names of one folder must stand together in the list, or that folder gets several submenus.
juce::PopupMenu PresetBar::buildPresetMenu (const juce::StringArray& names, const juce::String& current,
                                            std::function<void (const juce::String&)> onChoose,
                                            std::function<void()> onImport)
{
    juce::PopupMenu menu;

    const auto addImportItem = [&menu, &onImport]
    {
        // A caller that passes no import function gets a menu without the import item.
        if (! onImport)
            return;
        menu.addSeparator();
        menu.addItem (juce::PopupMenu::Item (importItemText()).setEnabled (true).setAction (onImport));
    };

    if (names.isEmpty())
    {
        menu.addItem (juce::PopupMenu::Item ("(no saved presets yet)").setEnabled (false));
        addImportItem();
        return menu;
    }

    juce::PopupMenu submenu;
    juce::String submenuTitle;
    bool submenuOpen = false;

    const auto closeSubmenu = [&]
    {
        // Does nothing to the menu when no submenu is open, so it can be called before any
        // top-level item and at the end.
        if (submenuOpen)
            menu.addSubMenu (submenuTitle, submenu, true);
        submenu = {};
        submenuOpen = false;
    };

    for (const auto& name : names)
    {
        // Splits at the last slash, so "A/B/C" becomes the item "C" in a single submenu titled
        // "A/B", not in nested ones.
        const int slash = name.lastIndexOfChar ('/');
        const auto folder = slash >= 0 ? name.substring (0, slash) : juce::String();
        const auto leaf = slash >= 0 ? name.substring (slash + 1) : name;

        // The item shows only the leaf, but the tick and the action use the full name, which keeps
        // equal leaves in different folders apart.
        auto item = juce::PopupMenu::Item (leaf)
                        .setTicked (name == current)
                        .setEnabled (true)
                        .setAction ([onChoose, name] { onChoose (name); });

        if (folder.isNotEmpty())
        {
            if (! submenuOpen || folder != submenuTitle)
            {
                closeSubmenu();
                submenuTitle = folder;
                submenuOpen = true;
            }
            submenu.addItem (std::move (item));
        }
        else
        {
            // An open folder is added first, so the menu keeps the order of the names.
            closeSubmenu();
            menu.addItem (std::move (item));
        }
    }

    // The last folder has no following name to close it, and would be lost without this call.
    closeSubmenu();
    addImportItem();
    return menu;
}

juce::PopupMenu PresetBar::createMenu()
{
    juce::Component::SafePointer<PresetBar> bar (this);
    return buildPresetMenu (
        presetManager.getPresetNames(), presetManager.getCurrentPresetName(),
        [bar] (const juce::String& name)
        {
            if (bar != nullptr)
                bar->choosePreset (name);
        },
        [bar]
        {
            if (bar != nullptr)
                bar->chooseBankToImport();
        });
}

void PresetBar::showPresetMenu()
{
    juce::Component::SafePointer<PresetBar> bar (this);
    auto menu = createMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    // Cleared by the callback below however the menu closes, with or without a choice; the
    // destructor relies on it.
    menuOpen = true;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&nameButton),
                        [bar] (int)
                        {
                            if (bar != nullptr)
                                bar->menuOpen = false;
                        });
}

// In the editor the bar sits on the zoomed canvas: dialogs open centred over it, at its scale.
juce::Component* PresetBar::dialogAnchor()
{
    if (auto* parent = getParentComponent())
        return parent;
    return this;
}

// Takes over the dialog and shows it without blocking. The window is deleted when dismissed, but
// only after onResult has run, so onResult may still read its fields.
void PresetBar::showDialog (juce::AlertWindow* dialog,
                            std::function<void (PresetBar&, juce::AlertWindow&, int)> onResult)
{
    // A dialog still open is dropped unanswered: its window pointer becomes null, so its own
    // onResult is not called.
    delete openDialog.getComponent();
    openDialog = dialog;

    juce::Component::SafePointer<PresetBar> bar (this);
    juce::Component::SafePointer<juce::AlertWindow> window (dialog);
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [bar, window, onResult] (int result)
                                 {
                                     // The bar may be gone by the time the dialog is answered.
                                     if (bar != nullptr && window != nullptr)
                                         onResult (*bar, *window, result);
                                 }),
                             true);
}

void PresetBar::openSaveDialog()
{
    // Without the mark, saving a sound whose file was deleted offers its old name again.
    // "Bass/Deep" fills in folder "Bass" and name "Deep"; "Init" leaves the name empty.
    const auto current = withoutUnsavedMark (presetManager.getCurrentPresetName());
    const int slash = current.lastIndexOfChar ('/');
    const auto folder = slash >= 0 ? current.substring (0, slash) : juce::String();
    const auto leaf =
        slash >= 0 ? current.substring (slash + 1) : (current == "Init" ? juce::String() : current);

    auto folders = presetManager.getFolderNames();
    folders.insert (0, noFolder);

    auto* dialog = new juce::AlertWindow ("Save Preset", "Choose a folder (or type a new one) and a name:",
                                          juce::MessageBoxIconType::NoIcon, dialogAnchor());
    dialog->setLookAndFeel (&getLookAndFeel());
    dialog->addComboBox ("folder", folders, "Folder");
    auto* folderBox = dialog->getComboBoxComponent ("folder");
    // Editable, so a folder that does not exist yet can be typed; the answer is read back as text
    // for that reason.
    folderBox->setEditableText (true);
    folderBox->setText (folder.isEmpty() ? noFolder : folder, juce::dontSendNotification);
    dialog->addTextEditor ("name", leaf, "Name");
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    showDialog (dialog,
                [] (PresetBar& bar, juce::AlertWindow& window, int result)
                {
                    if (result != 1)
                        return;

                    const auto name = window.getTextEditorContents ("name").trim();
                    // A name of nothing but spaces counts as empty: the dialog closes and nothing
                    // is saved.
                    if (name.isEmpty())
                        return;

                    auto folderName = window.getComboBoxComponent ("folder")->getText().trim();
                    if (folderName == noFolder)
                        folderName = {};

                    bar.savePresetAs (folderName.isEmpty() ? name : folderName + "/" + name);
                });
}

void PresetBar::openDeleteDialog()
{
    // Only a preset that exists as a file: not Init, not a sound whose preset was deleted.
    const auto current = presetManager.getCurrentPresetName();
    if (current == "Init" || ! presetManager.getPresetNames().contains (current))
        return;

    auto* dialog = new juce::AlertWindow ("Delete Preset", deleteQuestion (current),
                                          juce::MessageBoxIconType::WarningIcon, dialogAnchor());
    dialog->setLookAndFeel (&getLookAndFeel());
    dialog->addButton ("Delete", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The preset named in the question is the one deleted, even if another was loaded meanwhile.
    showDialog (dialog,
                [current] (PresetBar& bar, juce::AlertWindow&, int result)
                {
                    if (result != 1)
                        return;

                    // The sound plays on unchanged: it keeps its name, marked as no longer saved.
                    const auto deleted = bar.presetManager.deletePreset (current);
                    // The mark is added only after a successful deletion; on failure the name
                    // stays as it was.
                    if (deleted.wasOk())
                        bar.presetManager.setCurrentPresetName (current + unsavedMark);
                    // The added mark changes the caption, which makes this refresh check the
                    // delete button's dimming again.
                    bar.refresh();

                    if (deleted.failed())
                        bar.showProblem ("Preset Not Deleted", "\"" + current + "\" could not be deleted: " +
                                                                   deleted.getErrorMessage() + ".");
                });
}
