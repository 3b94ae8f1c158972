#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PresetManager;
class SysexImportJob;

/** The header strip for browsing, stepping, saving and deleting presets. All file work is the
    preset manager's; the bar asks the user through dialogs that close with it. Message thread. */
class PresetBar : public juce::Component
{
public:
    explicit PresetBar (PresetManager& presetManager);
    ~PresetBar() override;

    /** Shows the preset manager's current name on the name button, marked while the sound
        differs from that preset, when the text changed; and the progress or the end of a
        running import. */
    void refresh();

    void resized() override;

    /** The preset menu: one submenu per run of consecutive names in the same folder (titled with
        the folder path), names without a folder at the top level, a tick on the current one.
        Choosing an item calls onChoose with the full name. With onImport, the menu ends with a
        separator and the import item, which calls it. */
    static juce::PopupMenu buildPresetMenu (const juce::StringArray& names, const juce::String& current,
                                            std::function<void (const juce::String&)> onChoose,
                                            std::function<void()> onImport = {});

    /** The menu the name button opens: the presets, then the import item, which opens a file
        chooser for a .syx file and imports the chosen one (importBank). */
    juce::PopupMenu createMenu();

    /** The menu item that imports a SysEx bank. */
    static juce::String importItemText() { return juce::String::fromUTF8 ("Import SysEx bank\xe2\x80\xa6"); }

    /** What choosing a file after the import item does: starts writing one preset per voice into
        "Imported/<file name>/" on a thread of its own, with a dialog that shows how far it got
        and can stop it. When it ends (refresh looks), the bar loads the first preset and tells
        the user how many voices were imported, how many could not be written and how many
        messages were skipped; when nothing could be imported the user is told why and the sound
        and the name stay as they were. One import at a time (asking for another while one runs
        does nothing); closing the editor stops it after the voice being written. */
    void importBank (const juce::File& file);

    /** True while an import started here runs or its end has not been taken up by refresh. */
    bool isImporting() const noexcept { return importJob != nullptr; }

    /** The delete confirmation's question about the named preset. */
    static juce::String deleteQuestion (const juce::String& name)
    {
        return "Permanently delete \"" + name + "\"? This can't be undone.";
    }

    /** The name of a deleted preset's sound without its " (unsaved)" mark; other names as they are. */
    static juce::String withoutUnsavedMark (const juce::String& name);

    /** The name as the name button shows it: with " *" when the sound differs from the preset. */
    static juce::String shownName (const juce::String& name, bool modified);

    /** What choosing the named menu item does: loads it, or tells the user that it could not be
        loaded, leaving the sound and the name as they were. */
    void choosePreset (const juce::String& name);

    /** Saves under the name; when nothing could be written the user is told why, and the name
        shown stays that of the sound before. */
    void savePresetAs (const juce::String& name);

    /** The save, delete, import or problem dialog while one is open, else null. */
    juce::AlertWindow* getOpenDialog() const noexcept { return openDialog.getComponent(); }

    juce::TextButton& getNameButton() noexcept { return nameButton; }
    juce::TextButton& getPrevButton() noexcept { return prevButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getInitButton() noexcept { return initButton; }
    juce::TextButton& getDeleteButton() noexcept { return deleteButton; }

private:
    void step (bool forward);
    void showProblem (const juce::String& title, const juce::String& message);
    void showMessage (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon);
    void chooseBankToImport();
    void updateImport();
    void finishImport();
    void showPresetMenu();
    juce::Component* dialogAnchor();
    void openSaveDialog();
    void openDeleteDialog();
    void showDialog (juce::AlertWindow* dialog,
                     std::function<void (PresetBar&, juce::AlertWindow&, int)> onResult);

    PresetManager& presetManager;
    juce::TextButton nameButton, prevButton{"<"}, nextButton{">"}, saveButton{"Save"}, initButton{"Init"},
        deleteButton{"Del"};
    juce::Component::SafePointer<juce::AlertWindow> openDialog;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<SysexImportJob> importJob;
    juce::Component::SafePointer<juce::AlertWindow> importDialog;
    double importProgress = 0.0; // read by the import dialog's progress bar
    juce::String importMessage;
    bool menuOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
