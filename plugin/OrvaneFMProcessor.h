#pragma once

#include "effects/DisplayTaps.h"
#include "plugin/MidiLearnTarget.h"
#include "effects/MasterChain.h"
#include "engine/TuningHandOver.h"
#include "engine/VoiceEngine.h"
#include "files/Tuning.h"
#include "plugin/BlockSnapshot.h"
#include "plugin/MidiLearn.h"
#include "presets/PresetManager.h"
#include "presets/UndoHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class StandaloneSignalQuit;

/** The plug-in's processor: parameters, presets, voice engine and master chain. */
class OrvaneFMProcessor : public juce::AudioProcessor
{
public:
    OrvaneFMProcessor();
    ~OrvaneFMProcessor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool supportsMPE() const override { return false; }
    double getTailLengthSeconds() const override;
    bool supportsDoublePrecisionProcessing() const override { return false; }

    // The programs are "Init" and the factory bank, named as their presets ("Factory/Keys/Tine
    // Piano"); choosing one loads that preset as the preset bar does.
    int getNumPrograms() override { return programNames.size(); }
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override { return programNames[index]; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    PresetManager& getPresetManager() { return presetManager; }
    /** The editor's Undo and Redo items act on this (message thread). */
    UndoHistory& getUndoHistory() { return undoHistory; }
    /** The editor's Learn / Forget items act on the MIDI learn map through this. */
    virtual MidiLearnTarget* getMidiLearnTarget() { return &learnTarget; }

    /** The controller-to-parameter map, kept in the host state. */
    MidiLearn& getMidiLearn() noexcept { return midiLearn; }

    /** The musical position the engine follows while the host is stopped, in beats. */
    double getInternalBeatClock() const { return internalBeatClock; }

    /** The tempo of the last block, in beats per minute, limited to 20..400. */
    double getBlockTempo() const { return blockTempo; }

    /** What a tuning load gave: loaded, or the error's one line for the user and the line of the
        file it points at (0 when it is about a whole file). */
    struct TuningResult
    {
        bool loaded = false;
        int line = 0;
        juce::String message;
    };

    // The tuning, for the editor (message thread) and tools. Each load either replaces the whole
    // tuning, which the voices play from the next block on, or fails and changes nothing. The
    // tuning travels in the host state, not in presets.

    /** A tuning from the texts of a .scl and a .kbm file; an empty text is the standard scale or
        mapping. */
    TuningResult loadTuningTexts (std::string scaleText, std::string mappingText);
    /** A tuning from a .scl and a .kbm file; juce::File() stands for the standard one. */
    TuningResult loadTuningFiles (const juce::File& scaleFile, const juce::File& mappingFile);
    /** A new scale with the current mapping, or a new mapping with the current scale. */
    TuningResult loadScaleFile (const juce::File& scaleFile);
    TuningResult loadMappingFile (const juce::File& mappingFile);
    /** Back to standard tuning. */
    void resetTuning();
    /** The current scale's description ("12 equal" for standard tuning). */
    juce::String getTuningDescription() const;
    bool isTuningStandard() const;
    /** A copy of the current tuning. */
    Tuning getTuning() const;

    /** The names of the files the current scale and mapping were loaded from ("19-equal.scl");
        empty for the standard one and for a text given without a file. Saved with the tuning. */
    struct TuningFileNames
    {
        juce::String scale, mapping;
    };
    TuningFileNames getTuningFileNames() const;

    /** Grows with every change of the tuning; the editor compares it to know when to refresh. */
    juce::uint32 getTuningChangeCount() const noexcept { return tuningChanges.load(); }

    juce::AudioProcessorValueTreeState parameters;

private:
    /** The map as the editor sees it: by parameter, on the message thread. */
    struct LearnTarget final : MidiLearnTarget
    {
        explicit LearnTarget (MidiLearn& m) : map (m) {}
        int learntController (ParamId id) const override { return map.getControllerFor ((int) id); }
        bool isLearning (ParamId id) const override { return map.isLearning ((int) id); }
        void learn (ParamId id) override { map.beginLearning ((int) id); }
        void forget (ParamId id) override { map.forget ((int) id); }
        void cancelLearning (ParamId id) override
        {
            if (map.isLearning ((int) id))
                map.cancelLearning();
        }
        MidiLearn& map;
    };

    MidiLearn midiLearn { *this };
    LearnTarget learnTarget { midiLearn };
    PresetManager presetManager;
    UndoHistory undoHistory { *this, presetManager, [this] { return midiLearn.isApplying(); } };

public:
    // Published for the editor: written on the audio thread, read on the message thread.
    DisplayTaps displayTaps;
    std::atomic<float> midiPitchBend { 0.0f };
    std::atomic<float> midiModWheel { 0.0f };

private:
    void dispatchMidi (const juce::MidiMessageMetadata& event);

    void applyTuning (Tuning newTuning, TuningFileNames names);
    TuningResult loadTuning (ScalaFiles::Result<Tuning> result, TuningFileNames names = {});
    /** The state's tuning element as the copy for the host carries it (none for standard tuning). */
    void addTuningTo (juce::ValueTree& state) const;
    /** Takes the tuning element out of a state about to be loaded and applies it; a state without
        one is standard tuning, a bad one leaves the tuning as it was. */
    void takeTuningFrom (juce::ValueTree& state);

    /** The live parameter values, read once for the block, as the engine and the chain take them;
        a learnt controller's move counts from the block after it arrived. */
    BlockSnapshot readSnapshot();

    /** Loads program index now: Init or a factory preset. Never on the audio thread. */
    void loadProgram (int index);
    /** True on the thread that last ran processBlock, unless that is the message thread (a host
        that processes there does not process while it changes programs); the message thread is
        known from the first tick of the timer that applies deferred programs. */
    bool isOnAudioThread() const;
    void currentPresetNameChanged (const juce::String& name);

    /** Applies, on the message thread, a program that a host chose on the audio thread. */
    struct DeferredProgram final : private juce::Timer
    {
        explicit DeferredProgram (OrvaneFMProcessor& p) : owner (p) { startTimer (50); }
        ~DeferredProgram() override { stopTimer(); }
        void timerCallback() override;
        OrvaneFMProcessor& owner;
        std::atomic<int> pending { -1 };
        std::atomic<std::thread::id> messageThread {};
    };

    juce::StringArray programNames, programPresetNames;
    std::atomic<int> currentProgram { 0 };
    std::atomic<std::thread::id> audioThread {};
    static_assert (std::atomic<std::thread::id>::is_always_lock_free);
    DeferredProgram deferredProgram { *this };

    std::array<const std::atomic<float>*, ParameterSet::numParameters> liveValues{};
    ParameterValues blockValues;
    double sampleRate = 48000.0;
    VoiceEngine engine;
    // The tuning and its hand-over to the audio thread; the lock serialises the message thread's
    // and the host's state thread's changes and is never taken on the audio thread.
    mutable std::mutex tuningLock;
    Tuning tuning;
    TuningFileNames tuningFileNames;
    std::atomic<juce::uint32> tuningChanges { 0 };
    TuningHandOver tuningHandOver;
    MasterChain masterChain;
    double internalBeatClock = 0.0;
    double blockTempo = 120.0;
    std::unique_ptr<StandaloneSignalQuit> signalQuit; // Standalone app only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneFMProcessor)
};
