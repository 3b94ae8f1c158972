#pragma once

#include "arp/Arpeggiator.h"
#include "engine/Lfo.h"
#include "engine/ModulationFrame.h"
#include "engine/VoiceParams.h"
#include "engine/VoicePool.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** One stereo sample of the summed voices. */
struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

/** The synthesis engine: voice pool, parameter snapshot, LFO and arpeggiator.
    Every method runs on the audio thread (prepareToPlay or processBlock). */
class VoiceEngine
{
public:
    /** The engine reads its parameters from the tree and publishes the MIDI pitch bend and mod
        wheel it receives into the two atomics, which the editor reads. */
    VoiceEngine (juce::AudioProcessorValueTreeState& parameters, std::atomic<float>& publishedPitchBend,
                 std::atomic<float>& publishedModWheel);

    /** Rebuilds the parameter snapshot from the parameter tree. */
    void updateVoiceParameters();

    /** prepareToPlay: snapshot, voices reset to the new rate, pool, arpeggiator and smoother reset. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** prepareToPlay, last step: LFO phase and fade, the engine's own MIDI bend and wheel. */
    void resetClocks();

    /** Block start: snapshot, envelope coefficients of active voices, LFO and arpeggiator settings.
        tempo is in beats per minute (already limited to 20..400). */
    void beginBlock (double tempo, bool hostPlaying);

    /** The one entry for every MIDI message; the channel is ignored. */
    void handleMidiMessage (const juce::MidiMessage& message);

    /** Steps arpeggiator, LFO and every voice by one sample at the given beat position. */
    StereoSample renderSample (double beat);

    /** Stops every voice at once (non-finite output, controller 120, voice-mode change). */
    void allSoundOff();

    /** Number of voices whose active flag is set. */
    int countActiveVoices() const;

    const VoiceParams& getVoiceParams() const noexcept { return params; }
    const VoicePool& getPool() const noexcept { return pool; }
    const Lfo& getLfo() const noexcept { return lfo; }
    const Arpeggiator& getArpeggiator() const noexcept { return arpeggiator; }
    const ModulationFrame& getLastFrame() const noexcept { return frame; }
    float getMidiPitchBend() const noexcept { return midiPitchBend; }
    float getMidiModWheel() const noexcept { return midiModWheel; }

private:
    struct OperatorParameters
    {
        std::atomic<float>* wave;
        std::atomic<float>* ratio;
        std::atomic<float>* fine;
        std::atomic<float>* detune;
        std::atomic<float>* level;
        std::atomic<float>* velocity;
        std::atomic<float>* attack;
        std::atomic<float>* decay;
        std::atomic<float>* sustain;
        std::atomic<float>* release;
        std::atomic<float>* rateScale;
        std::atomic<float>* levelScale;
        std::atomic<float>* am;
    };

    // Raw values of the parameters the engine reads, looked up once at construction.
    struct ParameterPointers
    {
        std::array<OperatorParameters, 4> operators;
        std::atomic<float>*algorithm, *feedback, *transpose, *tune, *velBright, *glide, *spread;
        std::atomic<float>*filterCutoff, *filterReso, *filterSlope, *filterEnv, *filterKey, *filterLfo,
            *filterWheel, *filterAttack, *filterDecay, *filterSustain, *filterRelease;
        std::atomic<float>*brightness, *voiceMode, *legato;
        std::atomic<float>*lfoWave, *lfoRate, *lfoSync, *lfoDivision, *lfoDelay, *lfoPitch, *lfoAmp;
        std::atomic<float>*bendRange, *wheelVibrato, *wheelBright, *modWheel, *pitchBend;
        std::atomic<float>*arpOn, *arpMode, *arpOctaves, *arpRate, *arpGate, *arpHold;
    };

    static ParameterPointers findParameters (juce::AudioProcessorValueTreeState& parameters);
    void noteOn (int note, float velocity);
    void noteOff (int note);
    void restartLfoFadeIfPhraseStarts();

    juce::AudioProcessorValueTreeState& parameters;
    std::atomic<float>& publishedPitchBend;
    std::atomic<float>& publishedModWheel;
    const ParameterPointers values;

    double sampleRate = 48000.0;
    VoiceParams params;
    VoicePool pool{params};
    Lfo lfo;
    Arpeggiator arpeggiator;
    bool arpWasOn = false;
    bool hostPlaying = false;
    ModulationAmounts amounts;
    ModulationFrame frame;
    ModulationFrame::WheelGainCache wheelGainCache;
    float midiPitchBend = 0.0f;
    float midiModWheel = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> brightnessSmoother{1.0f};
};
