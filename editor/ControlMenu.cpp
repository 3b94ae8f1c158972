/*
 * Builds the editor's pop-up menus as juce::PopupMenu values and leaves showing them to the
 * caller. No setting changes while a menu is built: a choosable item carries an action that runs
 * once it is picked, usually after the building function has returned, so callbacks and settings
 * are captured by value. forParameter nests zoomMenu and calls resetToDefault, while withUndoItems
 * wraps a finished menu. The parameter and the learn target are held by reference and by pointer,
 * so both must outlive the menu. Ticks, labels and enabled states are fixed at build time, so a
 * menu has to be built afresh for each opening.
 */
#include "editor/ControlMenu.h"

#include "editor/EditorZoom.h"

namespace ControlMenu
{
juce::PopupMenu zoomMenu (float currentZoom, std::function<void (float)> onZoom)
{
    juce::PopupMenu menu;
    // The tick tolerates a difference below 0.002, because a computed zoom need not equal its step
    // bit for bit: 1.2495 would still tick a step of 1.25. Each action keeps its own copy of
    // onZoom and of the step.
    for (const auto step : EditorZoom::steps)
        menu.addItem (juce::PopupMenu::Item (EditorZoom::text (step))
                          .setTicked (std::abs (step - currentZoom) < 0.002f)
                          .setAction ([onZoom, step] { onZoom (step); }));
    return menu;
}

// Takes the actions by value so that each function can be moved into its item.
juce::PopupMenu tuningMenu (const juce::String& description, bool standard, TuningActions actions)
{
    juce::PopupMenu menu;
    menu.addItem (juce::PopupMenu::Item (description).setEnabled (false));
    menu.addSeparator();
    // The ellipsis is three UTF-8 bytes, so the text goes through CharPointer_UTF8; juce::String
    // expects plain ASCII from a bare char pointer.
    menu.addItem (juce::PopupMenu::Item (juce::CharPointer_UTF8 ("Load scale (.scl)\xe2\x80\xa6"))
                      .setAction (std::move (actions.loadScale)));
    menu.addItem (juce::PopupMenu::Item (juce::CharPointer_UTF8 ("Load keyboard mapping (.kbm)\xe2\x80\xa6"))
                      .setAction (std::move (actions.loadMapping)));
    menu.addItem (
        juce::PopupMenu::Item ("Standard tuning").setTicked (standard).setAction (std::move (actions.reset)));
    return menu;
}

// Each choosable item holds a complete MpeSettings, copied from current with one choice altered,
// so onChange gets a whole set and need not know which item was picked.
juce::PopupMenu mpeMenu (const MpeSettings& current, std::function<void (const MpeSettings&)> onChange)
{
    juce::PopupMenu menu;
    // The helper captures by reference because it is used only inside this function. The action it
    // stores copies onChange and next, which would dangle once the menu is returned.
    const auto item = [&] (const juce::String& text, bool ticked, MpeSettings next)
    {
        menu.addItem (juce::PopupMenu::Item (text).setTicked (ticked).setAction ([onChange, next]
                                                                                 { onChange (next); }));
    };

    // The zones as the controller or the menu set them, for information.
    juce::String zones = "Off";
    // Two zones are tested first, since enabled() does not tell one from two. In the next branch
    // one count is zero, so the sum is the other's: 0 lower and 7 upper gives "Upper zone, 7
    // channels".
    if (current.lowerMembers > 0 && current.upperMembers > 0)
        zones = "Lower zone " + juce::String (current.lowerMembers) + ", upper zone " +
                juce::String (current.upperMembers) + " channels";
    else if (current.enabled())
        zones = juce::String (current.lowerMembers > 0 ? "Lower zone, " : "Upper zone, ") +
                juce::String (current.lowerMembers + current.upperMembers) + " channels";
    menu.addItem (juce::PopupMenu::Item (zones).setEnabled (false));

    auto toggled = current;
    // The upper count becomes zero either way: switching off must clear both zones, and switching
    // on by hand sets up the lower one alone.
    toggled.lowerMembers = current.enabled() ? 0 : MpeSettings::manualLowerMembers;
    toggled.upperMembers = 0;
    item ("On", current.enabled(), toggled);

    menu.addSeparator();
    // The ticks here and below need an exact match, so a bend range of 36 leaves all four items
    // unticked.
    for (const float range : {12.0f, 24.0f, 48.0f, 96.0f})
    {
        auto next = current;
        next.memberBendRange = range;
        item ("Bend range: " + juce::String ((int) range) + " st", current.memberBendRange == range, next);
    }

    menu.addSeparator();
    for (const float amount : {0.0f, 0.5f, 1.0f})
    {
        auto next = current;
        next.pressureAmount = amount;
        item ("Pressure: " +
                  (amount == 0.0f ? juce::String ("Off") : juce::String ((int) (amount * 100.0f)) + "%"),
              current.pressureAmount == amount, next);
    }

    menu.addSeparator();
    for (const float octaves : {0.0f, 1.0f, 2.0f})
    {
        auto next = current;
        next.timbreOctaves = octaves;
        item ("Timbre: " + (octaves == 0.0f ? juce::String ("Off") : juce::String ((int) octaves) + " oct"),
              current.timbreOctaves == octaves, next);
    }
    return menu;
}

// Items are appended at the end of a PopupMenu, so a new menu starts with the two undo items and
// the given menu's items are copied in after them. The given menu is left as it was.
juce::PopupMenu withUndoItems (const juce::PopupMenu& menu, const juce::String& undoName,
                               const juce::String& redoName, std::function<void()> undo,
                               std::function<void()> redo)
{
    const auto item = [] (const juce::String& verb, const juce::String& step, std::function<void()> action)
    {
        return juce::PopupMenu::Item (step.isEmpty() ? verb : verb + " " + step)
            .setEnabled (step.isNotEmpty())
            .setAction (std::move (action));
    };

    juce::PopupMenu result;
    result.addItem (item ("Undo", undoName, std::move (undo)));
    result.addItem (item ("Redo", redoName, std::move (redo)));
    result.addSeparator();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        result.addItem (it.getItem());
    return result;
}

void resetToDefault (juce::RangedAudioParameter& parameter)
{
    // The default value and the setter both use the normalised 0 to 1 range, so nothing is
    // converted. The gesture calls must stay paired around the change.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.getDefaultValue());
    parameter.endChangeGesture();
}

juce::PopupMenu forParameter (juce::RangedAudioParameter& parameter, ParamId id, MidiLearnTarget* learnTarget,
                              const juce::AudioProcessorEditorHostContext* hostContext, float currentZoom,
                              std::function<void (float)> onZoom)
{
    juce::PopupMenu menu;
    menu.addItem (
        juce::PopupMenu::Item ("Reset to default").setAction ([&parameter] { resetToDefault (parameter); }));

    menu.addSeparator();
    // Learn, or call off a learn under way; Forget names the controller it would let go.
    const int controller = learnTarget != nullptr ? learnTarget->learntController (id) : -1;
    const bool waiting = learnTarget != nullptr && learnTarget->isLearning (id);
    menu.addItem (juce::PopupMenu::Item (waiting ? "Cancel MIDI learn" : "Learn MIDI CC")
                      .setEnabled (learnTarget != nullptr)
                      .setAction (
                          [learnTarget, id, waiting]
                          {
                              // waiting is the state when the menu was built, so the action
                              // matches the label the user saw.
                              if (learnTarget != nullptr && waiting)
                                  learnTarget->cancelLearning (id);
                              else if (learnTarget != nullptr)
                                  learnTarget->learn (id);
                          }));
    // Controller 0 counts as learnt, hence the test for >= 0. Without a learn target the number is
    // -1, which disables the item.
    menu.addItem (juce::PopupMenu::Item (controller >= 0 ? "Forget MIDI CC " + juce::String (controller)
                                                         : "Forget MIDI CC")
                      .setEnabled (controller >= 0)
                      .setAction (
                          [learnTarget, id]
                          {
                              if (learnTarget != nullptr)
                                  learnTarget->forget (id);
                          }));

    menu.addSeparator();
    menu.addSubMenu ("Zoom", zoomMenu (currentZoom, std::move (onZoom)));

    // The host may give no context, no menu or an empty one; the separator is added only when
    // items follow it.
    if (hostContext != nullptr)
        if (const auto hostMenu = hostContext->getContextMenuForParameter (&parameter))
        {
            const auto items = hostMenu->getEquivalentPopupMenu();
            if (items.getNumItems() > 0)
            {
                menu.addSeparator();
                for (juce::PopupMenu::MenuItemIterator it (items); it.next();)
                    menu.addItem (it.getItem());
            }
        }

    return menu;
}
} // namespace ControlMenu
