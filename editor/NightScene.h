#pragma once

#include "editor/NeonPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <functional>

/** The editor's canvas: the night scene with the title and the section frames (rendered once
    into an image at the true pixel scale and kept), the live readouts drawn over it on every
    paint, and the controls as its children. The editor zooms it as a whole; everything inside
    is in canvas units, 1260 × 962. Message thread only. */
class NightScene : public juce::Component
{
public:
    static constexpr int canvasWidth = 1260, canvasHeight = 962;

    /** A framed section of the canvas. */
    struct Section
    {
        const char* title;
        juce::Rectangle<int> bounds;
        juce::Colour accent;
        const char* subtitle;
    };

    /** The sections other than the operator rows, in drawing order; OUTPUT last. */
    static const std::array<Section, 9>& sections();

    /** The frame of operator n (0..3); its accent is Pink for a carrier, Cyan for a modulator. */
    static juce::Rectangle<int> operatorSection (int index) { return {324, 120 + 101 * index, 920, 95}; }

    /** Where the readouts are drawn, the areas to repaint when their values change. */
    static juce::Rectangle<int> floorStrip() { return {0, 83, canvasWidth, 30}; }
    static juce::Rectangle<int> ratioArea (int index) { return {324, 120 + 101 * index, 180, 44}; }
    static juce::Rectangle<int> midiActivityArea() { return {572, 532, 226, 18}; }

    /** A control waiting for a MIDI controller: outlined in its accent. */
    struct LearnMark
    {
        juce::Rectangle<int> bounds;
        juce::Colour accent;

        bool operator== (const LearnMark& other) const
        {
            return bounds == other.bounds && accent == other.accent;
        }
    };

    /** The area a learn mark's outline covers. */
    static juce::Rectangle<int> learnMarkArea (juce::Rectangle<int> control) { return control.expanded (4); }

    NightScene();

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** Draws the static layer (sky, moon, mountains, floor, title, frames) in canvas units. */
    void renderBackground (juce::Graphics& g);

    /** The floor lines move by a fixed step per timer tick and repeat after this many ticks. */
    static constexpr int floorFrameCount = 18;

    /** One step of the streaming floor: gridPhase becomes the next of 0, 1/18 ... 17/18. */
    void advanceFloor() noexcept;

    /** How many floor strip images have been made so far (each one once per pixel scale). */
    int floorFramesMade() const noexcept { return framesMade; }

    /** The right button on the background (or Ctrl-click). */
    std::function<void()> onContextMenu;

    /** The carrier flag of operator n in the current algorithm. */
    bool isCarrier (int index) const noexcept;
    juce::Colour operatorAccent (int index) const noexcept;

    /** How far a voice lamp moves for its voice's own bend in semitones: up for a bend up, a
        pixel for every two semitones and at most three, in half pixels. */
    static float lampOffset (float bendSemitones) noexcept
    {
        const float pixels = juce::jlimit (-3.0f, 3.0f, bendSemitones / 2.0f);
        return std::round (pixels * 2.0f) / 2.0f;
    }

    // The values the readouts show, kept current by the editor's timer.
    int lastVoiceCount = -1;
    std::array<float, 16> lastVoiceBends{}; // each lit lamp's voice's own bend, semitones
    int lastAlgorithm = -1;
    std::array<float, 4> lastRatio{};
    float lastMidiBend = 0.0f, lastMidiWheel = 0.0f;
    float gridPhase = 0.0f; // of the floor lines, in their spacing: floorTick / floorFrameCount
    juce::Array<LearnMark> learnMarks;
    juce::Array<LearnMark> controllerMarks; // controls that follow a MIDI controller: a dot filling bounds
    float learnPulse = 0.0f;                // 0..1, the brightness of the learn outlines

    // The cached static layer, per pixel scale and algorithm.
    juce::Image backgroundCache;
    float backgroundScale = 0.0f;
    int backgroundAlgorithm = -1;

private:
    void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                    juce::Colour accent, const juce::String& subtitle);
    void drawHeaderTitle (juce::Graphics& g);
    void drawFloor (juce::Graphics& g, float phase) const;
    const juce::Image& floorFrame (int index);
    juce::Range<int> floorRows() const noexcept;
    void drawOverlays (juce::Graphics& g);
    void drawLearnMarks (juce::Graphics& g);

    int floorTick = 0;

    // The cache in three bands: the rows above the floor strip, the strip as one image per floor
    // phase (the cache's strip with the moving lines and the horizon drawn in), the rows below.
    juce::Image sceneAboveFloor, sceneBelowFloor;
    std::array<juce::Image, floorFrameCount> floorFrames;
    float floorFramesScale = 0.0f;
    int framesMade = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NightScene)
};
