/*
 * Builds the plugin's editor from a table of control entries, keeps its display in step with the
 * processor and scales it to the window. The constructor turns each table entry into a widget on
 * the scene, tied to its parameter, and a timer then polls what those ties do not cover: atomics,
 * selected modes, tuning changes and MIDI learn state. The timer compares most of these with the
 * values last shown, which the scene holds, so that repaints stay small. Zoom follows from the
 * window's size: setZoom() asks for a size and resized() works out the scale. Menu, chooser and
 * deferred callbacks hold a SafePointer, because they may run after the editor has gone, and the
 * destructor closes what is still open.
 */
#include "editor/OrvaneFMEditor.h"

#include "editor/ControlMenu.h"
#include "engine/AlgorithmTable.h"
#include "plugin/OrvaneFMProcessor.h"

#include <cmath>

namespace
{
using P = ParamId;
using F = OperatorField;
using Kind = ControlEntry::Kind;

// The id must belong to a parameter held by the processor's tree; the assertion checks that in
// debug builds only. The tree keeps ownership of the returned parameter.
juce::RangedAudioParameter& parameterFor (OrvaneFMProcessor& p, ParamId id)
{
    auto* parameter = p.parameters.getParameter (ParameterSet::idOf (id));
    jassert (parameter != nullptr);
    return *parameter;
}

// Walks the whole subtree, but only as it stands at the time of the call. Children created later
// start with their own focus settings, so this has to run again after anything that rebuilds them,
// as timerCallback() does after recolouring a slider.
void disableKeyboardFocus (juce::Component& component)
{
    // Two flags are needed: the first refuses focus for the component itself, the second keeps a
    // click on it from passing focus on to a relative that would accept it.
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);

    for (auto* child : component.getChildren())
        disableKeyboardFocus (*child);
}

juce::StringArray segmentLabels (const ControlEntry& entry)
{
    // A copy of the choices, so the capitals below change the button texts and leave the
    // parameter's own names alone.
    auto labels = ParameterSet::describe (entry.parameter).choices;
    if (entry.capitalChoices)
        for (auto& label : labels)
            label = label.toUpperCase();
    return labels;
}

// Canvas units, like all bounds here. The button ends at x = 384 and the tuning label runs from
// 392 to 570, so widening either one means moving the other.
const juce::Rectangle<int> zoomButtonBounds{340, 60, 44, 16};
const juce::Rectangle<int> tuningLabelBounds{392, 60, 178, 16}; // up to the moon's halo

// Where a control that follows a MIDI controller shows its dot: in the empty top-right corner of a
// knob, just beyond the top-right corner of a control that fills its bounds.
juce::Rectangle<int> controllerMarkArea (const ControlEntry& entry)
{
    // Bars and wheels are built from the same widget as knobs but fill their bounds, so they take
    // the outside corner.
    const bool knob = entry.kind == Kind::knob || entry.kind == Kind::operatorKnob;
    const auto corner =
        entry.bounds.getTopRight() + (knob ? juce::Point<int> (-7, 6) : juce::Point<int> (2, -2));
    // With the top-right corner at (100, 50), a knob's dot is centred on (93, 56) and covers x 91
    // to 95; another control's dot is centred on (102, 48), outside the bounds.
    return juce::Rectangle<int> (5, 5).withCentre (corner);
}
} // namespace

// build() sets exactly one of the four pointers, according to the entry's kind. The segmented
// control is the fall-through, so calling this on a Control that has not been built yet would
// dereference null.
juce::Component& OrvaneFMEditor::Control::component() const
{
    if (knob != nullptr)
        return knob->slider;
    if (combo != nullptr)
        return combo->combo;
    if (toggle != nullptr)
        return toggle->button;
    return *segmented;
}

// Keeps the editor's settings in a file beside the preset folder; the other constructor takes the
// settings from its caller.
OrvaneFMEditor::OrvaneFMEditor (OrvaneFMProcessor& p)
    : OrvaneFMEditor (p, EditorSettings (EditorSettings::fileBeside (p.getPresetManager().getPresetFolder())))
{
}

// The order of the steps matters. Controls and raw value pointers must exist before the first
// timerCallback(), which looks controls up by id, and the children must be in place before
// keyboard focus is switched off for the tree.
OrvaneFMEditor::OrvaneFMEditor (OrvaneFMProcessor& p, EditorSettings editorSettings)
    : juce::AudioProcessorEditor (p)
    , fmProcessor (p)
    , settings (std::move (editorSettings))
    , algorithmView (p)
    , scope (p.displayTaps)
    , presetBar (p.getPresetManager())
    , tooltipWindow (&scene, 600)
{
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (scene);
    scene.onContextMenu = [this] { showZoomMenu(); };

    // -1 marks a parameter without a control; control() asserts that it never meets one.
    controlIndex.fill (-1);
    controls.reserve (controlTable().size());
    for (const auto& entry : controlTable())
        build (entry);

    algorithmView.setTooltip ("The current algorithm. Operator 4 can feed back into itself");
    algorithmView.setBounds (28, 182, 276, 230);
    meter.setBounds (1224, 842, 10, 98);
    scope.setBounds (884, 10, 360, 64);
    presetBar.setBounds (884, 82, 360, 26);
    for (auto* component :
         std::initializer_list<juce::Component*>{&algorithmView, &meter, &scope, &presetBar})
        scene.addAndMakeVisible (component);
    // The strip lies over the streaming floor, which is repainted on every tick: its buttons are
    // kept as an image instead of being drawn again each time.
    presetBar.setBufferedToImage (true);

    // Asked each time the tooltip is fetched, so the text names the tuning in use at that moment.
    zoomButton.tuningDescription = [this] { return fmProcessor.getTuningManager().getDescription(); };
    zoomButton.setBounds (zoomButtonBounds);
    zoomButton.onClick = [this] { showZoomMenu(); };
    zoomButton.onContextMenu = [this] { showZoomMenu(); };
    scene.addAndMakeVisible (zoomButton);

    tuningLabel.setComponentID ("tuning");
    tuningLabel.setBounds (tuningLabelBounds);
    tuningLabel.setFont (juce::Font (10.5f, juce::Font::bold));
    tuningLabel.setColour (juce::Label::textColourId, juce::Colour (NeonPalette::Cyan));
    tuningLabel.setJustificationType (juce::Justification::centredLeft);
    tuningLabel.setMinimumHorizontalScale (1.0f); // shortened with an ellipsis, never squeezed
    tuningLabel.onContextMenu = [this] { showZoomMenu(); };
    // Added hidden; updateTuningLabel() shows it once a tuning other than the standard one is
    // loaded.
    scene.addChildComponent (tuningLabel);
    // One off the current count, so that the first updateTuningLabel() sees a change and fills in
    // the label.
    tuningShown = fmProcessor.getTuningManager().getChangeCount() - 1;

    // The tree's atomics are looked up by string id once here, so rawValue() can read them on each
    // tick by index alone. An id the tree does not know gives null, which rawValue() handles.
    for (int i = 0; i < ParameterSet::numParameters; ++i)
        rawValues[(size_t) i] = p.parameters.getRawParameterValue (ParameterSet::idOf ((ParamId) i));

    // Placed after the last child is added, since it reaches only the components that exist by
    // now.
    disableKeyboardFocus (*this);
    // An opaque component promises to leave no pixel unpainted, which is why paint() fills the
    // edges the canvas does not reach.
    setOpaque (true);

    // Any size the host likes between the smallest and the largest zoom, in the canvas's proportions.
    setResizable (true, false);
    setResizeLimits (juce::roundToInt (editorWidth * EditorZoom::smallest),
                     juce::roundToInt (editorHeight * EditorZoom::smallest),
                     juce::roundToInt (editorWidth * EditorZoom::largest),
                     juce::roundToInt (editorHeight * EditorZoom::largest));
    // This guides resizing that goes through the constrainer. A host may still set a size out of
    // proportion, and resized() copes with that.
    getConstrainer()->setFixedAspectRatio ((double) editorWidth / (double) editorHeight);

    if (const auto saved = settings.loadZoom())
    {
        // Marks the zoom as the user's own, so that the later fitToDisplay() leaves it alone. It
        // is not written back, having just been read from the settings.
        zoomChosen = true;
        setZoom (*saved, false);
    }
    else
    {
        // Gives the window a valid size first; if no display is found, fitToDisplay() returns
        // early and 100 % stays.
        setZoom (1.0f, false);
        fitToDisplay();
    }

    // The first tick is run by hand, so that colours, dimming and readouts are right before the
    // first paint.
    timerCallback();
    // About 30 ticks a second. The learn pulse counts 30 ticks as one second, and the floor moves
    // one step per tick, so changing the interval changes the speed of both.
    startTimer (33);
}

OrvaneFMEditor::~OrvaneFMEditor()
{
    // A menu still open acts on this editor; it goes with it.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    // So do an open file chooser and a tuning alert.
    tuningChooser.reset();
    // Null if the alert was dismissed, since it deletes itself then; deleting null does nothing.
    delete tuningAlert.getComponent();

    // A control dragged while the window closes never ends its gesture: its step ends here.
    fmProcessor.getUndoHistory().endOpenGestures();

    // The look must be detached before it is destroyed along with the editor, or the component
    // would keep a dangling pointer to it.
    setLookAndFeel (nullptr);
}

// Creates the widget for one table entry and files it under its parameter, so that control() can
// find it by id.
void OrvaneFMEditor::build (const ControlEntry& entry)
{
    // Taken before the new element is added, so size() is the position it is about to get: 0 for
    // the first entry.
    controlIndex[(size_t) ParameterSet::indexOf (entry.parameter)] = (int) controls.size();
    auto& c = controls.emplace_back();
    // Points into the control table, not at a copy, so the table has to outlive the editor.
    // updateLearnMarks() reads bounds and parameter through it.
    c.entry = &entry;
    // A transparent accent in the table means the entry has no colour of its own. This value
    // colours the learn outline and the controller dot; for the operators' role knobs
    // timerCallback() replaces it when the algorithm changes.
    c.accent = entry.accent.isTransparent() ? juce::Colour (NeonPalette::Cyan) : entry.accent;

    switch (entry.kind)
    {
    case Kind::knob:
    case Kind::operatorKnob:
    case Kind::bar:
    case Kind::wheel:
        c.knob = std::make_unique<LabelledKnob>();
        setupKnob (*c.knob, entry);
        break;
    case Kind::combo:
        c.combo = std::make_unique<LabelledCombo>();
        setupCombo (*c.combo, entry);
        break;
    case Kind::toggle:
        c.toggle = std::make_unique<AttachedToggle>();
        setupToggle (*c.toggle, entry);
        break;
    case Kind::segmented:
        // The caption is a C string that may be empty but not null: its first character is read
        // here. The label is made separately because a segmented control gets no caption in its
        // own setup.
        if (*entry.caption != 0)
            addCaption (entry.caption, entry.captionArea());
        // Works on the parameter itself instead of through a tree attachment, so the parameter has
        // to exist, whereas the other kinds skip their attachment when it does not.
        c.segmented = std::make_unique<Segmented> (parameterFor (fmProcessor, entry.parameter),
                                                   segmentLabels (entry), entry.accent);
        c.segmented->setTooltip (entry.tooltip);
        c.segmented->setBounds (entry.bounds);
        scene.addAndMakeVisible (*c.segmented);
        // Each segment is a component that receives its own clicks, so a handler on the whole
        // control would not be enough.
        for (int i = 0; i < c.segmented->getNumSegments(); ++i)
            c.segmented->getSegment (i).onContextMenu = [this, id = entry.parameter]
            { showControlMenu (id); };
        break;
    }

    // Assistive technology names the control by its section and caption and reads its value.
    c.component().setTitle (entry.title);
}

// Sets up the widget shared by four kinds. Common styling and the attachment come first, then the
// operator knob and the wheel override what differs for them, so a change to the common part may
// be undone further down for those two.
void OrvaneFMEditor::setupKnob (LabelledKnob& knob, const ControlEntry& entry)
{
    auto& slider = knob.slider;
    const bool bar = entry.kind == Kind::bar || entry.kind == Kind::wheel;

    // Before the text box style: the slider hands its tooltip to the value box it creates.
    slider.setTooltip (entry.tooltip);

    if (bar)
    {
        slider.setSliderStyle (juce::Slider::LinearBar);
        slider.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 80, 20);
    }
    else
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 16);
    }

    slider.setColour (juce::Slider::rotarySliderFillColourId, entry.accent);
    // An alpha of 128 out of 255 leaves the track at about half strength.
    slider.setColour (juce::Slider::trackColourId, entry.accent.withAlpha ((juce::uint8) 128));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));

    knob.caption.setTooltip (entry.tooltip);
    knob.caption.setText (entry.caption, juce::dontSendNotification);
    knob.caption.setFont (juce::Font (10.5f, juce::Font::bold));
    knob.caption.setJustificationType (bar ? juce::Justification::centredLeft : juce::Justification::centred);

    scene.addAndMakeVisible (slider);
    scene.addAndMakeVisible (knob.caption);

    const auto& parameterId = ParameterSet::idOf (entry.parameter);
    if (auto* hostParameter = fmProcessor.parameters.getParameter (parameterId))
    {
        // The attachment gives the slider the parameter's range, current value and text
        // conversion.
        knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            fmProcessor.parameters, parameterId, slider);
        // The default is stored normalised, 0 to 1, while the slider works in real units, hence
        // the conversion: on a linear range of 0 to 10, a default of 0.5 becomes 5. It comes after
        // the attachment, which sets a return value of its own. Besides a double click, a single
        // click with Alt held resets too.
        slider.setDoubleClickReturnValue (true,
                                          hostParameter->convertFrom0to1 (hostParameter->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);
    }

    if (entry.kind == Kind::operatorKnob)
    {
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 15);
        knob.caption.setFont (juce::Font (10.0f, juce::Font::bold));
    }
    else if (entry.kind == Kind::wheel)
    {
        // A wheel shows neither value nor caption; the label still exists, only hidden.
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.caption.setVisible (false);
    }

    slider.setBounds (entry.bounds);
    knob.caption.setBounds (entry.captionArea());
    // The id is captured by value, so the handler does not depend on the entry. Right-clicks on
    // sliders, boxes, toggles and segments all end in showControlMenu().
    slider.onContextMenu = [this, id = entry.parameter] { showControlMenu (id); };
}

// Fills, attaches and places a choice box. Whether the caption is hidden is decided by position:
// parameters from firstOperator up to but not including brightness count as operator parameters,
// so the order of ParamId matters here.
void OrvaneFMEditor::setupCombo (LabelledCombo& combo, const ControlEntry& entry)
{
    // Item ids start at 1 because a ComboBox reserves 0 for nothing selected. The list has to be
    // complete before the attachment is made, since the attachment turns the parameter's value
    // into an item index using the number of items.
    combo.combo.addItemList (ParameterSet::describe (entry.parameter).choices, 1);
    combo.combo.setTooltip (entry.tooltip);
    combo.caption.setText (entry.caption, juce::dontSendNotification);
    combo.caption.setFont (juce::Font (10.5f, juce::Font::bold));
    combo.caption.setJustificationType (juce::Justification::centredLeft);

    scene.addAndMakeVisible (combo.combo);
    scene.addAndMakeVisible (combo.caption);

    const auto& parameterId = ParameterSet::idOf (entry.parameter);
    if (fmProcessor.parameters.getParameter (parameterId) != nullptr)
        combo.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
            fmProcessor.parameters, parameterId, combo.combo);

    // The operator's wave box carries no caption.
    if (ParameterSet::indexOf (entry.parameter) >= ParameterSet::indexOf (P::firstOperator) &&
        ParameterSet::indexOf (entry.parameter) < ParameterSet::indexOf (P::brightness))
        combo.caption.setVisible (false);

    combo.combo.setBounds (entry.bounds);
    combo.caption.setBounds (entry.captionArea());
    combo.combo.onContextMenu = [this, id = entry.parameter] { showControlMenu (id); };
}

void OrvaneFMEditor::setupToggle (AttachedToggle& toggle, const ControlEntry& entry)
{
    toggle.button.setButtonText (entry.caption);
    // A TextButton is momentary unless told otherwise; without this a click would not flip the
    // state the attachment passes to the parameter.
    toggle.button.setClickingTogglesState (true);
    toggle.button.setColour (juce::TextButton::buttonOnColourId, entry.accent);
    toggle.button.setColour (juce::TextButton::textColourOnId, NeonLookAndFeel::litTextColour (entry.accent));
    toggle.button.setTooltip (entry.tooltip);
    scene.addAndMakeVisible (toggle.button);

    const auto& parameterId = ParameterSet::idOf (entry.parameter);
    if (fmProcessor.parameters.getParameter (parameterId) != nullptr)
        toggle.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            fmProcessor.parameters, parameterId, toggle.button);

    toggle.button.setBounds (entry.bounds);
    toggle.button.onContextMenu = [this, id = entry.parameter] { showControlMenu (id); };
}

// The captions array owns the label; the returned pointer is for further styling only and must not
// be deleted.
juce::Label* OrvaneFMEditor::addCaption (const juce::String& text, juce::Rectangle<int> bounds)
{
    auto* label = captions.add (std::make_unique<juce::Label> (juce::String(), text));
    label->setFont (juce::Font (10.5f, juce::Font::bold));
    label->setJustificationType (juce::Justification::centredLeft);
    label->setBounds (bounds);
    scene.addAndMakeVisible (label);
    return label;
}

// The parameter must have an entry in the control table. The returned reference points into the
// controls container, which is filled once in the constructor and does not grow afterwards.
OrvaneFMEditor::Control& OrvaneFMEditor::control (ParamId id)
{
    const int index = controlIndex[(size_t) ParameterSet::indexOf (id)];
    jassert (index >= 0);
    return controls[(size_t) index];
}

// Collects the controls of operator n, 0 to 3. The list is positional, so its order has to match
// the order OperatorControls expects; two knobs swapped here would still compile.
OperatorControls OrvaneFMEditor::operatorControls (int n)
{
    // The return type is spelled out because a lambda would otherwise return the knob by value.
    const auto k = [this, n] (F field) -> LabelledKnob&
    { return knob (ParameterSet::operatorParam (n, field)); };
    return {combo (ParameterSet::operatorParam (n, F::wave)),
            toggle (ParameterSet::operatorParam (n, F::am)),
            k (F::ratio),
            k (F::fine),
            k (F::detune),
            k (F::level),
            k (F::velocity),
            k (F::attack),
            k (F::decay),
            k (F::sustain),
            k (F::release),
            k (F::rateScale),
            k (F::levelScale)};
}

// Gives the value in the parameter's own units, or 0 if the parameter is missing. Relaxed order is
// enough because each value is read on its own. A switch reads as 0 or 1, so callers compare it
// with 0.5.
float OrvaneFMEditor::rawValue (ParamId id) const noexcept
{
    const auto* value = rawValues[(size_t) ParameterSet::indexOf (id)];
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}

// May be null; updateLearnMarks() checks for that before using it.
MidiLearnTarget* OrvaneFMEditor::learnTarget() const { return fmProcessor.getMidiLearnTarget(); }

// Rounding down matters: a canvas 1202.5 pixels high excludes only 1202 rows, so in a window 1203
// high the half-covered last row still gets a solid colour beneath it.
void OrvaneFMEditor::paint (juce::Graphics& g)
{
    // Only what the canvas leaves uncovered: the edge of a window not quite in proportion, and
    // the last row or column the zoomed canvas covers only in part.
    g.excludeClipRegion (
        {(int) std::floor ((float) editorWidth * zoom), (int) std::floor ((float) editorHeight * zoom)});
    if (! g.isClipEmpty())
        g.fillAll (juce::Colour (0xff0c0620));
}

void OrvaneFMEditor::resized()
{
    // The width decides, unless the window is shorter than that by more than the rounding of
    // its height to whole pixels (1202.5 pixels of canvas at 125 % in a window 1202 high).
    const float byWidth = (float) getWidth() / (float) editorWidth;
    const float byHeight = (float) getHeight() / (float) editorHeight;
    // At 1575 × 1202 the width gives 1.25, and 1202.5 is within 1203, so 1.25 stands. At 1575 ×
    // 1000 the same 1202.5 exceeds 1001, so the height decides and the zoom drops to about 1.04,
    // which keeps the whole canvas visible.
    zoom = (float) editorHeight * byWidth <= (float) getHeight() + 1.0f ? byWidth : byHeight;
    // A window without size would give a scale of 0, a transform that cannot be inverted.
    if (zoom <= 0.0f)
        zoom = 1.0f;

    // The scene keeps its canvas size and only its transform changes, so no child has to be laid
    // out again for a new zoom.
    scene.setTransform (juce::AffineTransform::scale (zoom));
    scene.setBounds (0, 0, editorWidth, editorHeight);
    zoomButton.setButtonText (EditorZoom::text (zoom));
}

// Does not touch the zoom member: setSize() leads to resized(), which derives it from the window.
// The constructor and fitToDisplay() pass false for remember, so an automatic size never counts as
// the user's choice and is not saved.
void OrvaneFMEditor::setZoom (float newZoom, bool remember)
{
    newZoom = juce::jlimit (EditorZoom::smallest, EditorZoom::largest, newZoom);
    setSize (juce::roundToInt ((float) editorWidth * newZoom),
             juce::roundToInt ((float) editorHeight * newZoom));

    if (remember)
    {
        zoomChosen = true;
        settings.saveZoom (newZoom); // a setting that cannot be written only goes unremembered
    }
}

// With no zoom of the user's own, the window opens at 100 % or, on a screen too small for that,
// at the largest step that fits the screen it opens on.
void OrvaneFMEditor::fitToDisplay()
{
    if (zoomChosen)
        return;

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // Once the editor is on a screen, that screen counts; before that its bounds say nothing about
    // where it will open, so the primary display stands in.
    const auto* display = isOnDesktop() || getPeer() != nullptr || isShowing()
                              ? displays.getDisplayForRect (getScreenBounds())
                              : displays.getPrimaryDisplay();
    if (display == nullptr)
        return;

    // A uniform scale s has the determinant s squared, so the root gives the scale back: 1.5 gives
    // 2.25 and then 1.5 again. The absolute value covers a mirrored transform, and a result of 0
    // is replaced by 1 below.
    const float hostScale = std::sqrt (std::abs (getTransform().getDeterminant()));
    setZoom (EditorZoom::fittingDefault (display->userArea, hostScale > 0.0f ? hostScale : 1.0f), false);
}

// JUCE calls this on each change among the parents, so a flag limits the fitting to the first time
// the editor is showing. By then its real screen is known, which the constructor could not rely
// on.
void OrvaneFMEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();

    if (! fittedToDisplay && isShowing())
    {
        fittedToDisplay = true;
        fitToDisplay();
    }
}

// Shared by all the editor's menus. menuOpen tells the destructor that there is a menu to dismiss;
// the callback clears it on a choice and on a dismissal alike.
void OrvaneFMEditor::showMenu (juce::PopupMenu menu)
{
    juce::Component::SafePointer<OrvaneFMEditor> editor (this);
    // The menu only borrows the look, one more reason why it must not stay open longer than the
    // editor lives.
    menu.setLookAndFeel (&lookAndFeel);
    menuOpen = true;
    // Aimed at the zoomed canvas, so the menu takes the canvas's scale; opened at the pointer.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&scene).withMousePosition(),
                        [editor] (int)
                        {
                            if (editor != nullptr)
                                editor->menuOpen = false;
                        });
}

juce::PopupMenu OrvaneFMEditor::backgroundMenu()
{
    juce::Component::SafePointer<OrvaneFMEditor> editor (this);
    const auto steps = ControlMenu::zoomMenu (zoom,
                                              [editor] (float z)
                                              {
                                                  if (editor != nullptr)
                                                      editor->setZoom (z);
                                              });
    juce::PopupMenu menu;
    menu.addSectionHeader ("Zoom");
    // The zoom steps are copied item by item, so they stand directly in this menu under their
    // header and not in a submenu.
    for (juce::PopupMenu::MenuItemIterator it (steps); it.next();)
        menu.addItem (it.getItem());

    ControlMenu::TuningActions actions;
    actions.loadScale = [editor]
    {
        if (editor != nullptr)
            editor->chooseTuningFile (true);
    };
    actions.loadMapping = [editor]
    {
        if (editor != nullptr)
            editor->chooseTuningFile (false);
    };
    actions.reset = [editor]
    {
        if (editor != nullptr)
            editor->fmProcessor.getTuningManager().reset();
    };
    menu.addSeparator();
    menu.addSubMenu ("Tuning", ControlMenu::tuningMenu (fmProcessor.getTuningManager().getDescription(),
                                                        fmProcessor.getTuningManager().isStandard(),
                                                        std::move (actions)));
    menu.addSubMenu ("MPE", ControlMenu::mpeMenu (fmProcessor.getMpeSettings().load(),
                                                  [editor] (const MpeSettings& chosen)
                                                  {
                                                      if (editor != nullptr)
                                                          editor->fmProcessor.getMpeSettings().store (chosen);
                                                  }));
    return withUndoItems (menu);
}

// Adds undo and redo to the given menu. Their names are read while the menu is built, so they
// describe the history as it was when the menu opened.
juce::PopupMenu OrvaneFMEditor::withUndoItems (const juce::PopupMenu& menu)
{
    juce::Component::SafePointer<OrvaneFMEditor> editor (this);
    const auto act = [editor] (bool undo)
    {
        if (editor == nullptr)
            return;
        auto& history = editor->fmProcessor.getUndoHistory();
        undo ? history.undo() : history.redo();
        // Refreshed at once, so the preset bar does not wait for the next tick to show the
        // restored state.
        editor->presetBar.refresh();
    };
    const auto& history = fmProcessor.getUndoHistory();
    return ControlMenu::withUndoItems (
        menu, history.getUndoName(), history.getRedoName(), [act] { act (true); }, [act] { act (false); });
}

// The empty canvas, the zoom button and the tuning label all open this menu.
void OrvaneFMEditor::showZoomMenu() { showMenu (backgroundMenu()); }

// The chooser belongs to the editor, so closing the editor closes it; its answer arrives later,
// when the editor may be gone.
void OrvaneFMEditor::chooseTuningFile (bool scale)
{
    // Assigning a new chooser destroys the previous one, so at most one is open at a time.
    tuningChooser = std::make_unique<juce::FileChooser> (scale ? "Load a scale" : "Load a keyboard mapping",
                                                         tuningFolder, scale ? "*.scl" : "*.kbm");
    juce::Component::SafePointer<OrvaneFMEditor> editor (this);
    tuningChooser->launchAsync (juce::FileBrowserComponent::openMode |
                                    juce::FileBrowserComponent::canSelectFiles,
                                [editor, scale] (const juce::FileChooser& chooser)
                                {
                                    const auto file = chooser.getResult();
                                    // An empty file means the chooser was cancelled.
                                    if (editor == nullptr || file == juce::File())
                                        return;
                                    // Remembered as the starting folder for the next chooser, even
                                    // if loading the file then fails.
                                    editor->tuningFolder = file.getParentDirectory();

                                    // Loaded once the chooser's window has gone, so an alert
                                    // does not open over it.
                                    juce::MessageManager::callAsync (
                                        [editor, scale, file]
                                        {
                                            // Checked a second time, since the editor may close
                                            // between the chooser's answer and this call.
                                            if (editor == nullptr)
                                                return;
                                            if (scale)
                                                editor->loadScaleFrom (file);
                                            else
                                                editor->loadMappingFrom (file);
                                        });
                                });
}

bool OrvaneFMEditor::loadScaleFrom (const juce::File& file)
{
    const auto result = fmProcessor.getTuningManager().loadScaleFile (file);
    return tuningLoaded (result.wasOk(), "Scale Not Loaded", result.getErrorMessage());
}

bool OrvaneFMEditor::loadMappingFrom (const juce::File& file)
{
    const auto result = fmProcessor.getTuningManager().loadMappingFile (file);
    return tuningLoaded (result.wasOk(), "Keyboard Mapping Not Loaded", result.getErrorMessage());
}

// Common end of both loaders: reports a failure and hands the outcome back. Success needs no
// update here, because updateTuningLabel() watches the tuning manager's change count on the timer.
bool OrvaneFMEditor::tuningLoaded (bool loaded, const juce::String& title, const juce::String& message)
{
    if (! loaded)
        showTuningAlert (title, message);
    return loaded;
}

// One alert at a time, in the editor's look; it closes with the editor.
void OrvaneFMEditor::showTuningAlert (const juce::String& title, const juce::String& message)
{
    // Closes an earlier alert that is still open; otherwise its pointer would be overwritten below
    // and the destructor could no longer reach it.
    delete tuningAlert.getComponent();

    // Over the canvas and at its zoom.
    auto* alert = new juce::AlertWindow (title, message, juce::MessageBoxIconType::WarningIcon, &scene);
    alert->setLookAndFeel (&lookAndFeel);
    alert->setDescription (message);
    alert->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey),
                      juce::KeyPress (juce::KeyPress::escapeKey));
    tuningAlert = alert;
    // The first argument gives the alert keyboard focus, so Return and Escape reach its button.
    // The last makes it delete itself when dismissed, which also turns tuningAlert null; no other
    // code needs to free it after that.
    alert->enterModalState (true, nullptr, true);
}

juce::String OrvaneFMEditor::ZoomButton::getTooltip()
{
    // A scale's description line may be as long as its file; the tooltip shows its start only, so
    // laying it out stays quick.
    constexpr int longestDescription = 80;

    juce::String tip ("Zoom: the size of this window");
    if (tuningDescription)
    {
        auto description = tuningDescription();
        // A description of 120 characters is cut to its first 79, loses trailing spaces and gains
        // an ellipsis, so the result is never longer than 80. One of exactly 80 stays whole.
        if (description.length() > longestDescription)
            description = description.substring (0, longestDescription - 1).trimEnd() +
                          juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
        tip << juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 Tuning: ")) << description;
    }
    return tip;
}

void OrvaneFMEditor::showControlMenu (ParamId id) { showMenu (controlMenu (id)); }

// The menu for one parameter, or the background menu if the tree does not have it. That menu
// already carries the undo items, so it is returned as it is.
juce::PopupMenu OrvaneFMEditor::controlMenu (ParamId id)
{
    auto* parameter = fmProcessor.parameters.getParameter (ParameterSet::idOf (id));
    if (parameter == nullptr)
        return backgroundMenu();

    juce::Component::SafePointer<OrvaneFMEditor> editor (this);
    return withUndoItems (ControlMenu::forParameter (*parameter, id, learnTarget(), getHostContext(), zoom,
                                                     [editor] (float z)
                                                     {
                                                         if (editor != nullptr)
                                                             editor->setZoom (z);
                                                     }));
}

// Rebuilds both lists of marks on each tick: outlines for controls waiting for a controller, dots
// for those that have one. Without a learn target both lists come out empty, which clears any
// marks still shown.
void OrvaneFMEditor::updateLearnMarks()
{
    juce::Array<NightScene::LearnMark> marks, bound;
    if (auto* target = learnTarget())
        for (const auto& c : controls)
        {
            if (target->isLearning (c.entry->parameter))
                marks.add ({c.entry->bounds, c.accent});
            // A negative number means no controller is assigned. Controller 0 is valid, hence the
            // comparison with 0.
            if (target->learntController (c.entry->parameter) >= 0)
                bound.add ({controllerMarkArea (*c.entry), c.accent});
        }

    // Marks compare by bounds and accent, so a change of colour alone also counts. Both old and
    // new places are repainted, the old ones to erase dots that have gone.
    if (bound != scene.controllerMarks)
    {
        for (const auto* list : {&scene.controllerMarks, &bound})
            for (const auto& mark : *list)
                scene.repaint (mark.bounds.expanded (2));
        // Moved only after the loop above, which still reads the new list.
        scene.controllerMarks = std::move (bound);
    }

    // Returns only when both lists are empty. When the last control stops learning, the old list
    // still has its mark for one more pass, which repaints that area and removes the outline.
    if (marks.isEmpty() && scene.learnMarks.isEmpty())
        return;

    // One slow pulse a second while a control waits for its controller.
    learnTick = (learnTick + 1) % 30;
    // Tick 0 gives full brightness, 1; tick 15 gives cos(pi) = -1 and so 0; tick 30 wraps back to
    // 0.
    scene.learnPulse = 0.5f + 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) learnTick / 30.0f);

    for (const auto& mark : scene.learnMarks)
        scene.repaint (NightScene::learnMarkArea (mark.bounds));
    for (const auto& mark : marks)
        scene.repaint (NightScene::learnMarkArea (mark.bounds));
    scene.learnMarks = std::move (marks);
}

// The header names a loaded tuning: its scale file (or description) and its mapping file; the
// tooltip says it in full. Nothing shows for standard tuning.
void OrvaneFMEditor::updateTuningLabel()
{
    const auto changes = fmProcessor.getTuningManager().getChangeCount();
    // On most ticks nothing has changed, and no text is built.
    if (changes == tuningShown)
        return;
    tuningShown = changes;

    const auto tuning = fmProcessor.getTuningManager().getTuning();
    const auto names = fmProcessor.getTuningManager().getFileNames();
    const auto description =
        juce::String::fromUTF8 (tuning.getDescription().data(), (int) tuning.getDescription().size());
    // The mapping text decides whether there is a mapping, not the file name, which may be empty;
    // a mapping without a name gets a general label.
    const bool mapped = ! tuning.getMappingText().empty();
    const auto mapping =
        names.mapping.isNotEmpty() ? names.mapping : juce::String ("custom keyboard mapping");
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

    juce::String text ("TUNING  ");
    // With files a.scl and b.kbm the label reads "TUNING  a.scl · b.kbm"; without a scale file
    // name the description takes its place.
    text << (names.scale.isNotEmpty() ? names.scale : description);
    if (mapped)
        text << dot << mapping;

    juce::String tip ("Scale: " + description);
    if (names.scale.isNotEmpty())
        tip << " (" << names.scale << ")";
    tip << "\nKeyboard mapping: " << (mapped ? mapping : juce::String ("standard"))
        << "\nRight-click for the tuning menu";

    tuningLabel.setText (tuning.isStandard() ? juce::String() : text, juce::dontSendNotification);
    tuningLabel.setTooltip (tuning.isStandard() ? juce::String() : tip);
    tuningLabel.setVisible (! tuning.isStandard());
}

void OrvaneFMEditor::timerCallback()
{
    // Operator roles follow the algorithm: the role knobs, and the frames in the static layer.
    if (const int algorithm = segmented (P::algorithm).getSelectedIndex(); algorithm != scene.lastAlgorithm)
    {
        // Starts at -1, so the first call, made by the constructor, sets the colours for whichever
        // algorithm is selected.
        scene.lastAlgorithm = algorithm;

        for (int n = 0; n < 4; ++n)
        {
            const auto accent = scene.operatorAccent (n);
            for (auto* k : operatorControls (n).roleKnobs())
            {
                k->slider.setColour (juce::Slider::rotarySliderFillColourId, accent);
                k->slider.repaint();
                // A colour change makes the slider rebuild its value box, which would take focus.
                disableKeyboardFocus (k->slider);
            }
            // The slider colours above do not reach the learn outlines and controller dots, which
            // use the accent kept in each control, so the same five knobs are updated here as
            // well.
            for (const auto field : {F::ratio, F::fine, F::detune, F::level, F::velocity})
                control (ParameterSet::operatorParam (n, field)).accent = accent;
        }

        scene.repaint();
    }

    // The diagram reads its parameters while painting; it repaints when they changed.
    algorithmView.refresh();

    // Effective ratio per operator, through the engine's own ratio law.
    for (int n = 0; n < 4; ++n)
    {
        const float ratio = operatorRatio (rawValue (ParameterSet::operatorParam (n, F::ratio)),
                                           rawValue (ParameterSet::operatorParam (n, F::fine)));

        // An exact comparison is enough: unchanged parameters give the same result again.
        if (ratio != scene.lastRatio[(size_t) n])
        {
            scene.lastRatio[(size_t) n] = ratio;
            scene.repaint (NightScene::ratioArea (n));
        }
    }

    // Controls that do not apply in the current mode are dimmed, never disabled.
    const bool lfoSynced = rawValue (P::lfoSync) >= 0.5f;
    // Rate and division are alternatives: sync on dims the rate knob, sync off dims the division
    // box. The delay below follows the same pattern.
    knob (P::lfoRate).setDimmed (lfoSynced);
    combo (P::lfoDivision).setDimmed (! lfoSynced);

    toggle (P::legato).button.setAlpha (
        segmented (P::voiceMode).getSelectedIndex() == indexOf (VoiceMode::mono) ? 1.0f : 0.4f);

    const bool arpActive = rawValue (P::arpOn) >= 0.5f;
    combo (P::arpMode).setDimmed (! arpActive);
    combo (P::arpOctaves).setDimmed (! arpActive);
    combo (P::arpRate).setDimmed (! arpActive);
    knob (P::arpGate).setDimmed (! arpActive);
    toggle (P::arpHold).button.setAlpha (arpActive ? 1.0f : 0.4f);

    const bool delaySynced = rawValue (P::delaySync) >= 0.5f;
    knob (P::delayTime).setDimmed (delaySynced);
    combo (P::delayDivision).setDimmed (! delaySynced);

    // The streaming floor.
    scene.advanceFloor();
    scene.repaint (NightScene::floorStrip());

    // MIDI activity lines under the on-screen bend and wheel.
    const float midiBend = fmProcessor.midiPitchBend.load (std::memory_order_relaxed);
    const float midiWheel = fmProcessor.midiModWheel.load (std::memory_order_relaxed);
    // Compared with the values last shown, not with those of the previous tick, so slow movement
    // adds up: a step of 0.0015 passes unnoticed, and a second one makes 0.003 and triggers the
    // repaint.
    if (std::abs (midiBend - scene.lastMidiBend) > 0.002f ||
        std::abs (midiWheel - scene.lastMidiWheel) > 0.002f)
    {
        scene.lastMidiBend = midiBend;
        scene.lastMidiWheel = midiWheel;
        scene.repaint (NightScene::midiActivityArea());
    }

    // Meter ballistics; the peak is consumed so that none between two ticks is lost.
    meter.showLevel (
        Meter::nextLevel (meter.displayLevel, fmProcessor.displayTaps.outputPeak.exchange (0.0f)));
    scope.refresh();

    presetBar.refresh();

    // Voice lamps, each offset by its voice's own bend.
    bool lampsChanged = false;
    if (const int voices = fmProcessor.displayTaps.activeVoiceCount.load (std::memory_order_relaxed);
        voices != scene.lastVoiceCount)
    {
        scene.lastVoiceCount = voices;
        lampsChanged = true;
    }
    for (size_t j = 0; j < scene.lastVoiceBends.size(); ++j)
    {
        const float bend = fmProcessor.displayTaps.voiceBend[j].load (std::memory_order_relaxed);
        // Compares the drawn offsets, not the bends, so a change too small to move a lamp costs no
        // repaint: 1.2 and 1.4 semitones both give half a pixel.
        if (NightScene::lampOffset (bend) != NightScene::lampOffset (scene.lastVoiceBends[j]))
            lampsChanged = true;
        scene.lastVoiceBends[j] = bend;
    }
    // The lamps belong to the last of the nine sections, so its whole frame is repainted, once,
    // however many lamps moved.
    if (lampsChanged)
        scene.repaint (sections()[8].bounds);

    // Runs after the algorithm block above, so the marks pick up the accents set there within the
    // same tick.
    updateLearnMarks();
    updateTuningLabel();
}
