#pragma once

#include "effects/DisplayTaps.h"
#include "effects/MasterChain.h"
#include "engine/TuningHandOver.h"
#include "engine/VoiceEngine.h"
#include "plugin/BlockSnapshot.h"
#include "plugin/MidiLearn.h"
#include "plugin/MidiLearnTarget.h"
#include "presets/MpeState.h"
#include "presets/PresetManager.h"
#include "presets/TuningManager.h"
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
    bool supportsMPE() const override { return true; }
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
    /** The session's tuning: loads, the current one and its file names (message thread, tools). */
    TuningManager& getTuningManager() { return tuningManager; }
    /** The session's per-note expression settings (any thread); kept in the host state, not in
        presets. */
    SharedMpeSettings& getMpeSettings() noexcept { return mpeSettings; }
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

    juce::AudioProcessorValueTreeState parameters;

private:
    /** The map as the editor sees it: by parameter, on the message thread. */
    struct LearnTarget final : MidiLearnTarget
    {
        explicit LearnTarget (MidiLearn& m)
            : map (m)
        {
        }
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

    MidiLearn midiLearn{*this};
    LearnTarget learnTarget{midiLearn};
    PresetManager presetManager;
    UndoHistory undoHistory{*this, presetManager, [this] { return midiLearn.isApplying(); }};

public:
    // Published for the editor: written on the audio thread, read on the message thread.
    DisplayTaps displayTaps;
    std::atomic<float> midiPitchBend{0.0f};
    std::atomic<float> midiModWheel{0.0f};

private:
    void dispatchMidi (const juce::MidiMessageMetadata& event);
    void publishVoiceBends() noexcept;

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
        explicit DeferredProgram (OrvaneFMProcessor& p)
            : owner (p)
        {
            startTimer (50);
        }
        ~DeferredProgram() override { stopTimer(); }
        void timerCallback() override;
        OrvaneFMProcessor& owner;
        std::atomic<int> pending{-1};
        std::atomic<std::thread::id> messageThread{};
    };

    juce::StringArray programNames, programPresetNames;
    std::atomic<int> currentProgram{0};
    std::atomic<std::thread::id> audioThread{};
    static_assert (std::atomic<std::thread::id>::is_always_lock_free);
    DeferredProgram deferredProgram{*this};

    std::array<const std::atomic<float>*, ParameterSet::numParameters> liveValues{};
    ParameterValues blockValues;
    double sampleRate = 48000.0;
    VoiceEngine engine;
    // The tuning's hand-over to the audio thread, which the tuning manager publishes to.
    TuningHandOver tuningHandOver;
    TuningManager tuningManager{tuningHandOver};
    SharedMpeSettings mpeSettings;
    MasterChain masterChain;
    double internalBeatClock = 0.0;
    double blockTempo = 120.0;
    std::unique_ptr<StandaloneSignalQuit> signalQuit; // Standalone app only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneFMProcessor)
};
