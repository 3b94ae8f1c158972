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

void VoiceEngine::noteOn (int note, float velocity)
{
    // An unmapped key is no key at all: it neither restarts the LFO fade nor joins the arpeggio.
    // The pool refuses it as well, for arpeggio octaves that land on one.
    if (! pool.getTuning().isMapped (note))
        return;

    restartLfoFadeIfPhraseStarts();

    if (arpWasOn)
        arpeggiator.noteOn (note, velocity);
    else
        pool.noteOn (note, velocity);
}

void VoiceEngine::noteOff (int note)
{
    if (arpWasOn)
        arpeggiator.noteOff (note);
    else
        pool.keyUp (note);
}

void VoiceEngine::handleMidiEvent (const MidiEvent& event)
{
    switch (event.kind)
    {
    case MidiEvent::Kind::noteOn:
        noteOn (event.number, (float) juce::jmin ((int) event.value, 127) / 127.0f);
        break;
    case MidiEvent::Kind::noteOff:
        noteOff (event.number);
        break;
    case MidiEvent::Kind::controller:
        switch (event.number)
        {
        case 64:
            pool.setSustainPedal (event.value >= 64);
            break;
        case 1:
            midiModWheel = juce::jlimit (0.0f, 1.0f, (float) event.value / 127.0f);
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
        default:
            break;
        }
        break;
    case MidiEvent::Kind::pitchBend:
        midiPitchBend = juce::jlimit (-1.0f, 1.0f, (float) event.bend / 8192.0f);
        publishedPitchBend.exchange (midiPitchBend);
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
        // The frames only the voices read: none are made while no voice sounds.
        for (int i = from; i < from + count; ++i)
            runFrames[(size_t) i] = controls.frameFor (runLfo[(size_t) i], runBrightness[(size_t) i]);
        pool.renderRun (runFrames.data() + from, count, runL, runR);
    }
    if (left != nullptr)
        std::copy_n (runL, count, left + from);
    if (right != nullptr)
        std::copy_n (runR, count, right + from);
}

void VoiceEngine::allSoundOff() { pool.allSoundOff(); }

int VoiceEngine::countActiveVoices() const { return pool.countActiveVoices(); }
