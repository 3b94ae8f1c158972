#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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
    VoiceEngine (juce::AudioProcessorValueTreeState& parameters,
                 std::atomic<float>& publishedPitchBend,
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

private:
    juce::AudioProcessorValueTreeState& parameters;
    std::atomic<float>& publishedPitchBend;
    std::atomic<float>& publishedModWheel;

    double sampleRate = 48000.0;
    float midiPitchBend = 0.0f;
    float midiModWheel = 0.0f;
};
