#include "editor/OrvaneFMEditor.h"

#include "engine/AlgorithmTable.h"
#include "plugin/OrvaneFMProcessor.h"

#include <cmath>

namespace
{
juce::RangedAudioParameter& parameterFor (OrvaneFMProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

juce::String operatorId (int index, const char* suffix) { return "op" + juce::String (index + 1) + suffix; }

void disableKeyboardFocus (juce::Component& component)
{
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);

    for (auto* child : component.getChildren())
        disableKeyboardFocus (*child);
}

constexpr int knobWidth = 66, knobHeight = 78, operatorKnobSize = 64;

void placeKnob (LabelledKnob& knob, int x, int y, int width = knobWidth, int height = knobHeight)
{
    knob.slider.setBounds (x, y, width, height);
    knob.caption.setBounds (x, y - 14, width, 14);
}

void placeCombo (LabelledCombo& combo, int x, int y, int width, int height)
{
    combo.combo.setBounds (x, y, width, height);
    combo.caption.setBounds (x, y - 16, width, 16);
}
} // namespace

const std::array<OrvaneFMEditor::Section, 9>& OrvaneFMEditor::sections()
{
    using namespace NeonPalette;
    static const std::array<Section, 9> table{{
        {"ALGORITHM", {16, 120, 300, 398}, Pink, ""},
        {"FILTER", {16, 670, 1228, 136}, Violet, "low-pass, one per voice: wide open = off"},
        {"LFO", {16, 526, 412, 136}, Yellow, ""},
        {"VOICE", {436, 526, 372, 136}, Cyan, ""},
        {"TONE", {816, 526, 428, 136}, Mint, "brightness = every modulator at once"},
        {"ARPEGGIO", {16, 814, 374, 136}, Pink, ""},
        {"DELAY", {398, 814, 382, 136}, Violet, ""},
        {"REVERB", {788, 814, 222, 136}, Violet, ""},
        {"OUTPUT", {1018, 814, 226, 136}, Text, ""},
    }};
    return table;
}

OrvaneFMEditor::OrvaneFMEditor (OrvaneFMProcessor& p)
    : juce::AudioProcessorEditor (p)
    , fmProcessor (p)
    , algorithmSelector (parameterFor (p, "algorithm"), {"1", "2", "3", "4", "5", "6", "7", "8"},
                         NeonPalette::Pink)
    , algorithmView (p)
    , filterSlope (parameterFor (p, "filterSlope"), {"12 dB", "24 dB"}, NeonPalette::Violet)
    , voiceMode (parameterFor (p, "voiceMode"), {"POLY", "MONO"}, NeonPalette::Cyan)
    , chorus (parameterFor (p, "chorus"), {"OFF", "I", "II", "I+II"}, NeonPalette::Violet)
    , scope (p)
    , presetBar (p.getPresetManager())
    , tooltipWindow (this, 600)
{
    using namespace NeonPalette;

    setLookAndFeel (&lookAndFeel);

    algorithmSelector.setTooltip (
        "How the four operators connect. Modulators (cyan) bend the operators below "
        "them; carriers (pink) are what you hear");
    algorithmView.setTooltip ("The current algorithm. Operator 4 can feed back into itself");
    addAndMakeVisible (algorithmSelector);
    addAndMakeVisible (algorithmView);

    // ALGORITHM
    setupKnob (feedback, "feedback", "FEEDBACK", Yellow,
               "Operator 4 modulates itself: sine, then brighter, then saw-like, then noisy");
    setupKnob (transpose, "transpose", "TRANSPOSE", Violet, "Whole-synth transpose in semitones");
    setupKnob (fineTune, "tune", "FINE TUNE", Violet, "Whole-synth fine tune in cents");

    // Operator rows. The role knobs start as modulators; the first timer tick sets the roles.
    for (int n = 0; n < 4; ++n)
    {
        auto& op = operators[(size_t) n];
        setupCombo (
            op.wave, operatorId (n, "Wave"), choicesOf (operatorId (n, "Wave")), "",
            "Operator waveform. Sine is the classic. Saw, Square and Triangle are band-limited: a saw "
            "modulator is very harsh, a saw carrier gives a fat analogue-style body that the modulators "
            "then move around");
        op.wave.caption.setVisible (false);
        setupToggle (op.am, operatorId (n, "Am"), "AM", Yellow,
                     "Let the LFO's AM depth wobble this operator's level (tremolo on a carrier, a wah-like "
                     "timbre on a modulator)");

        setupKnob (
            op.ratio, operatorId (n, "Ratio"), "RATIO", Cyan,
            "Frequency multiple of the note. Whole numbers are harmonic; add Fine for bells and metal");
        setupKnob (op.fine, operatorId (n, "Fine"), "FINE", Cyan,
                   "Adds a fraction to the ratio (x1 + 41% = x1.41): inharmonic, bell-like partials");
        setupKnob (op.detune, operatorId (n, "Detune"), "DETUNE", Cyan,
                   "A few cents sharp or flat: slow beating between operators, the classic FM chorus");
        setupKnob (op.level, operatorId (n, "Level"), "LEVEL", Cyan,
                   "Output level (0-99, 0.75 dB a step). On a modulator this is the brightness / FM depth");
        setupKnob (op.velocity, operatorId (n, "Velocity"), "VELOCITY", Cyan,
                   "How much velocity controls this operator. On a modulator: play harder for brighter");
        setupKnob (op.attack, operatorId (n, "Attack"), "ATTACK", Orange, "Envelope attack");
        setupKnob (op.decay, operatorId (n, "Decay"), "DECAY", Orange, "Envelope decay towards Sustain");
        setupKnob (op.sustain, operatorId (n, "Sustain"), "SUSTAIN", Orange,
                   "Envelope sustain level (0 = the note dies away while held, like a piano)");
        setupKnob (op.release, operatorId (n, "Release"), "RELEASE", Orange, "Envelope release");
        setupKnob (op.rateScale, operatorId (n, "RateScale"), "RATE KS", Violet,
                   "Rate scaling: higher notes get faster envelopes, like real pianos and mallets");
        setupKnob (op.levelScale, operatorId (n, "LevelScale"), "LEVEL KS", Violet,
                   "Level scaling: quieter above middle C (on a modulator: high notes less bright)");

        for (auto* knob : op.knobs())
        {
            knob->slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 15);
            knob->caption.setFont (juce::Font (10.0f, juce::Font::bold));
        }

        rawRatio[(size_t) n] = p.parameters.getRawParameterValue (operatorId (n, "Ratio"));
        rawFine[(size_t) n] = p.parameters.getRawParameterValue (operatorId (n, "Fine"));
    }

    // FILTER
    slopeCaption = addCaption ("SLOPE");
    filterSlope.setTooltip (
        "12 dB: softer, rounder. 24 dB: the steeper ladder. The filter is wide open (and "
        "switched off) until you lower Cutoff or give it an envelope / LFO / wheel amount");
    addAndMakeVisible (filterSlope);
    setupKnob (cutoff, "filterCutoff", "CUTOFF", Violet,
               "Low-pass cutoff on every voice. Wide open = filter off");
    setupKnob (reso, "filterReso", "RESO", Violet,
               "Resonance: a whistle at the cutoff. Rings by itself near the top in 24 dB");
    setupKnob (filterEnv, "filterEnv", "ENV", Violet,
               "How far the filter envelope opens (or, negative, closes) the cutoff: up to 8 octaves");
    setupKnob (filterKey, "filterKey", "KEY", Violet,
               "Key follow: 100% = the cutoff tracks the keyboard exactly");
    setupKnob (filterLfo, "filterLfo", "LFO", Violet,
               "LFO > cutoff (up to 4 octaves either way): wah and sweeps");
    setupKnob (filterWheel, "filterWheel", "MOD WHEEL", Violet,
               "The mod wheel opens the filter (up to 4 octaves)");
    setupKnob (filterAttack, "filterAttack", "ATTACK", Orange, "Filter envelope attack");
    setupKnob (filterDecay, "filterDecay", "DECAY", Orange, "Filter envelope decay");
    setupKnob (filterSustain, "filterSustain", "SUSTAIN", Orange, "Filter envelope sustain");
    setupKnob (filterRelease, "filterRelease", "RELEASE", Orange, "Filter envelope release");

    // TONE
    setupKnob (
        brightness, "brightness", "BRIGHTNESS", Mint,
        "Turns every modulator up or down together: the quickest way to make a patch brighter or mellower");
    setupKnob (velBright, "velBright", "VEL > BRIGHT", Mint, "Velocity makes all the modulators brighter");
    setupKnob (wheelBright, "wheelBright", "MW > BRIGHT", Mint,
               "The mod wheel opens up the modulators (up to +12 dB)");
    setupKnob (tone, "tone", "TONE", Mint,
               "Gentle low-pass on the whole synth, to take the digital edge off");

    // LFO
    setupCombo (lfoWave, "lfoWave", choicesOf ("lfoWave"), "WAVE", "LFO waveform. Random = sample & hold");
    setupToggle (lfoSync, "lfoSync", "SYNC", Yellow, "Lock the LFO to the host tempo");
    setupCombo (lfoDivision, "lfoDivision", choicesOf ("lfoDivision"), "", "Synced LFO cycle length");
    setupKnob (lfoRate, "lfoRate", "RATE", Yellow, "LFO speed (when Sync is off)");
    setupKnob (lfoDelay, "lfoDelay", "DELAY", Yellow,
               "The LFO fades in over this long after you start playing");
    setupKnob (lfoPitch, "lfoPitch", "VIBRATO", Yellow, "LFO > pitch (cents)");
    setupKnob (lfoAmp, "lfoAmp", "AM DEPTH", Yellow, "LFO > level of the operators with AM switched on");

    // VOICE
    modeCaption = addCaption ("MODE");
    voiceMode.setTooltip ("Poly: 16 voices. Mono: one voice, last-note priority");
    addAndMakeVisible (voiceMode);
    setupToggle (legato, "legato", "LEGATO", Cyan,
                 "Mono: overlapping notes don't retrigger, and glide only when they overlap");
    setupKnob (bendRange, "bendRange", "BEND", Cyan, "Pitch-bend range (semitones)", true);
    setupKnob (
        modWheel, "modWheel", "", Violet,
        "On-screen mod wheel: does exactly what your hardware wheel (CC1) does. Drag it, automate it, or "
        "link it to a controller in FL. The thin line underneath lights up when CC1 actually arrives from "
        "your keyboard",
        true);
    setupKnob (
        pitchBend, "pitchBend", "", Cyan,
        "On-screen pitch bend, scaled by BEND (the range, 2 semitones by default). Double-click to "
        "centre. Link your keyboard's pitch wheel to this in FL if its bend doesn't reach the plugin. The "
        "thin line underneath shows MIDI pitch bend actually arriving",
        true);
    setupKnob (glide, "glide", "GLIDE", Cyan, "Portamento time");
    setupKnob (spread, "spread", "SPREAD", Cyan, "Stereo spread of the voices");
    setupKnob (wheelVibrato, "wheelVibrato", "MW VIB", Cyan,
               "Mod wheel adds this much LFO vibrato (up to a semitone)");

    // ARPEGGIO
    setupToggle (arpOn, "arpOn", "ARP", Pink, "Arpeggiator on");
    setupToggle (arpHold, "arpHold", "HOLD", Pink, "Latch the chord");
    setupCombo (arpMode, "arpMode", choicesOf ("arpMode"), "MODE", "Note order");
    setupCombo (arpOctaves, "arpOctaves", choicesOf ("arpOctaves"), "OCTAVES",
                "How many octaves the pattern climbs");
    setupCombo (arpRate, "arpRate", choicesOf ("arpRate"), "RATE",
                "Step length (T = triplet). Locks to the host's beat");
    setupKnob (arpGate, "arpGate", "GATE", Pink, "Note length within each step");

    // DELAY
    setupToggle (delaySync, "delaySync", "SYNC", Violet, "Lock the delay time to the host tempo");
    setupToggle (delayPingPong, "delayPingPong", "PING-PONG", Violet, "Echoes bounce left and right");
    setupCombo (delayDivision, "delayDivision", choicesOf ("delayDivision"), "TIME",
                "Synced delay time (T = triplet, D = dotted)");
    setupKnob (delayTime, "delayTime", "TIME", Violet, "Delay time when Sync is off");
    setupKnob (delayFeedback, "delayFeedback", "FEEDBACK", Violet, "How many echoes");
    setupKnob (delayTone, "delayTone", "TONE", Violet, "Darkens each repeat");
    setupKnob (delayMix, "delayMix", "MIX", Violet,
               "0% = off, 50% = dry and echoes both full, 100% = echoes only");

    // REVERB
    setupKnob (reverbSize, "reverbSize", "SIZE", Violet, "Room size and decay time");
    setupKnob (reverbDamping, "reverbDamping", "DAMPING", Violet, "Higher makes the tail darker");
    setupKnob (reverbMix, "reverbMix", "MIX", Violet,
               "0% = off, 50% = dry and reverb both full, 100% = reverb only");

    // OUTPUT
    chorusCaption = addCaption ("CHORUS");
    chorus.setTooltip (
        "Two-mode BBD-style chorus: I is gentle, II is deeper, I+II is both. FM pianos love it");
    addAndMakeVisible (chorus);
    setupKnob (output, "output", "LEVEL", Text,
               "Output level. A limiter and a soft safety clip keep big chords under 0 dB");

    for (auto* bar : {&modWheel, &pitchBend})
    {
        bar->slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        bar->caption.setVisible (false);
    }

    addAndMakeVisible (meter);
    addAndMakeVisible (scope);
    addAndMakeVisible (presetBar);

    rawLfoSync = p.parameters.getRawParameterValue ("lfoSync");
    rawArpOn = p.parameters.getRawParameterValue ("arpOn");
    rawDelaySync = p.parameters.getRawParameterValue ("delaySync");

    disableKeyboardFocus (*this);

    setOpaque (true);
    setSize (editorWidth, editorHeight);
    timerCallback();
    startTimer (33);
}

OrvaneFMEditor::~OrvaneFMEditor() { setLookAndFeel (nullptr); }

juce::StringArray OrvaneFMEditor::choicesOf (const juce::String& parameterId) const
{
    if (auto* choice =
            dynamic_cast<juce::AudioParameterChoice*> (fmProcessor.parameters.getParameter (parameterId)))
        return choice->choices;
    return {};
}

float OrvaneFMEditor::rawValue (const std::atomic<float>* value) const noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}

void OrvaneFMEditor::setupKnob (LabelledKnob& knob, const juce::String& parameterId,
                                const juce::String& captionText, juce::Colour accent,
                                const juce::String& tooltip, bool bar)
{
    auto& slider = knob.slider;

    // Before the text box style: the slider hands its tooltip to the value box it creates.
    slider.setTooltip (tooltip);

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

    slider.setColour (juce::Slider::rotarySliderFillColourId, accent);
    slider.setColour (juce::Slider::trackColourId, accent.withAlpha ((juce::uint8) 128));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));

    knob.caption.setTooltip (tooltip);
    knob.caption.setText (captionText, juce::dontSendNotification);
    knob.caption.setFont (juce::Font (10.5f, juce::Font::bold));
    knob.caption.setJustificationType (bar ? juce::Justification::centredLeft : juce::Justification::centred);

    addAndMakeVisible (slider);
    addAndMakeVisible (knob.caption);

    if (auto* parameter = fmProcessor.parameters.getParameter (parameterId))
    {
        knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            fmProcessor.parameters, parameterId, slider);
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);
    }
}

void OrvaneFMEditor::setupCombo (LabelledCombo& combo, const juce::String& parameterId,
                                 const juce::StringArray& choices, const juce::String& captionText,
                                 const juce::String& tooltip)
{
    combo.combo.addItemList (choices, 1);
    combo.combo.setTooltip (tooltip);
    combo.caption.setText (captionText, juce::dontSendNotification);
    combo.caption.setFont (juce::Font (10.5f, juce::Font::bold));
    combo.caption.setJustificationType (juce::Justification::centredLeft);

    addAndMakeVisible (combo.combo);
    addAndMakeVisible (combo.caption);

    if (fmProcessor.parameters.getParameter (parameterId) != nullptr)
        combo.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
            fmProcessor.parameters, parameterId, combo.combo);
}

void OrvaneFMEditor::setupToggle (AttachedToggle& toggle, const juce::String& parameterId,
                                  const juce::String& text, juce::Colour accent, const juce::String& tooltip)
{
    toggle.button.setButtonText (text);
    toggle.button.setClickingTogglesState (true);
    toggle.button.setColour (juce::TextButton::buttonOnColourId, accent);
    toggle.button.setTooltip (tooltip);
    addAndMakeVisible (toggle.button);

    if (fmProcessor.parameters.getParameter (parameterId) != nullptr)
        toggle.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            fmProcessor.parameters, parameterId, toggle.button);
}

juce::Label* OrvaneFMEditor::addCaption (const juce::String& text)
{
    auto* label = captions.add (std::make_unique<juce::Label> (juce::String(), text));
    label->setFont (juce::Font (10.5f, juce::Font::bold));
    label->setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (label);
    return label;
}

void OrvaneFMEditor::resized()
{
    algorithmSelector.setBounds (28, 150, 276, 26);
    algorithmView.setBounds (28, 182, 276, 230);
    placeKnob (feedback, 34, 432);
    placeKnob (transpose, 132, 432);
    placeKnob (fineTune, 230, 432);

    // Operator knobs step by 64, with 70 after DETUNE, VELOCITY and RELEASE.
    static constexpr std::array<int, 11> operatorKnobX{510, 574, 638,  708,  772, 842,
                                                       906, 970, 1034, 1104, 1168};

    for (int n = 0; n < 4; ++n)
    {
        auto& op = operators[(size_t) n];
        const int dy = 101 * n;
        placeCombo (op.wave, 336, 164 + dy, 112, 22);
        op.am.button.setBounds (336, 190 + dy, 44, 18);

        const auto knobs = op.knobs();
        for (size_t k = 0; k < knobs.size(); ++k)
            placeKnob (*knobs[k], operatorKnobX[k], 146 + dy, operatorKnobSize, operatorKnobSize);
    }

    slopeCaption->setBounds (30, 714, 90, 16);
    filterSlope.setBounds (30, 730, 90, 26);
    placeKnob (cutoff, 150, 718);
    placeKnob (reso, 234, 718);
    placeKnob (filterEnv, 342, 718);
    placeKnob (filterKey, 426, 718);
    placeKnob (filterLfo, 510, 718);
    placeKnob (filterWheel, 594, 718);
    placeKnob (filterAttack, 702, 718);
    placeKnob (filterDecay, 786, 718);
    placeKnob (filterSustain, 870, 718);
    placeKnob (filterRelease, 954, 718);

    placeKnob (brightness, 836, 574);
    placeKnob (velBright, 936, 574);
    placeKnob (wheelBright, 1036, 574);
    placeKnob (tone, 1136, 574);

    placeCombo (lfoWave, 28, 572, 112, 24);
    lfoSync.button.setBounds (28, 618, 46, 24);
    placeCombo (lfoDivision, 78, 618, 62, 24);
    placeKnob (lfoRate, 150, 574);
    placeKnob (lfoDelay, 216, 574);
    placeKnob (lfoPitch, 282, 574);
    placeKnob (lfoAmp, 348, 574);

    modeCaption->setBounds (448, 554, 130, 16);
    voiceMode.setBounds (448, 570, 130, 26);
    legato.button.setBounds (516, 620, 62, 24);
    bendRange.slider.setBounds (448, 620, 62, 24);
    bendRange.caption.setBounds (448, 604, 62, 14);
    placeKnob (modWheel, 722, 533, 72, 12);
    placeKnob (pitchBend, 608, 533, 72, 12);
    placeKnob (glide, 594, 574);
    placeKnob (spread, 660, 574);
    placeKnob (wheelVibrato, 726, 574);

    arpOn.button.setBounds (28, 854, 66, 26);
    arpHold.button.setBounds (28, 894, 66, 26);
    placeCombo (arpMode, 106, 860, 100, 24);
    placeCombo (arpOctaves, 106, 910, 100, 24);
    placeCombo (arpRate, 216, 860, 84, 24);
    placeKnob (arpGate, 312, 862);

    delaySync.button.setBounds (410, 844, 84, 22);
    delayPingPong.button.setBounds (410, 870, 84, 22);
    placeCombo (delayDivision, 410, 912, 84, 24);
    placeKnob (delayTime, 504, 862);
    placeKnob (delayFeedback, 570, 862);
    placeKnob (delayTone, 636, 862);
    placeKnob (delayMix, 702, 862);

    placeKnob (reverbSize, 800, 862);
    placeKnob (reverbDamping, 866, 862);
    placeKnob (reverbMix, 932, 862);

    chorusCaption->setBounds (1030, 840, 120, 16);
    chorus.setBounds (1030, 856, 120, 26);
    placeKnob (output, 1154, 862);
    meter.setBounds (1224, 842, 10, 98);
    scope.setBounds (884, 10, 360, 64);
    presetBar.setBounds (884, 82, 360, 26);
}

juce::Colour OrvaneFMEditor::operatorAccent (int index) const noexcept
{
    const auto& row = AlgorithmTable[(size_t) juce::jlimit (0, 7, lastAlgorithm)];
    return row.isCarrier[(size_t) index] ? juce::Colour (NeonPalette::Pink)
                                         : juce::Colour (NeonPalette::Cyan);
}

void OrvaneFMEditor::timerCallback()
{
    // 1. Operator roles follow the algorithm.
    if (const int algorithm = algorithmSelector.getSelectedIndex(); algorithm != lastAlgorithm)
    {
        lastAlgorithm = algorithm;

        for (int n = 0; n < 4; ++n)
        {
            const auto accent = operatorAccent (n);
            for (auto* knob : operators[(size_t) n].roleKnobs())
            {
                knob->slider.setColour (juce::Slider::rotarySliderFillColourId, accent);
                knob->slider.repaint();
                // A colour change makes the slider rebuild its value box, which would take focus.
                disableKeyboardFocus (knob->slider);
            }
        }

        repaint();
    }

    // 2. The diagram reads its parameters while painting.
    algorithmView.repaint();

    // 3. Effective ratio per operator: (1 + fine) × ratio, a ratio of 0 meaning one half.
    for (int n = 0; n < 4; ++n)
    {
        const int coarse = juce::roundToInt (rawValue (rawRatio[(size_t) n]));
        const float ratio = (1.0f + rawValue (rawFine[(size_t) n])) * (coarse == 0 ? 0.5f : (float) coarse);

        if (ratio != lastRatio[(size_t) n])
        {
            lastRatio[(size_t) n] = ratio;
            repaint (324, 120 + 101 * n, 180, 44);
        }
    }

    // 4.-7. Controls that do not apply in the current mode are dimmed, never disabled.
    const bool lfoSynced = rawValue (rawLfoSync) >= 0.5f;
    lfoRate.setDimmed (lfoSynced);
    lfoDivision.setDimmed (! lfoSynced);

    legato.button.setAlpha (voiceMode.getSelectedIndex() != 0 ? 1.0f : 0.4f);

    const bool arpActive = rawValue (rawArpOn) >= 0.5f;
    arpMode.setDimmed (! arpActive);
    arpOctaves.setDimmed (! arpActive);
    arpRate.setDimmed (! arpActive);
    arpGate.setDimmed (! arpActive);
    arpHold.button.setAlpha (arpActive ? 1.0f : 0.4f);

    const bool delaySynced = rawValue (rawDelaySync) >= 0.5f;
    delayTime.setDimmed (delaySynced);
    delayDivision.setDimmed (! delaySynced);

    // 8. The streaming floor.
    gridPhase += 1.0f / 18.0f;
    if (gridPhase >= 1.0f)
        gridPhase -= 1.0f;
    repaint (0, 83, getWidth(), 30);

    // 9. MIDI activity lines under the on-screen bend and wheel.
    const float midiBend = fmProcessor.midiPitchBend.load (std::memory_order_relaxed);
    const float midiWheel = fmProcessor.midiModWheel.load (std::memory_order_relaxed);
    if (std::abs (midiBend - lastMidiBend) > 0.002f || std::abs (midiWheel - lastMidiWheel) > 0.002f)
    {
        lastMidiBend = midiBend;
        lastMidiWheel = midiWheel;
        repaint (572, 532, 226, 18);
    }

    // 10. Meter ballistics; the peak is consumed so that none between two ticks is lost.
    meter.displayLevel =
        Meter::nextLevel (meter.displayLevel, fmProcessor.displayTaps.outputPeak.exchange (0.0f));
    meter.repaint();
    scope.repaint();

    // 11.
    presetBar.refresh();

    // 12. Voice lamps.
    if (const int voices = fmProcessor.displayTaps.activeVoiceCount.load (std::memory_order_relaxed);
        voices != lastVoiceCount)
    {
        lastVoiceCount = voices;
        repaint (sections()[8].bounds);
    }
}

void OrvaneFMEditor::paint (juce::Graphics& g)
{
    // The static scene is rendered once per display scale and algorithm (the operator frames
    // take the role colours); each paint draws the image and the live overlays on top.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (backgroundCache.isNull() || scale != backgroundScale || lastAlgorithm != backgroundAlgorithm)
    {
        backgroundScale = scale;
        backgroundAlgorithm = lastAlgorithm;
        backgroundCache = juce::Image (juce::Image::RGB, juce::roundToInt ((float) getWidth() * scale),
                                       juce::roundToInt ((float) getHeight() * scale), true);
        juce::Graphics cacheGraphics (backgroundCache);
        cacheGraphics.addTransform (juce::AffineTransform::scale (scale));
        renderBackground (cacheGraphics);
    }

    if (! g.isClipEmpty())
        g.drawImageTransformed (backgroundCache, juce::AffineTransform::scale (1.0f / scale));

    drawOverlays (g);
}

namespace
{
const juce::Colour neonGreen (0xff35ff8a);

constexpr std::array<float, 20> mountainHeights{0,  9, 4, 14, 7,  3, 11, 18, 8, 5,
                                                12, 6, 2, 10, 16, 9, 4,  13, 7, 0};

struct Crater
{
    float dx, dy, r, alpha; // offsets and radius in moon radii
};
constexpr std::array<Crater, 6> craters{{{-0.35f, -0.25f, 0.28f, 0.22f},
                                         {0.25f, 0.15f, 0.36f, 0.18f},
                                         {-0.10f, 0.45f, 0.18f, 0.20f},
                                         {0.45f, -0.40f, 0.14f, 0.20f},
                                         {-0.55f, 0.20f, 0.12f, 0.18f},
                                         {0.05f, -0.55f, 0.10f, 0.16f}}};

constexpr float horizonY = 84.0f;
constexpr float moonX = 630.0f, moonY = 38.0f, moonRadius = 27.0f;
constexpr juce::int64 starSeed = 5719970;
} // namespace

void OrvaneFMEditor::renderBackground (juce::Graphics& g)
{
    using namespace NeonPalette;
    const auto W = (float) getWidth(), H = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0c0620), 0.0f, 112.0f,
                                             juce::Colour (0xff160830), 0.0f, H, false));
    g.fillAll();

    juce::ColourGradient sky (juce::Colour (0xff030716), 0.0f, 0.0f, juce::Colour (0xff0b2230), 0.0f,
                              horizonY, false);
    sky.addColour (0.75, juce::Colour (0xff081a2c));
    g.setGradientFill (sky);
    g.fillRect (0.0f, 0.0f, W, horizonY);

    // A fixed seed: the same sky on every run and every machine.
    juce::Random random (starSeed);
    const juce::Colour starColour (0xffdff6ff);
    for (int i = 0; i < 110; ++i)
    {
        const float u1 = random.nextFloat(), u2 = random.nextFloat(), u3 = random.nextFloat(),
                    u4 = random.nextFloat();
        const float x = W * u1, y = 72.0f * u2;
        const float size = u3 < 0.12f ? 2.0f : 1.2f;
        const float brightness = (1.0f - y / 84.0f) * (0.65f * u4) + 0.25f;

        g.setColour (starColour.withAlpha (brightness));
        g.fillEllipse (x, y, size, size);
        if (size == 2.0f)
        {
            g.setColour (starColour.withAlpha (brightness * 0.25f));
            g.fillEllipse (x - 1.5f, y - 1.5f, size + 3.0f, size + 3.0f);
        }
    }

    for (int k = 6; k >= 1; --k)
    {
        const float radius = moonRadius + 5.0f * (float) k;
        g.setColour (juce::Colour (0xff9fffd0).withAlpha (0.035f));
        g.fillEllipse (moonX - radius, moonY - radius, 2.0f * radius, 2.0f * radius);
    }

    const juce::Rectangle<float> moon (moonX - moonRadius, moonY - moonRadius, 2.0f * moonRadius,
                                       2.0f * moonRadius);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff4fbff), 616.5f, 21.8f,
                                             juce::Colour (0xffa9c3d6), 646.2f, 56.9f, true));
    g.fillEllipse (moon);

    for (const auto& c : craters)
    {
        const float d = 2.0f * moonRadius * c.r;
        const juce::Rectangle<float> box (moonX + moonRadius * c.dx - d / 2.0f,
                                          moonY + moonRadius * c.dy - d / 2.0f, d, d);
        g.setColour (juce::Colour (0xff6f8aa0).withAlpha (c.alpha + 0.15f));
        g.fillEllipse (box);
        g.setColour (White.withAlpha ((juce::uint8) 64));
        g.drawEllipse (box.translated (-0.6f, -0.6f), 0.6f);
    }

    {
        const juce::Graphics::ScopedSaveState state (g);
        juce::Path disc;
        disc.addEllipse (moon);
        g.reduceClipRegion (disc);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x003a5068), 624.6f, 32.6f,
                                                 juce::Colour (0x903a5068), 657.0f, 65.0f, false));
        g.fillRect (moon);
    }

    juce::Path mountains;
    mountains.startNewSubPath (0.0f, horizonY);
    for (size_t i = 0; i < mountainHeights.size(); ++i)
        mountains.lineTo ((float) i * W / 19.0f, horizonY - mountainHeights[i]);
    mountains.lineTo (W, horizonY);
    mountains.closeSubPath();
    g.setColour (juce::Colour (0xff061220));
    g.fillPath (mountains);
    g.setColour (neonGreen.withAlpha ((juce::uint8) 89));
    g.strokePath (mountains, juce::PathStrokeType (1.0f));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff04140f), 0.0f, horizonY,
                                             juce::Colour (0xff0c0620), 0.0f, 112.0f, false));
    g.fillRect (0.0f, horizonY, W, 28.0f);

    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, 84, getWidth(), 28);
        g.setColour (neonGreen.withAlpha ((juce::uint8) 128));
        for (int i = -30; i <= 30; ++i)
            g.drawLine (630.0f + 6.0f * (float) i, horizonY, 630.0f + 70.0f * (float) i, 142.0f, 1.0f);
    }

    drawHeaderTitle (g);

    const auto& table = sections();
    drawPanel (g, table[0].bounds, table[0].title, table[0].accent, table[0].subtitle);

    for (int n = 0; n < 4; ++n)
    {
        const auto area = operatorSection (n);
        drawPanel (g, area, "OP " + juce::String (n + 1), operatorAccent (n), "");

        g.setColour (Outline);
        for (const int x : {704, 838, 1100})
            g.fillRect (x, area.getY() + 14, 1, 71);
    }

    for (size_t i = 1; i < table.size(); ++i)
    {
        drawPanel (g, table[i].bounds, table[i].title, table[i].accent, table[i].subtitle);

        if (i == 1) // FILTER: after RESO and after MOD WHEEL
        {
            g.setColour (Outline);
            for (const int x : {322, 682})
                g.fillRect (x, 704, 1, 90);
        }
    }
}

void OrvaneFMEditor::drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                                juce::Colour accent, const juce::String& subtitle)
{
    const auto r = area.toFloat();
    g.setColour (juce::Colour (0xd8150b2e));
    g.fillRoundedRectangle (r, 7.0f);

    juce::Path frame;
    frame.addRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                               juce::jmax (r.getHeight() - 1.0f, 0.0f),
                               juce::jmin (7.0f, r.getWidth() / 2.0f, r.getHeight() / 2.0f));

    for (int n = 3; n >= 1; --n)
    {
        g.setColour (accent.withAlpha ((float) (4 - n) * 0.045f));
        g.strokePath (frame, juce::PathStrokeType (2.5f * (float) n + 1.0f, juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));
    }
    g.setColour (accent.withAlpha ((juce::uint8) 140));
    g.strokePath (frame,
                  juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto titleFont = neonFont (13.0f, juce::Font::bold | juce::Font::italic);
    g.setFont (titleFont);
    g.setColour (accent.withAlpha ((juce::uint8) 64));
    g.drawText (title, area.getX() + 12, area.getY() + 7, 260, 18, juce::Justification::centredLeft, true);
    g.setColour (accent.brighter (0.2f));
    g.drawText (title, area.getX() + 12, area.getY() + 6, 260, 18, juce::Justification::centredLeft, true);

    if (subtitle.isNotEmpty())
    {
        const int titleWidth = (int) std::ceil (titleFont.getStringWidthFloat (title));
        g.setColour (NeonPalette::TextDim);
        g.setFont (juce::Font (10.0f, juce::Font::plain));
        g.drawText (subtitle, area.getX() + titleWidth + 20, area.getY() + 7, 300, 17,
                    juce::Justification::centredLeft, true);
    }
}

void OrvaneFMEditor::drawHeaderTitle (juce::Graphics& g)
{
    using namespace NeonPalette;

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (neonFont (44.0f, juce::Font::bold | juce::Font::italic), "ORVANE FM", 22.0f, 8.0f,
                          480.0f, 52.0f, juce::Justification::centredLeft, 1);
    juce::Path outline;
    glyphs.createPath (outline);

    g.setColour (Pink.withAlpha ((juce::uint8) 18));
    for (int n = 4; n >= 1; --n)
        g.strokePath (outline, juce::PathStrokeType (2.5f * (float) n, juce::PathStrokeType::mitered,
                                                     juce::PathStrokeType::butt));

    g.setColour (Cyan.withAlpha ((juce::uint8) 178));
    g.fillPath (outline, juce::AffineTransform::translation (2.5f, 2.5f));

    // Chrome: a hard step from white to violet at the middle of the letters.
    const auto bounds = outline.getBounds();
    juce::ColourGradient face (juce::Colour (0xffd8f8ff), 0.0f, bounds.getY(), Pink, 0.0f, bounds.getBottom(),
                               false);
    face.addColour (0.48, White);
    face.addColour (0.52, juce::Colour (0xff5b2a86));
    face.addColour (0.75, juce::Colour (0xffff6ec7));
    g.setGradientFill (face);
    g.fillPath (outline);

    g.setColour (White.withAlpha ((juce::uint8) 204));
    g.strokePath (outline, juce::PathStrokeType (0.8f));

    g.setColour (Cyan);
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    g.drawText ("4 - O P E R A T O R   F M", 26, 60, 260, 16, juce::Justification::centredLeft, true);
    g.setColour (TextDim);
    g.setFont (juce::Font (10.5f, juce::Font::plain));
    g.drawText ("Quillmere  v0.2.0", 250, 60, 200, 16, juce::Justification::centredLeft, true);
}

void OrvaneFMEditor::drawOverlays (juce::Graphics& g)
{
    using namespace NeonPalette;
    const int width = getWidth();
    const auto W = (float) width;

    // Each group is skipped when the paint's clip does not reach it (most paints are small).
    if (g.clipRegionIntersects ({0, 83, width, 30}))
    {
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (0, 85, width, 28);
            for (int i = 0; i < 24; ++i)
            {
                const float t = (float) (i + 1) - gridPhase;
                if (t <= 0.05f)
                    continue;
                const float y = horizonY + 27.0f / t;
                if (y > 113.0f)
                    continue;
                g.setColour (neonGreen.withAlpha (juce::jmin (2.5f / t, 1.0f) * 0.6f));
                g.fillRect (0.0f, y, W, t < 1.5f ? 1.5f : 1.0f);
            }
        }

        if (width > 0)
        {
            g.setColour (neonGreen);
            g.fillRect (0.0f, horizonY, W, 1.0f);
            g.setColour (neonGreen.withAlpha ((juce::uint8) 64));
            g.fillRect (0.0f, 83.0f, W, 3.0f);
        }
    }

    for (int n = 0; n < 4; ++n)
    {
        const int dy = 101 * n;
        if (! g.clipRegionIntersects ({336, 127 + dy, 160, 33}))
            continue;

        const bool carrier =
            AlgorithmTable[(size_t) juce::jlimit (0, 7, lastAlgorithm)].isCarrier[(size_t) n];
        g.setColour ((carrier ? Pink : Cyan).withAlpha ((juce::uint8) 230));
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText (carrier ? "CARRIER" : "MODULATOR", 384, 127 + dy, 80, 16,
                    juce::Justification::centredLeft, true);

        g.setColour (Text);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawText ("x" + juce::String (lastRatio[(size_t) n], 2), 336, 144 + dy, 160, 16,
                    juce::Justification::centredLeft, true);
    }

    if (g.clipRegionIntersects ({572, 532, 226, 18}))
    {
        g.setColour (TextDim);
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText ("BEND", 572, 532, 34, 18, juce::Justification::centredLeft, true);
        g.drawText ("MOD", 692, 532, 30, 18, juce::Justification::centredLeft, true);

        g.setColour (Surface);
        g.fillRoundedRectangle (608.0f, 547.0f, 72.0f, 3.0f, 3.0f);
        g.fillRoundedRectangle (722.0f, 547.0f, 72.0f, 3.0f, 3.0f);

        // The bend line grows from the middle of its track, the wheel line from the left.
        const float centre = 644.0f, p = centre + 36.0f * lastMidiBend;
        const float left = juce::jmin (p, centre) - 1.0f, right = juce::jmax (p, centre) + 1.0f;
        g.setColour (Cyan);
        g.fillRoundedRectangle (left, 547.0f, right - left, 3.0f, 2.0f);
        g.setColour (Violet);
        g.fillRoundedRectangle (722.0f, 547.0f, juce::jmax (72.0f * lastMidiWheel, 2.0f), 3.0f, 2.0f);
    }

    if (g.clipRegionIntersects ({1025, 894, 130, 46}))
    {
        g.setColour (TextDim);
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText ("VOICES", 1030, 894, 120, 14, juce::Justification::centredLeft, true);

        for (int j = 0; j < 16; ++j)
        {
            const float x = 1030.0f + 15.0f * (float) (j % 8), y = 912.0f + 14.0f * (float) (j / 8);
            if (j < lastVoiceCount)
            {
                g.setColour (Cyan.withAlpha ((juce::uint8) 64));
                g.fillEllipse (x - 3.0f, y - 3.0f, 15.0f, 15.0f);
                g.setColour (Cyan);
                g.fillEllipse (x, y, 9.0f, 9.0f);
            }
            else
            {
                g.setColour (Surface);
                g.fillEllipse (x, y, 9.0f, 9.0f);
            }
        }
    }
}
