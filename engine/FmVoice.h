#pragma once

#include "engine/ChangeDetector.h"
#include "engine/Envelope.h"
#include "engine/VoiceFilter.h"
#include "engine/VoiceLanes.h"
#include "engine/VoiceParams.h"

#include <array>
#include <cstdint>

/** One voice slot: its velocity, pan and age, and the operations that start, change, release and
    end its note. The note, pitch, activity and the operator and filter state live in the slot's
    lane of VoiceLanes and VoiceFilterBank, where the voice loop renders all voices together.
    Audio thread only. */
class FmVoice
{
public:
    /** Every setting the envelope coefficients and the per-note factors are computed from, the
        wave included (it chooses the table levels of the increments they refresh). The computation
        reads the settings only through this struct, so comparing it whole tells whether it would
        come out the same. All fields are 32 bits wide, so the struct has no padding. */
    struct CoefficientInputs
    {
        struct Operator
        {
            OperatorWave wave;
            float ratio, detuneCents, levelGain, velocitySensitivity;
            float attack, decay, sustain, release, rateScaling, levelScaling;
        };

        std::array<Operator, 4> operators;
        float filterAttack, filterDecay, filterSustain, filterRelease;
        float velocityBrightness, spread;

        static CoefficientInputs from (const VoiceParams& params) noexcept;
    };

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

    /** Connects the voice to its lane. */
    void bind (VoiceLanes& voiceLanes, VoiceFilterBank& filterBank, int laneIndex) noexcept;

    /** Sets the rate in Hz and clears everything: envelopes idle, phases, history and filter 0. */
    void prepare (double newSampleRate) noexcept;

    /** Envelope coefficients and the per-note gain and frequency factors from the settings. */
    void computeEnvelopeCoefficients (const CoefficientInputs& inputs) noexcept;

    /** The same, unless they were computed since the voice's note, velocity or pan last changed
        and settingsChanged is false: the caller tells whether the inputs differ from the last
        computation's. */
    void refreshEnvelopeCoefficients (const CoefficientInputs& inputs, bool settingsChanged) noexcept
    {
        if (settingsChanged || ! coefficientsCurrent)
            computeEnvelopeCoefficients (inputs);
    }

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

    bool isActive() const noexcept { return lanes->isActive (lane); }
    bool isReleased() const noexcept { return released; }
    int getNote() const noexcept { return (int) lanes->note[(size_t) lane]; }
    float getPitch() const noexcept { return lanes->pitch[(size_t) lane]; }
    float getVelocity() const noexcept { return velocity; }
    float getPan() const noexcept { return pan; }
    std::uint32_t getAge() const noexcept { return age; }
    double getPhase (int operatorIndex) const noexcept;
    EnvelopeState getEnvelope (int operatorIndex) const noexcept;
    EnvelopeState getFilterEnvelope() const noexcept;
    FilterState getFilterState() const noexcept;

private:
    void setNote (int newNote) noexcept { lanes->note[(size_t) lane] = (float) newNote; }
    void updateNoteFactors (const CoefficientInputs& inputs) noexcept;

    VoiceLanes* lanes = nullptr;
    VoiceFilterBank* filters = nullptr;
    int lane = 0;

    double sampleRate = 48000.0;
    float velocity = 1.0f;
    float pan = 0.0f;
    bool released = false;
    std::uint32_t age = 0;
    // Whether the coefficients and factors follow from the voice's note, velocity and pan as
    // they are now (with the settings of their computation).
    bool coefficientsCurrent = false;
};
