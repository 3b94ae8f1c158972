#pragma once

#include "arp/Arpeggiator.h"
#include "engine/Lfo.h"
#include "engine/MidiEvent.h"
#include "engine/ModulationFrame.h"
#include "engine/MpeSettings.h"
#include "engine/VoiceParams.h"
#include "engine/VoicePool.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

/** One stereo sample of the summed voices. */
struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

/** Everything the engine takes from the parameters at a block start, in plain units. */
struct EngineSettings
{
    VoiceParams voice;
    VoiceMode voiceMode = VoiceMode::poly;
    bool legato = false;
    /** The brightness smoother's target: the gain every modulator level is multiplied by. */
    float brightnessGain = 1.0f;
    Lfo::Settings lfo;
    /** How long the LFO fades in after a phrase starts, in seconds. */
    float lfoDelaySeconds = 0.0f;
    bool arpOn = false;
    Arpeggiator::Settings arp;
    ModulationAmounts amounts;
};

/** The synthesis engine: voice pool, the block's settings, LFO and arpeggiator.
    Every method runs on the audio thread (prepareToPlay or processBlock). */
class VoiceEngine
{
public:
    /** The engine publishes the MIDI pitch bend and mod wheel it receives into the two atomics,
        which the editor reads. */
    VoiceEngine (std::atomic<float>& publishedPitchBend, std::atomic<float>& publishedModWheel);

    /** prepareToPlay: settings, voices reset to the new rate, pool, arpeggiator and smoother reset.
        The settings' glide coefficient is the one for this sample rate. */
    void prepare (double sampleRate, int maximumBlockSize, const EngineSettings& settings);

    /** prepareToPlay, last step: LFO phase and fade, the engine's own MIDI bend and wheel. */
    void resetClocks();

    /** Block start: settings, envelope coefficients of active voices, LFO and arpeggiator settings.
        tempo is in beats per minute (already limited to 20..400). */
    void beginBlock (const EngineSettings& settings, double tempo, bool hostPlaying);

    /** The one entry for every MIDI message. The channel counts only for per-note expression:
        with a zone of member channels, each member channel's note, bend, pressure and controller
        74 are one note's; every other channel plays as without it, and the master channels' bend
        bends every note. */
    void handleMidiEvent (const MidiEvent& event);

    /** Block start (and prepare): the per-note expression settings. A change of the zones releases
        every note, as the notes' channels change meaning. */
    void setMpeSettings (const MpeSettings& settings) noexcept;
    /** The settings as the last messages left them: a zone's configuration message and a member
        channel's bend range change them. */
    const MpeSettings& getMpeSettings() const noexcept { return mpe; }
    /** True once after messages changed the zones or the member bend range. */
    bool takeMpeChangeFromMidi() noexcept
    {
        const bool changed = mpeChangedByMidi;
        mpeChangedByMidi = false;
        return changed;
    }

    /** Steps arpeggiator, LFO and every voice by one sample at the given beat position. */
    StereoSample renderSample (double beat);

    /** Samples begin to end − 1 of a block with no MIDI message among them, sample i at the beat
        position startBeat + i × beatsPerSample: writes the voices' sum of each to left[i] and
        right[i] (where not null). The same samples as renderSample called for each of them. */
    void renderBlock (double startBeat, double beatsPerSample, int begin, int end, float* left, float* right);

    /** Block start, before beginBlock: the tuning's table, which the voices play from the next
        sample on. Unmapped keys are not passed to the arpeggiator or the voices. */
    void setTuning (const TuningTable& table) noexcept { pool.setTuning (table); }

    /** Stops every voice at once (non-finite output, controller 120, voice-mode change). */
    void allSoundOff();

    /** Number of voices whose active flag is set. */
    int countActiveVoices() const;

    const VoiceParams& getVoiceParams() const noexcept { return params; }

    /** The brightness glide's value at the last rendered sample: the gain every modulator level
        was multiplied by there. */
    float getBrightness() const noexcept { return brightnessSmoother.getCurrentValue(); }
    const VoicePool& getPool() const noexcept { return pool; }
    const Lfo& getLfo() const noexcept { return lfo; }
    const Arpeggiator& getArpeggiator() const noexcept { return arpeggiator; }
    float getMidiPitchBend() const noexcept { return midiPitchBend; }
    float getMidiModWheel() const noexcept { return midiModWheel; }

private:
    void applySettings (const EngineSettings& settings);
    void noteOn (int note, float velocity, int channel);
    void noteOff (int note, int channel);
    void handleController (int channel, int number, int value);
    void handleParameterNumber (int channel, int number, int value);
    /** The channel the pool keeps a note of the channel under: the channel itself while zones
        are on, 0 for every channel without. */
    int noteChannel (int channel) const noexcept { return mpe.enabled() ? channel : 0; }
    NoteExpression expressionOf (int channel) const noexcept;
    void sendMemberExpressions() noexcept;
    void applyMpeLayout (const MpeSettings& settings) noexcept;
    float pressureGainOf (float pressure) const noexcept;
    void restartLfoFadeIfPhraseStarts();
    void renderVoices (const ModulationControls& controls, int from, int count, float* left, float* right);

    std::atomic<float>& publishedPitchBend;
    std::atomic<float>& publishedModWheel;

    double sampleRate = 48000.0;
    VoiceParams params;
    VoicePool pool{params};
    Lfo lfo;
    Arpeggiator arpeggiator;
    bool arpWasOn = false;
    float lfoDelaySeconds = 0.0f;
    bool hostPlaying = false;
    ModulationAmounts amounts;
    ModulationFrame::WheelGainCache wheelGainCache;
    float midiPitchBend = 0.0f;
    float midiModWheel = 0.0f;

    // Per-note expression: the settings, what each channel's messages last said (bend −1..1,
    // pressure 0..1, timbre −1..1), the channel pressure of every note without zones, and each
    // channel's registered parameter number (MSB, LSB; 127 is none) with its last data entry.
    struct ChannelInput
    {
        float bend = 0.0f;
        float pressure = 0.0f;
        float timbre = 0.0f;
        int parameterMsb = 127;
        int parameterLsb = 127;
        int dataMsb = 0;
    };
    MpeSettings mpe;
    bool mpeChangedByMidi = false;
    std::array<ChannelInput, MpeSettings::numChannels> channelInputs{};
    float allNotesPressure = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> brightnessSmoother{1.0f};

    // renderBlock steps the LFO, the brightness and the arpeggiator for up to this many samples,
    // then renders the voices for all of them in one go.
    static constexpr int runLength = 64;
    std::array<float, runLength> runLfo{};
    std::array<float, runLength> runBrightness{};
    alignas (32) std::array<float, runLength> runLeft{};
    alignas (32) std::array<float, runLength> runRight{};
};
