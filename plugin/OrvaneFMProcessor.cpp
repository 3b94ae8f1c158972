#include "plugin/OrvaneFMProcessor.h"

#include "editor/OrvaneFMEditor.h"
#include "plugin/BlockLoop.h"
#include "plugin/ParameterLayout.h"
#include "plugin/PluginIdentity.h"
#include "plugin/StandaloneSignalQuit.h"
#include "presets/FactoryBank.h"
#include "presets/StateFormat.h"

#include <cmath>

namespace
{
constexpr double defaultTempo = 120.0;
constexpr double minimumTempo = 20.0;
constexpr double maximumTempo = 400.0;
constexpr float voiceOutputScale = 0.3f;

// In the host state only, when the sound differed from the preset it is named after.
const juce::Identifier presetModifiedProperty ("presetModified");

struct BlockTiming
{
    double tempo = defaultTempo;
    double ppq = 0.0;
    bool playing = false;
};

// A host that reports no position, or a non-finite one, is treated as one that reports nothing.
BlockTiming readPlayHead (juce::AudioPlayHead* playHead)
{
    BlockTiming timing;

    if (playHead != nullptr)
    {
        if (const auto position = playHead->getPosition())
        {
            if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm))
                timing.tempo = *bpm;
            if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
                timing.ppq = *ppq;
            timing.playing = position->getIsPlaying();
        }
    }

    timing.tempo = juce::jlimit (minimumTempo, maximumTempo, timing.tempo);
    return timing;
}
} // namespace

OrvaneFMProcessor::OrvaneFMProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, PluginIdentity::stateType, createParameterLayout())
    , presetManager (*this, parameters, PluginIdentity::name, PluginIdentity::presetExtension)
    , engine (midiPitchBend, midiModWheel)
{
    for (int i = 0; i < ParameterSet::numParameters; ++i)
    {
        liveValues[(size_t) i] = parameters.getRawParameterValue (ParameterSet::all()[(size_t) i].id);
        jassert (liveValues[(size_t) i] != nullptr);
        jassert (midiLearn.indexOf (ParameterSet::all()[(size_t) i].id) == i);
    }

    // Hosts list the programs as the bank names them ("Keys/Tine Piano"); each loads its preset
    // from the factory folder ("Factory/Keys/Tine Piano").
    programNames.add ("Init");
    programPresetNames.add ("Init");
    for (const auto& entry : getFactoryBank())
    {
        programNames.add (entry.name);
        programPresetNames.add (PresetManager::factoryPresetName (entry));
    }
    presetManager.onCurrentPresetNameChanged = [this] (const juce::String& name)
    { currentPresetNameChanged (name); };
    presetManager.setBeforeStateChange ([this] { midiLearn.dropUnappliedValues(); });

    presetManager.installFactoryPresets (getFactoryBank());

    if (wrapperType == wrapperType_Standalone)
        signalQuit = std::make_unique<StandaloneSignalQuit>();
}

OrvaneFMProcessor::~OrvaneFMProcessor() = default;

const juce::String OrvaneFMProcessor::getName() const { return PluginIdentity::name; }

double OrvaneFMProcessor::getTailLengthSeconds() const { return PluginIdentity::tailSeconds; }

// The program named as the current preset, a changed sound included; 0 (Init) for any other name.
int OrvaneFMProcessor::getCurrentProgram() { return currentProgram.load (std::memory_order_relaxed); }

void OrvaneFMProcessor::currentPresetNameChanged (const juce::String& name)
{
    const auto program = juce::jmax (0, programPresetNames.indexOf (name));
    if (currentProgram.exchange (program) != program)
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void OrvaneFMProcessor::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, programNames.size()))
        return;

    // A host that chooses a program on its audio thread has it loaded on the message thread.
    if (isOnAudioThread())
        deferredProgram.pending.store (index);
    else
        loadProgram (index);
}

void OrvaneFMProcessor::loadProgram (int index)
{
    if (index == 0)
        presetManager.resetToInit();
    else if (juce::isPositiveAndBelow (index - 1, (int) getFactoryBank().size()))
        presetManager.loadFactoryPreset (getFactoryBank()[(size_t) index - 1]);
}

bool OrvaneFMProcessor::isOnAudioThread() const
{
    // Lock-free, unlike asking the message manager which thread is its own.
    const auto thisThread = std::this_thread::get_id();
    return thisThread == audioThread.load (std::memory_order_relaxed) &&
           thisThread != deferredProgram.messageThread.load (std::memory_order_relaxed);
}

void OrvaneFMProcessor::DeferredProgram::timerCallback()
{
    messageThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    if (const auto index = pending.exchange (-1); index >= 0)
        owner.loadProgram (index);
}

BlockSnapshot OrvaneFMProcessor::readSnapshot()
{
    // A controller move that the message thread has not applied yet plays now, as a host automation
    // change would. It is asked for before the live value: it is marked applied only once the live
    // value holds it, so one of the two always has the move.
    const bool anyUnapplied = midiLearn.hasUnappliedValues();
    for (int i = 0; i < ParameterSet::numParameters; ++i)
    {
        std::optional<float> unapplied;
        if (anyUnapplied)
            unapplied = midiLearn.unappliedValue (i);
        blockValues.assign (static_cast<ParamId> (i),
                            unapplied.value_or (liveValues[(size_t) i]->load (std::memory_order_relaxed)));
    }
    return makeBlockSnapshot (blockValues, sampleRate);
}

bool OrvaneFMProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void OrvaneFMProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate;
    const auto snapshot = readSnapshot();

    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock, snapshot.engine);
    engine.setMpeSettings (mpeSettings.load());

    const juce::dsp::ProcessSpec spec{sampleRate,
                                      (juce::uint32) juce::jmax (1, maximumExpectedSamplesPerBlock), 2};
    masterChain.prepare (spec, snapshot.chain);

    if (const auto latency = masterChain.getLatencySamples(); latency != getLatencySamples())
        setLatencySamples (latency);

    engine.resetClocks();
    internalBeatClock = 0.0;
}

void OrvaneFMProcessor::releaseResources() {}

void OrvaneFMProcessor::dispatchMidi (const juce::MidiMessageMetadata& event)
{
    const auto decoded = MidiEvent::decode (event.data, event.numBytes);

    // A controller goes to MIDI learn as well; the engine still sees it as before. On a member
    // channel of a zone, controller 74 is one note's timbre and moves no parameter.
    const bool noteTimbre = decoded.number == 74 && engine.getMpeSettings().isMember (decoded.channel);
    if (decoded.kind == MidiEvent::Kind::controller && decoded.number < 0x80 && decoded.value < 0x80 &&
        ! noteTimbre)
        midiLearn.handleController (decoded.number, decoded.value);

    engine.handleMidiEvent (decoded);
}

void OrvaneFMProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    audioThread.store (std::this_thread::get_id(), std::memory_order_relaxed);

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    buffer.clear();

    const auto timing = readPlayHead (getPlayHead());
    blockTempo = timing.tempo;
    const double beatsPerSample = timing.tempo / 60.0 / sampleRate;
    const double startBeat = timing.playing ? timing.ppq : internalBeatClock;

    const auto snapshot = readSnapshot();
    if (const auto* table = tuningHandOver.takeNewest())
        engine.setTuning (*table);
    engine.setMpeSettings (mpeSettings.load());
    engine.beginBlock (snapshot.engine, timing.tempo, timing.playing);

    auto* left = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;
    auto* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    runBlockInRuns (
        midi, numSamples, [this] (const juce::MidiMessageMetadata& event) { dispatchMidi (event); },
        [&] (int begin, int end)
        { engine.renderBlock (startBeat, beatsPerSample, begin, end, left, right); });

    for (auto* channel : {left, right})
        if (channel != nullptr)
            for (int i = 0; i < numSamples; ++i)
                channel[i] *= voiceOutputScale;

    internalBeatClock += (double) numSamples * beatsPerSample;
    displayTaps.activeVoiceCount.exchange (engine.countActiveVoices());
    publishVoiceBends();
    if (engine.takeMpeChangeFromMidi())
        mpeSettings.storeFromMidi (engine.getMpeSettings());

    const auto output = masterChain.process (buffer, numSamples, timing.tempo, snapshot.chain);
    if (left != nullptr && right != nullptr)
        displayTaps.publishOutput (left, right, numSamples, output.peak);
    if (output.nonFinite)
        engine.allSoundOff();
}

void OrvaneFMProcessor::publishVoiceBends() noexcept
{
    // The lamps light for the sounding voices in slot order; each shows its voice's own bend.
    const auto& pool = engine.getPool();
    size_t lamp = 0;
    for (int slot = 0; slot < VoicePool::numVoices; ++slot)
        if (pool.getVoice (slot).isActive())
            displayTaps.voiceBend[lamp++].store (pool.getVoiceExpression (slot).bendSemitones,
                                                 std::memory_order_relaxed);
    for (; lamp < displayTaps.voiceBend.size(); ++lamp)
        displayTaps.voiceBend[lamp].store (0.0f, std::memory_order_relaxed);
}

juce::AudioProcessorEditor* OrvaneFMProcessor::createEditor() { return new OrvaneFMEditor (*this); }

void OrvaneFMProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes and copies under the tree's lock; the name goes on the copy only.
    auto state = parameters.copyState();
    state.setProperty ("presetName", presetManager.getCurrentPresetName(), nullptr);
    if (presetManager.isSoundModified())
        state.setProperty (presetModifiedProperty, true, nullptr);
    midiLearn.writeToState (state);
    tuningManager.addTo (state);
    if (const auto mpe = mpeSettings.load(); mpe != MpeSettings{})
        state.appendChild (MpeState::toValueTree (mpe), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void OrvaneFMProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything that is not a safe, well-formed state of this plug-in is ignored.
    const auto xml = StateFormat::readStateBlob (data, sizeInBytes);
    if (xml == nullptr)
        return;

    // The session's elements (tuning, MIDI learn map, per-note expression) come out before the
    // rest is made a state tree, so that their size never counts against the live tree's.
    juce::ValueTree session (PluginIdentity::stateType);
    for (const auto* type :
         {StateFormat::tuningElement, StateFormat::midiLearnElement, StateFormat::mpeElement})
        while (auto* element = xml->getChildByName (type))
        {
            session.appendChild (juce::ValueTree::fromXml (*element), nullptr);
            xml->removeChildElement (element, true);
        }

    auto state = StateFormat::makeStateTree (*xml, PluginIdentity::stateType, getParameters());
    if (! state.isValid())
        return;

    tuningManager.takeFrom (session);
    // A state from before per-note expression has none of it: off.
    mpeSettings.store (MpeState::fromValueTree (session.getChildWithName (MpeState::treeType)));
    presetManager.setCurrentPresetName (state.getProperty ("presetName", "Init").toString());
    midiLearn.takeFromState (session); // the map stays out of the live tree, so presets never carry it
    // So does the modified mark: it describes the session's sound, not a preset.
    const bool modified = state.getProperty (presetModifiedProperty, false);
    state.removeProperty (presetModifiedProperty, nullptr);
    parameters.replaceState (state);

    // The sound the name stands for is the restored one, unless it had been changed from its
    // preset; the steps before it were of another sound.
    if (modified)
        presetManager.setPresetSound (nullptr);
    else
        presetManager.markSoundAsPreset();
    undoHistory.forget();
}

// Called by the format wrappers to create each new instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new OrvaneFMProcessor(); }
