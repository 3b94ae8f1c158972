#pragma once

#include "engine/Envelope.h"
#include "engine/ModulationFrame.h"
#include "engine/VoiceFilter.h"
#include "engine/VoiceParams.h"
#include "engine/WaveTables.h"

#include <array>
#include <cstdint>

/** One voice: four operators with their envelopes, operator 4's feedback history, the filter
    envelope and the voice filter. Audio thread only. */
class FmVoice
{
public:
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

    /** Renders one sample into left and right (added); ends the voice when no carrier can sound. */
    void renderSample (const VoiceParams& params, const ModulationFrame& frame, float& left,
                       float& right) noexcept;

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
    float getPitch() const noexcept { return pitch; }
    float getVelocity() const noexcept { return velocity; }
    float getPan() const noexcept { return pan; }
    std::uint32_t getAge() const noexcept { return age; }
    double getPhase (int operatorIndex) const noexcept { return phase[(size_t) operatorIndex]; }
    const Envelope& getEnvelope (int operatorIndex) const noexcept
    {
        return envelopes[(size_t) operatorIndex];
    }
    const Envelope& getFilterEnvelope() const noexcept { return filterEnvelope; }
    const VoiceFilter& getFilter() const noexcept { return filter; }

private:
    template <int algorithm>
    bool renderOperators (const VoiceParams& params, const ModulationFrame& frame, float& y) noexcept;
    template <int algorithm, int k>
    void renderOperator (const VoiceParams& params, const ModulationFrame& frame, float modScale,
                         std::array<float, 4>& mod, float& carrierSum, bool& sounding) noexcept;

    float waveValue (int wave, double position, double increment) const noexcept;
    void updateNoteFactors (const VoiceParams& params) noexcept;
    void end() noexcept;

    const WaveTables* tables = &WaveTables::get();
    double sampleRate = 48000.0;
    std::array<Envelope, 4> envelopes{};
    Envelope filterEnvelope;
    VoiceFilter filter;
    std::array<double, 4> phase{};
    std::array<float, 2> feedbackHistory{};
    int note = 60;
    float pitch = 60.0f;
    float velocity = 1.0f;
    float pan = 0.0f;
    bool active = false;
    bool released = false;
    std::uint32_t age = 0;

    // Constant for a note within a block: velocity, level and level-scaling gain, and each
    // operator's frequency multiple with its detune.
    std::array<float, 4> noteGain{};
    std::array<float, 4> frequencyFactor{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<double, 4> increment{};
    double inverseSampleRate = 1.0 / 48000.0;
    float lastPitchExponent = -1.0e30f;
    float voiceFrequency = 0.0f;
};
