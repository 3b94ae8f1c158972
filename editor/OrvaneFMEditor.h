#pragma once

#include "editor/AlgorithmView.h"
#include "editor/ControlTable.h"
#include "editor/EditorControls.h"
#include "editor/EditorZoom.h"
#include "editor/MeterAndScope.h"
#include "editor/NeonLookAndFeel.h"
#include "editor/NightScene.h"
#include "editor/PresetBar.h"
#include "editor/Segmented.h"
#include "parameters/ParameterDescription.h"
#include "plugin/MidiLearnTarget.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

class OrvaneFMProcessor;

/** The plug-in window: a 1260 × 962 canvas of framed sections holding a control for every
    parameter, the algorithm diagram, meter, scope and preset strip, zoomed as a whole (the
    user's zoom, or whatever size the host gives it, with the aspect ratio kept). Every control
    answers the right mouse button with its menu. One 33 ms timer drives every live update. No
    component takes the keyboard focus, so the host keeps the computer keyboard. Message thread. */
class OrvaneFMEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    using Segmented = ::Segmented;
    using AlgorithmView = ::AlgorithmView;
    using Meter = ::Meter;
    using Scope = ::Scope;
    using PresetBar = ::PresetBar;
    using Section = NightScene::Section;

    /** Opens at the zoom saved in the settings file beside the preset folder. */
    explicit OrvaneFMEditor (OrvaneFMProcessor& processor);

    /** Opens with the given settings file (tests use one of their own). */
    OrvaneFMEditor (OrvaneFMProcessor& processor, EditorSettings settings);

    ~OrvaneFMEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

    /** One refresh: role colours, readouts, dimming, floor motion, MIDI activity, meter, preset
        name, voice lamps and learn marks, repainting only what changed (the moving floor every time). */
    void timerCallback() override;

    static constexpr int editorWidth = NightScene::canvasWidth;
    static constexpr int editorHeight = NightScene::canvasHeight;

    /** The canvas scale now shown: the window's width over 1260. */
    float getZoom() const noexcept { return zoom; }

    /** Resizes the window to the zoom (limited to the offered range); remembered for every
        later editor when remember is set, as a choice the user made. */
    void setZoom (float newZoom, bool remember = true);

    /** The background's menu: "Undo ..." and "Redo ...", the zoom steps and the "Tuning" submenu. */
    juce::PopupMenu backgroundMenu();

    /** Loads a scale or keyboard mapping file into the processor, as the file choosers do once a
        file is picked; a file that cannot be loaded leaves the tuning as it was and shows an alert
        with the reason. True when it loaded. */
    bool loadScaleFrom (const juce::File& file);
    bool loadMappingFrom (const juce::File& file);

    static juce::Rectangle<int> operatorSection (int index) { return NightScene::operatorSection (index); }
    static const std::array<Section, 9>& sections() { return NightScene::sections(); }

private:
    friend struct EditorTestAccess;

    /** One control of the table with the components that show it. */
    struct Control
    {
        const ControlEntry* entry = nullptr;
        std::unique_ptr<LabelledKnob> knob;
        std::unique_ptr<LabelledCombo> combo;
        std::unique_ptr<AttachedToggle> toggle;
        std::unique_ptr<Segmented> segmented;
        juce::Colour accent; // the current one: role knobs follow the algorithm

        juce::Component& component() const;
    };

    void build (const ControlEntry& entry);
    void setupKnob (LabelledKnob& knob, const ControlEntry& entry);
    void setupCombo (LabelledCombo& combo, const ControlEntry& entry);
    void setupToggle (AttachedToggle& toggle, const ControlEntry& entry);
    juce::Label* addCaption (const juce::String& text, juce::Rectangle<int> bounds);

    Control& control (ParamId id);
    LabelledKnob& knob (ParamId id) { return *control (id).knob; }
    LabelledCombo& combo (ParamId id) { return *control (id).combo; }
    AttachedToggle& toggle (ParamId id) { return *control (id).toggle; }
    Segmented& segmented (ParamId id) { return *control (id).segmented; }
    OperatorControls operatorControls (int index);

    float rawValue (ParamId id) const noexcept;
    MidiLearnTarget* learnTarget() const;

    void showControlMenu (ParamId id);
    juce::PopupMenu controlMenu (ParamId id);
    void showZoomMenu();
    void chooseTuningFile (bool scale);
    bool tuningLoaded (bool loaded, const juce::String& title, const juce::String& message);
    void showTuningAlert (const juce::String& title, const juce::String& message);
    void showMenu (juce::PopupMenu menu);
    juce::PopupMenu withUndoItems (const juce::PopupMenu& menu);
    void fitToDisplay();
    void updateLearnMarks();
    void updateTuningLabel();

    OrvaneFMProcessor& fmProcessor;
    EditorSettings settings;

    NeonLookAndFeel lookAndFeel;
    NightScene scene;
    juce::OwnedArray<juce::Label> captions;
    std::vector<Control> controls;
    std::array<int, ParameterSet::numParameters> controlIndex{};

    AlgorithmView algorithmView;
    Meter meter;
    Scope scope;
    PresetBar presetBar;
    /** The zoom button; its tooltip also names the tuning, looked up when it is shown. */
    struct ZoomButton : ContextMenuControl<juce::TextButton>
    {
        std::function<juce::String()> tuningDescription;
        juce::String getTooltip() override;
    };

    ZoomButton zoomButton;
    ContextMenuControl<juce::Label> tuningLabel; // the loaded scale and mapping, in the header
    juce::uint32 tuningShown = 0;                // the tuning change the label shows
    std::unique_ptr<juce::FileChooser> tuningChooser;
    juce::File tuningFolder; // where the last tuning file was chosen
    juce::Component::SafePointer<juce::AlertWindow> tuningAlert;
    juce::TooltipWindow tooltipWindow; // on the canvas, so tips take its zoom

    std::array<const std::atomic<float>*, ParameterSet::numParameters> rawValues{};
    float zoom = 1.0f;
    bool zoomChosen = false; // by the user, now or in an earlier session
    bool fittedToDisplay = false;
    bool menuOpen = false;
    int learnTick = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneFMEditor)
};
