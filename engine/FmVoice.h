#pragma once

#include "engine/Envelope.h"
#include "engine/ModulationFrame.h"
#include "engine/OperatorBank.h"
#include "engine/VoiceFilter.h"
#include "engine/VoiceParams.h"

#include <array>
#include <cstdint>

/** One voice slot: its note, pitch, velocity and pan, its lane of the operator bank (four
    operators with their envelopes and operator 4's feedback history) and its lane of the filter
    bank (filter envelope and filter state). The pool's voice loop renders the operators and
    filters of all voices together. Audio thread only. */
class FmVoice
{
public:
    /** The stage and level of one envelope. */
    struct EnvelopeState
    {
        EnvelopeStage stage;
        float level;

        EnvelopeStage getStage() const noexcept { return stage; }
        float getLevel() const noexcept { return level; }
    };

    /** The state of both filter structures. */
    struct FilterState
    {
        std::array<float, 4> ladder;
        float svf1;
        float svf2;
    };

    /** Connects the voice to its lane of the banks. */
    void bind (OperatorBank& operatorBank, VoiceFilterBank& filterBank, int laneIndex) noexcept;

    /** Sets the rate in Hz and clears everything: envelopes idle, phases, history and filter 0. */
    void prepare (double newSampleRate) noexcept;

    /** Envelope coefficients and the per-note gain and frequency factors from the snapshot. */
    void computeEnvelopeCoefficients (const VoiceParams& params) noexcept;

    /** Starts (or restarts) a note: velocity 0..1, pitch in semitones, pan −1..1. A voice that was
        not active starts from phase 0 with a clear filter; an active one continues from its state. */
    void start (int newNote, float newVelocity, float startPitch, float newPan, std::uint32_t newAge,
                const VoiceParams& params) noexcept;

    /** Mono legato: the voice takes the new note without retriggering. */
    void changeNote (int newNote, std::uint32_t newAge, const VoiceParams& params) noexcept;

    /** Note-off: every envelope that is not idle goes to its release. */
    void release() noexcept;

    /** Cuts the voice at once: envelopes idle at 0, filter cleared, inactive. Phases stay. */
    void kill() noexcept;

    /** Operator increments for a new pitch exponent, (pitch − 69) / 12 with every offset. */
    void refreshIncrements (float exponent, const VoiceParams& params) noexcept;

    bool isActive() const noexcept { return active; }
    bool isReleased() const noexcept { return released; }
    int getNote() const noexcept { return note; }
    float getPitch() const noexcept { return bank->pitch[(size_t) lane]; }
    float getVelocity() const noexcept { return velocity; }
    float getPan() const noexcept { return pan; }
    std::uint32_t getAge() const noexcept { return age; }
    double getPhase (int operatorIndex) const noexcept;
    EnvelopeState getEnvelope (int operatorIndex) const noexcept;
    EnvelopeState getFilterEnvelope() const noexcept;
    FilterState getFilterState() const noexcept;

private:
    void updateNoteFactors (const VoiceParams& params) noexcept;

    OperatorBank* bank = nullptr;
    VoiceFilterBank* filters = nullptr;
    int lane = 0;

    double sampleRate = 48000.0;
    int note = 60;
    float velocity = 1.0f;
    float pan = 0.0f;
    bool active = false;
    bool released = false;
    std::uint32_t age = 0;

    // Each operator's frequency multiple with its detune, constant for a note within a block.
    std::array<float, 4> frequencyFactor{1.0f, 1.0f, 1.0f, 1.0f};
    double inverseSampleRate = 1.0 / 48000.0;
    float voiceFrequency = 0.0f;
};
