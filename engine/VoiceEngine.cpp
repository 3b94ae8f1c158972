#include "engine/VoiceEngine.h"

#include "engine/WaveTables.h"

#include <algorithm>
#include <cmath>

VoiceEngine::VoiceEngine (std::atomic<float>& pitchBendOut, std::atomic<float>& modWheelOut)
    : publishedPitchBend (pitchBendOut)
    , publishedModWheel (modWheelOut)
{
    // Build the shared tables here, on whichever thread creates the plug-in, not on the audio thread.
    WaveTables::get();
    lfo.setSampleRate (sampleRate);
}

void VoiceEngine::applySettings (const EngineSettings& settings)
{
    params = settings.voice;

    brightnessSmoother.setTargetValue (settings.brightnessGain);
    lfoDelaySeconds = settings.lfoDelaySeconds;

    pool.applySettings (settings.voiceMode, settings.legato, params.glideSeconds);
}

void VoiceEngine::prepare (double newSampleRate, int, const EngineSettings& settings)
{
    sampleRate = newSampleRate;
    applySettings (settings);

    pool.prepare (sampleRate);
    arpeggiator.reset();
    arpWasOn = settings.arpOn;
    brightnessSmoother.reset ((int) std::floor (0.02 * sampleRate));
    brightnessSmoother.setCurrentAndTargetValue (1.0f);
    lfo.setSampleRate (sampleRate);
}

void VoiceEngine::resetClocks()
{
    lfo.resetClock();
    midiPitchBend = 0.0f;
    midiModWheel = 0.0f;
    channelInputs.fill ({});
    allNotesPressure = 0.0f;
    pool.resetExpression();
}

void VoiceEngine::setMpeSettings (const MpeSettings& settings) noexcept { applyMpeLayout (settings); }

void VoiceEngine::applyMpeLayout (const MpeSettings& settings) noexcept
{
    if (! settings.sameLayout (mpe))
    {
        // The notes were kept under channels that now mean something else: they end, and what
        // the channels said before no longer applies.
        pool.allNotesOff();
        for (auto& input : channelInputs)
            input.bend = input.pressure = input.timbre = 0.0f;
        allNotesPressure = 0.0f;
        pool.resetExpression();
        mpe = settings;
        return;
    }

    const bool pressureChanged = settings.pressureAmount != mpe.pressureAmount;
    const bool amountsChanged = pressureChanged || settings.memberBendRange != mpe.memberBendRange ||
                                settings.timbreOctaves != mpe.timbreOctaves;
    mpe = settings;
    if (mpe.enabled() && amountsChanged)
        sendMemberExpressions();
    else if (! mpe.enabled() && pressureChanged)
        pool.setPressureOfAll (pressureGainOf (allNotesPressure));
}

float VoiceEngine::pressureGainOf (float pressure) const noexcept
{
    // The brightness law of the mod wheel: up to 2^(2 × amount) on every modulator of the note.
    return std::exp2 (2.0f * pressure * mpe.pressureAmount);
}

NoteExpression VoiceEngine::expressionOf (int channel) const noexcept
{
    const auto& input = channelInputs[(size_t) channel];
    return {input.bend * mpe.memberBendRange, pressureGainOf (input.pressure),
            input.timbre * mpe.timbreOctaves};
}

void VoiceEngine::sendMemberExpressions() noexcept
{
    for (int channel = 0; channel < MpeSettings::numChannels; ++channel)
        if (mpe.isMember (channel))
            pool.setChannelExpression (channel, expressionOf (channel));
}

void VoiceEngine::beginBlock (const EngineSettings& settings, double tempo, bool isHostPlaying)
{
    hostPlaying = isHostPlaying;

    applySettings (settings);
    pool.computeEnvelopeCoefficients();

    lfo.setBlockSettings (settings.lfo, tempo);

    const bool arpOn = settings.arpOn;
    if (arpOn != arpWasOn)
    {
        if (arpOn)
        {
            pool.allNotesOff();
        }
        else if (const int sounding = arpeggiator.getCurrentNote(); sounding >= 0)
        {
            pool.keyUp (sounding);
        }
        arpeggiator.reset();
        arpWasOn = arpOn;
    }

    arpeggiator.setBlockSettings (settings.arp);
    amounts = settings.amounts;
}

void VoiceEngine::restartLfoFadeIfPhraseStarts()
{
    const bool held = arpWasOn ? arpeggiator.hasHeldKeys() : pool.anyNoteHeld();
    if (! held)
        lfo.restartFade (lfoDelaySeconds);
}

void VoiceEngine::noteOn (int note, float velocity, int channel)
{
    // An unmapped key is no key at all: it neither restarts the LFO fade nor joins the arpeggio.
    // The pool refuses it as well, for arpeggio octaves that land on one.
    if (! pool.getTuning().isMapped (note))
        return;

    restartLfoFadeIfPhraseStarts();

    if (arpWasOn)
    {
        arpeggiator.noteOn (note, velocity);
        return;
    }

    // A member channel plays one note at a time: a new one ends the one before.
    if (mpe.isMember (channel))
        pool.endChannelNotes (channel);
    pool.noteOn (note, velocity, noteChannel (channel));
}

void VoiceEngine::noteOff (int note, int channel)
{
    if (arpWasOn)
        arpeggiator.noteOff (note);
    else
        pool.keyUp (note, noteChannel (channel));
}

void VoiceEngine::handleController (int channel, int number, int rawValue)
{
    const int value = std::min (rawValue, 127);
    switch (number)
    {
    case 64:
        pool.setSustainPedal (value >= 64);
        break;
    case 1:
        midiModWheel = juce::jlimit (0.0f, 1.0f, (float) value / 127.0f);
        publishedModWheel.exchange (midiModWheel);
        break;
    case 123:
        arpeggiator.reset();
        pool.allNotesOff();
        break;
    case 120:
        arpeggiator.reset();
        pool.allSoundOff();
        break;
    case 74:
        if (mpe.isMember (channel))
        {
            // 64 is the centre; 0 and 127 are the ends.
            channelInputs[(size_t) channel].timbre =
                value < 64 ? (float) (value - 64) / 64.0f : (float) (value - 64) / 63.0f;
            pool.setChannelExpression (channel, expressionOf (channel));
        }
        break;
    case 101:
        channelInputs[(size_t) channel].parameterMsb = value;
        break;
    case 100:
        channelInputs[(size_t) channel].parameterLsb = value;
        break;
    case 99:
    case 98:
        // A non-registered parameter takes the data entries that follow.
        channelInputs[(size_t) channel].parameterMsb = 127;
        channelInputs[(size_t) channel].parameterLsb = 127;
        break;
    case 6:
        channelInputs[(size_t) channel].dataMsb = value;
        handleParameterNumber (channel, -1, value);
        break;
    case 38:
        handleParameterNumber (channel, channelInputs[(size_t) channel].dataMsb, value);
        break;
    default:
        break;
    }
}

void VoiceEngine::handleParameterNumber (int channel, int dataMsb, int value)
{
    // dataMsb < 0: a data entry MSB of value; otherwise an LSB of value after that MSB.
    const auto& input = channelInputs[(size_t) channel];
    if (input.parameterMsb != 0)
        return;

    if (input.parameterLsb == 6 && dataMsb < 0 && (channel == 0 || channel == MpeSettings::numChannels - 1))
    {
        // A zone's configuration: its member channels, and their bend range back to its default.
        auto next = mpe;
        next.configureZone (channel, value);
        next.memberBendRange = MpeSettings::defaultMemberBendRange;
        applyMpeLayout (next);
        mpeChangedByMidi = true;
    }
    else if (input.parameterLsb == 0 && mpe.isMember (channel))
    {
        // The bend range of a member channel sets every member's: semitones, then cents. The
        // master channels keep the patch's range.
        mpe.memberBendRange = dataMsb < 0 ? (float) value : (float) dataMsb + (float) value / 100.0f;
        sendMemberExpressions();
        mpeChangedByMidi = true;
    }
}

void VoiceEngine::handleMidiEvent (const MidiEvent& event)
{
    switch (event.kind)
    {
    case MidiEvent::Kind::noteOn:
        noteOn (event.number, (float) juce::jmin ((int) event.value, 127) / 127.0f, event.channel);
        break;
    case MidiEvent::Kind::noteOff:
        noteOff (event.number, event.channel);
        break;
    case MidiEvent::Kind::controller:
        handleController (event.channel, event.number, event.value);
        break;
    case MidiEvent::Kind::pitchBend:
    {
        const float bend = juce::jlimit (-1.0f, 1.0f, (float) event.bend / 8192.0f);
        if (mpe.isMember (event.channel))
        {
            channelInputs[(size_t) event.channel].bend = bend;
            pool.setChannelExpression (event.channel, expressionOf (event.channel));
            break;
        }
        midiPitchBend = bend;
        publishedPitchBend.exchange (midiPitchBend);
        break;
    }
    case MidiEvent::Kind::channelPressure:
    {
        const float pressure = (float) juce::jmin ((int) event.value, 127) / 127.0f;
        if (mpe.isMember (event.channel))
        {
            channelInputs[(size_t) event.channel].pressure = pressure;
            pool.setChannelExpression (event.channel, expressionOf (event.channel));
        }
        else if (! mpe.enabled())
        {
            allNotesPressure = pressure;
            pool.setPressureOfAll (pressureGainOf (pressure));
        }
        break;
    }
    case MidiEvent::Kind::notePressure:
        if (! mpe.enabled())
            pool.setNotePressure (event.number,
                                  pressureGainOf ((float) juce::jmin ((int) event.value, 127) / 127.0f));
        break;
    case MidiEvent::Kind::none:
        break;
    }
}

StereoSample VoiceEngine::renderSample (double beat)
{
    StereoSample out;
    renderBlock (beat, 0.0, 0, 1, &out.left, &out.right);
    return out;
}

void VoiceEngine::renderBlock (double startBeat, double beatsPerSample, int begin, int end, float* left,
                               float* right)
{
    // Per sample, in this order: the arpeggiator's step and the notes it releases and starts, the
    // LFO, the brightness glide, then the voices. The LFO and the brightness glide run on with no
    // voice sounding, so that a voice started later meets them where they would be. None of the
    // three depends on the voices or on another, so each steps through a stretch of samples on
    // its own, and the voices render a run of samples after them; a run ends before a sample on
    // which the arpeggiator changes a note.
    const auto controls = ModulationControls::compute (amounts, midiModWheel, midiPitchBend, wheelGainCache);

    for (int first = begin; first < end; first += runLength)
    {
        const int count = std::min (runLength, end - first);

        lfo.steps (startBeat, beatsPerSample, first, count, hostPlaying, runLfo.data());
        if (brightnessSmoother.isSmoothing())
            for (int i = 0; i < count; ++i)
                runBrightness[(size_t) i] = brightnessSmoother.getNextValue();
        else
            std::fill_n (runBrightness.begin(), count, brightnessSmoother.getTargetValue());

        int runStart = 0;
        if (arpWasOn && arpeggiator.isIdle() && beatsPerSample >= 0.0)
        {
            // With no note and no pattern a step changes nothing but its clock; the beats rise.
            arpeggiator.passIdle (startBeat + (double) first * beatsPerSample,
                                  startBeat + (double) (first + count - 1) * beatsPerSample);
        }
        else if (arpWasOn)
        {
            for (int i = 0; i < count; ++i)
            {
                const auto events = arpeggiator.step (startBeat + (double) (first + i) * beatsPerSample);
                if (events.releaseNote >= 0 || events.startNote >= 0)
                {
                    renderVoices (controls, runStart, i - runStart, left != nullptr ? left + first : nullptr,
                                  right != nullptr ? right + first : nullptr);
                    runStart = i;
                    if (events.releaseNote >= 0)
                        pool.keyUp (events.releaseNote);
                    if (events.startNote >= 0)
                        pool.noteOn (events.startNote, events.startVelocity);
                }
            }
        }
        renderVoices (controls, runStart, count - runStart, left != nullptr ? left + first : nullptr,
                      right != nullptr ? right + first : nullptr);
    }
}

void VoiceEngine::renderVoices (const ModulationControls& controls, int from, int count, float* left,
                                float* right)
{
    if (count == 0)
        return;

    float* runL = runLeft.data() + from;
    float* runR = runRight.data() + from;
    std::fill_n (runL, count, 0.0f);
    std::fill_n (runR, count, 0.0f);
    if (pool.anyVoiceActive())
    {
        // The voice loop makes each sample's frame from the controls and these two values.
        pool.renderRun ({controls, runLfo.data() + from, runBrightness.data() + from}, count, runL, runR);
    }
    if (left != nullptr)
        std::copy_n (runL, count, left + from);
    if (right != nullptr)
        std::copy_n (runR, count, right + from);
}

void VoiceEngine::allSoundOff() { pool.allSoundOff(); }

int VoiceEngine::countActiveVoices() const { return pool.countActiveVoices(); }
