#pragma once

#include "engine/Envelope.h"
#include "engine/ModulationFrame.h"
#include "engine/OperatorBank.h"
#include "engine/VoiceFilter.h"
#include "engine/VoiceParams.h"

#include <array>
#include <cstdint>

/** One voice slot: its note, pitch, velocity and pan, its filter envelope and filter, and its lane
    of the operator bank (four operators with their envelopes and operator 4's feedback
    history). The pool's voice loop renders the operators of all voices together. Audio thread only. */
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

    /** Connects the voice to its lane of the bank. */
    void bind (OperatorBank& operatorBank, int laneIndex) noexcept;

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

    /** End of a sample for a voice that sounded, first half: steps the filter envelope and
        returns the argument of the filter's tanh stage for the normalised carrier sum y. */
    float filterDrive (float y, const VoiceParams& params, const ModulationFrame& frame) noexcept
    {
        const float envelopeLevel = filterEnvelope.step();
        return filter.drive (y, filterCutoffOctaves (envelopeLevel, params, frame, note), params.filterSteep,
                             params.resonance);
    }

    /** Second half, from the tanh of what filterDrive returned: finishes the filter and adds the
        output to left and right by the voice's pan. */
    void filterFinishAndPlace (float saturated, const VoiceParams& params, float& left, float& right) noexcept
    {
        const float y = filter.finishSample (saturated, params.filterSteep);
        left += y * bank->leftGain[(size_t) lane];
        right += y * bank->rightGain[(size_t) lane];
    }

    /** log2 of the filter cutoff in Hz: envelope 0..1 times the envelope octaves, base cutoff, LFO,
        mod wheel and key follow around middle C, summed in that order. */
    static float filterCutoffOctaves (float envelopeLevel, const VoiceParams& params,
                                      const ModulationFrame& frame, int note) noexcept
    {
        return envelopeLevel * params.filterEnvOctaves + params.cutoffLog2 +
               frame.lfoValue * params.filterLfoOctaves + frame.filterWheelOctaves +
               (float) (note - 60) * params.keyFollow / 12.0f;
    }

    bool isActive() const noexcept { return active; }
    bool isReleased() const noexcept { return released; }
    int getNote() const noexcept { return note; }
    float getPitch() const noexcept { return bank->pitch[(size_t) lane]; }
    float getVelocity() const noexcept { return velocity; }
    float getPan() const noexcept { return pan; }
    std::uint32_t getAge() const noexcept { return age; }
    double getPhase (int operatorIndex) const noexcept;
    EnvelopeState getEnvelope (int operatorIndex) const noexcept;
    EnvelopeState getFilterEnvelope() const noexcept
    {
        return {filterEnvelope.getStage(), filterEnvelope.getLevel()};
    }
    const VoiceFilter& getFilter() const noexcept { return filter; }

private:
    void updateNoteFactors (const VoiceParams& params) noexcept;

    OperatorBank* bank = nullptr;
    int lane = 0;

    double sampleRate = 48000.0;
    Envelope filterEnvelope;
    VoiceFilter filter;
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
