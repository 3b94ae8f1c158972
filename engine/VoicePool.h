#pragma once

#include "engine/ChangeDetector.h"
#include "engine/FmVoice.h"
#include "engine/Lanes.h"
#include "engine/ModulationFrame.h"
#include "engine/PortableBuiltins.h"
#include "engine/VoiceParams.h"
#include "engine/VoiceRenderer.h"
#include "parameters/ParameterChoices.h"

#include <array>
#include <cstdint>

/** A note's own expression as the voice loop applies it: a bend in semitones added after the
    tuning, a gain on every modulator and an offset of the filter cutoff in octaves. */
struct NoteExpression
{
    float bendSemitones = 0.0f;
    float pressureGain = 1.0f;
    float cutoffOctaves = 0.0f;
};

/** Pan of each voice slot (slot mod 8), negative is left. */
inline constexpr std::array<float, 8> PanTable{-0.5f, 0.5f, -0.25f, 0.25f, -0.85f, 0.85f, -0.1f, 0.1f};

/** The voices and which note each plays: polyphonic allocation with stealing, mono with last-note
    priority, legato and glide, the sustain pedal. The voice renderer renders them. Audio thread
    only; never allocates. */
class VoicePool
{
public:
    static constexpr int numVoices = laneCount;
    static constexpr int numNotes = 128;
    /** Notes are kept apart by a channel 0..15 as well as by key; a pool fed on one channel (as
        without per-note expression) works by key alone. */
    static constexpr int numChannels = 16;

    explicit VoicePool (const VoiceParams& params);
    VoicePool (const VoicePool&) = delete;
    VoicePool& operator= (const VoicePool&) = delete;

    /** Sets every voice to the rate in Hz, clears voices, the mono stack and the key flags. */
    void prepare (double sampleRate) noexcept;

    /** Copies voice mode, legato and glide; a change of mode cuts all sound. */
    void applySettings (VoiceMode mode, bool legatoOn, float glideSecondsValue) noexcept;

    /** Envelope coefficients of every active voice from the current snapshot. A voice whose
        note, velocity and pan are those of its last computation keeps its coefficients while
        none of the settings they come from changed, since they would come out the same. */
    void computeEnvelopeCoefficients() noexcept;

    /** A key pressed: note 0..127, velocity 0..1, on channel 0..15. A key the tuning leaves
        unmapped plays nothing and changes nothing. The voice starts with the channel's expression. */
    void noteOn (int note, float velocity, int channel = 0) noexcept;

    /** The tuning of every note from the next sample on, sounding notes included. */
    void setTuning (const TuningTable& table) noexcept
    {
        renderer.tuning = table;
        renderer.lanes.invalidateTunedPitches();
    }
    const TuningTable& getTuning() const noexcept { return renderer.tuning; }

    /** A note ended (after the pedal has been taken into account). */
    void noteOff (int note, int channel = 0) noexcept;

    /** A key let go: sustained while the pedal is down, otherwise noteOff. */
    void keyUp (int note, int channel = 0) noexcept;

    /** Before a new note on a channel that plays one note at a time: the channel's keys are
        forgotten and its sounding voices released (in mono mode the new note takes the voice). */
    void endChannelNotes (int channel) noexcept;

    /** The expression of a channel's notes from now on: its newest voice takes it at once, and
        every note started on the channel later starts with it. */
    void setChannelExpression (int channel, const NoteExpression& expression) noexcept;

    /** The pressure gain of every voice, and of every note started later. */
    void setPressureOfAll (float pressureGain) noexcept;

    /** The pressure gain of the voices playing a key. */
    void setNotePressure (int note, float pressureGain) noexcept;

    /** Every channel's expression and every voice's back to none. */
    void resetExpression() noexcept;

    /** Sustain pedal down or up; up releases the sustained notes whose keys are up. */
    void setSustainPedal (bool down) noexcept;

    /** Releases every voice and forgets held keys. */
    void allNotesOff() noexcept;

    /** Silences every voice at once and forgets held keys. */
    void allSoundOff() noexcept;

    /** True when some note has its key down or is held by the pedal. */
    bool anyNoteHeld() const noexcept;

    /** Renders every active voice for one sample, with the given controls, LFO value and
        brightness (by default those of no modulation), adds the stereo sum to left and right, and
        ends the voices that fell silent. */
    void renderSample (float& left, float& right, const ModulationControls& controls = {},
                       float lfoValue = 0.0f, float brightness = 1.0f) noexcept
    {
        renderRun ({controls, &lfoValue, &brightness}, 1, &left, &right);
    }

    /** renderSample for count samples, sample s with modulation.frameAt (s) into left[s] and
        right[s]. Returns how many samples it rendered with a voice sounding: the first ones, up to
        where the last voice ended; the later ones are left as they are. */
    int renderRun (const ModulationRun& modulation, int count, float* left, float* right) noexcept
    {
        int done = 0;
        while (done < count)
        {
            const auto run =
                renderer.renderRun (params, modulation.from (done), count - done, left + done, right + done);
            if (run.rendered == 0)
                break;
            done += run.rendered;
            for (unsigned ended = run.ended; ended != 0; ended &= ended - 1)
                voices[(size_t) lowestSetBit (ended)].kill();
        }
        return done;
    }

    int countActiveVoices() const noexcept;

    /** True when some voice is sounding; cheap enough for every sample. */
    bool anyVoiceActive() const noexcept { return renderer.lanes.activeMask != 0; }

    const FmVoice& getVoice (int slot) const noexcept { return voices[(size_t) slot]; }
    VoiceMode getVoiceMode() const noexcept { return voiceMode; }
    bool isKeyDown (int note) const noexcept { return keyDown[(size_t) note] != 0; }
    bool isSustained (int note) const noexcept { return sustained[(size_t) note] != 0; }
    /** The channel of the note a voice plays (0 while notes are told apart by key alone). */
    int getVoiceChannel (int slot) const noexcept { return voiceChannel[(size_t) slot]; }
    /** The expression a voice plays with. */
    NoteExpression getVoiceExpression (int slot) const noexcept;
    bool isSustainPedalDown() const noexcept { return sustainPedal; }
    int getMonoStackSize() const noexcept { return monoStackSize; }
    int getLastNote() const noexcept { return lastNote; }

private:
    void startVoice (int slot, int note, float velocity, float startPitch, float pan, std::uint32_t voiceAge,
                     int channel) noexcept;
    void releaseVoice (int slot) noexcept;
    int chooseVoice (int note, int channel) const noexcept;
    void monoStart (int note, float velocity, bool wasHeld, int channel) noexcept;
    void removeFromMonoStack (int key) noexcept;
    void clearKeys() noexcept;
    /** The voice in slot now plays a note of the channel, with its expression. */
    void takeChannel (int slot, int channel) noexcept;
    void applyExpression (int slot, const NoteExpression& expression) noexcept;

    // A held note in the mono stack: its key and channel in one number.
    static constexpr int stackKey (int note, int channel) noexcept { return note + numNotes * channel; }
    static constexpr std::uint16_t channelBit (int channel) noexcept
    {
        return (std::uint16_t) (1u << channel);
    }

    const VoiceParams& params;
    VoiceRenderer renderer;
    std::array<FmVoice, numVoices> voices{};
    VoiceMode voiceMode = VoiceMode::poly;
    bool legato = false;
    bool sustainPedal = false;
    float glideSeconds = 0.0f;
    float lastVelocity = 1.0f;
    int lastNote = -1;
    std::uint32_t noteCounter = 0;

    // Held notes in mono mode (stackKey), most recent last. A note of a channel is never in it
    // twice, so this many entries always suffice and the stack needs no allocation.
    std::array<int, numNotes * numChannels> monoStack{};
    int monoStackSize = 0;

    // Per key, a bit for each channel on which it is sustained by the pedal or held down.
    std::array<std::uint16_t, numNotes> sustained{};
    std::array<std::uint16_t, numNotes> keyDown{};

    // The channel of each voice's note; per channel the age of its newest voice, the only one
    // that follows the channel's expression, and that expression.
    std::array<std::uint8_t, numVoices> voiceChannel{};
    std::array<std::uint32_t, numChannels> channelAge{};
    std::array<NoteExpression, numChannels> channelExpression{};

protected:
    /** The next computeEnvelopeCoefficients computes every active voice's coefficients, as if a
        setting had changed. */
    void forgetCoefficientInputs() noexcept { coefficientInputs.forget(); }

private:
    // The settings the voices' coefficients were last computed from.
    ChangeDetector<FmVoice::CoefficientInputs> coefficientInputs;
};
