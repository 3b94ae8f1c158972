#include "engine/VoiceEngine.h"

#include "engine/WaveTables.h"

#include <cmath>

namespace
{
float read (const std::atomic<float>* value) { return value->load (std::memory_order_relaxed); }

int readIndex (const std::atomic<float>* value) { return (int) std::lround (read (value)); }

bool readSwitch (const std::atomic<float>* value) { return read (value) >= 0.5f; }

constexpr float filterAmountThreshold = 0.001f;
constexpr float filterOpenCutoffHz = 19000.0f;
} // namespace

VoiceEngine::ParameterPointers VoiceEngine::findParameters (juce::AudioProcessorValueTreeState& tree)
{
    const auto find = [&tree] (const juce::String& id)
    {
        auto* value = tree.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };

    ParameterPointers p{};
    for (int n = 1; n <= 4; ++n)
    {
        const auto op = [&find, n] (const char* suffix) { return find ("op" + juce::String (n) + suffix); };
        p.operators[(size_t) n - 1] = {op ("Wave"),    op ("Ratio"),    op ("Fine"),      op ("Detune"),
                                       op ("Level"),   op ("Velocity"), op ("Attack"),    op ("Decay"),
                                       op ("Sustain"), op ("Release"),  op ("RateScale"), op ("LevelScale"),
                                       op ("Am")};
    }

    p.algorithm = find ("algorithm");
    p.feedback = find ("feedback");
    p.transpose = find ("transpose");
    p.tune = find ("tune");
    p.velBright = find ("velBright");
    p.glide = find ("glide");
    p.spread = find ("spread");
    p.filterCutoff = find ("filterCutoff");
    p.filterReso = find ("filterReso");
    p.filterSlope = find ("filterSlope");
    p.filterEnv = find ("filterEnv");
    p.filterKey = find ("filterKey");
    p.filterLfo = find ("filterLfo");
    p.filterWheel = find ("filterWheel");
    p.filterAttack = find ("filterAttack");
    p.filterDecay = find ("filterDecay");
    p.filterSustain = find ("filterSustain");
    p.filterRelease = find ("filterRelease");
    p.brightness = find ("brightness");
    p.voiceMode = find ("voiceMode");
    p.legato = find ("legato");
    p.lfoWave = find ("lfoWave");
    p.lfoRate = find ("lfoRate");
    p.lfoSync = find ("lfoSync");
    p.lfoDivision = find ("lfoDivision");
    p.lfoDelay = find ("lfoDelay");
    p.lfoPitch = find ("lfoPitch");
    p.lfoAmp = find ("lfoAmp");
    p.bendRange = find ("bendRange");
    p.wheelVibrato = find ("wheelVibrato");
    p.wheelBright = find ("wheelBright");
    p.modWheel = find ("modWheel");
    p.pitchBend = find ("pitchBend");
    p.arpOn = find ("arpOn");
    p.arpMode = find ("arpMode");
    p.arpOctaves = find ("arpOctaves");
    p.arpRate = find ("arpRate");
    p.arpGate = find ("arpGate");
    p.arpHold = find ("arpHold");
    return p;
}

VoiceEngine::VoiceEngine (juce::AudioProcessorValueTreeState& tree, std::atomic<float>& pitchBendOut,
                          std::atomic<float>& modWheelOut)
    : parameters (tree)
    , publishedPitchBend (pitchBendOut)
    , publishedModWheel (modWheelOut)
    , values (findParameters (tree))
{
    // Build the shared tables here, on whichever thread creates the plug-in, not on the audio thread.
    WaveTables::get();
    lfo.setSampleRate (sampleRate);
}

void VoiceEngine::updateVoiceParameters()
{
    for (size_t k = 0; k < 4; ++k)
    {
        const auto& source = values.operators[k];
        auto& op = params.operators[k];
        op.wave = OperatorParams::waveFromValue (read (source.wave));
        op.ratio = OperatorParams::ratioFromValues (read (source.ratio), read (source.fine));
        op.detuneCents = read (source.detune) * 1.5f;
        op.levelGain = OperatorParams::levelGainFromValue (read (source.level));
        op.velocitySensitivity = read (source.velocity);
        op.attack = read (source.attack);
        op.decay = read (source.decay);
        op.sustain = read (source.sustain);
        op.release = read (source.release);
        op.rateScaling = read (source.rateScale);
        op.levelScaling = read (source.levelScale);
        op.amOn = readSwitch (source.am);
    }

    params.algorithm = readIndex (values.algorithm);
    params.feedback = read (values.feedback);
    params.tuneSemitones = read (values.transpose) + read (values.tune) / 100.0f;
    params.velocityBrightness = read (values.velBright);
    params.glideSeconds = read (values.glide) / 1000.0f;
    params.spread = read (values.spread);

    const float cutoffHz = read (values.filterCutoff);
    const float envelopeAmount = read (values.filterEnv);
    const float lfoAmount = read (values.filterLfo);
    const float wheelAmount = read (values.filterWheel);
    // Wide open and unmodulated, the filter is left out entirely.
    params.filterActive = cutoffHz < filterOpenCutoffHz ||
                          std::abs (envelopeAmount) > filterAmountThreshold ||
                          lfoAmount > filterAmountThreshold || wheelAmount > filterAmountThreshold;
    params.filterSteep = readIndex (values.filterSlope) == 1;
    params.cutoffLog2 = std::log2 (cutoffHz);
    params.resonance = read (values.filterReso);
    params.filterEnvOctaves = envelopeAmount * 8.0f;
    params.filterLfoOctaves = lfoAmount * 4.0f;
    params.keyFollow = read (values.filterKey);
    params.filterAttack = read (values.filterAttack);
    params.filterDecay = read (values.filterDecay);
    params.filterSustain = read (values.filterSustain);
    params.filterRelease = read (values.filterRelease);

    params.glideCoefficient =
        params.glideSeconds > 0.0f ? std::exp (-3.0f / ((float) sampleRate * params.glideSeconds)) : 0.0f;

    brightnessSmoother.setTargetValue (std::exp2 (2.0f * read (values.brightness)));

    pool.applySettings (readIndex (values.voiceMode), readSwitch (values.legato), params.glideSeconds);
}

void VoiceEngine::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    updateVoiceParameters();

    pool.prepare (sampleRate);
    arpeggiator.reset();
    arpWasOn = readSwitch (values.arpOn);
    brightnessSmoother.reset ((int) std::floor (0.02 * sampleRate));
    brightnessSmoother.setCurrentAndTargetValue (1.0f);
    params.brightness = 1.0f;
    lfo.setSampleRate (sampleRate);
}

void VoiceEngine::resetClocks()
{
    lfo.resetClock();
    midiPitchBend = 0.0f;
    midiModWheel = 0.0f;
}

void VoiceEngine::beginBlock (double tempo, bool isHostPlaying)
{
    hostPlaying = isHostPlaying;

    updateVoiceParameters();
    pool.computeEnvelopeCoefficients();

    lfo.setBlockSettings (readIndex (values.lfoWave), readSwitch (values.lfoSync),
                          readIndex (values.lfoDivision), (double) read (values.lfoRate), tempo);

    const bool arpOn = readSwitch (values.arpOn);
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

    arpeggiator.setBlockSettings (readSwitch (values.arpHold), read (values.arpGate),
                                  readIndex (values.arpRate), readIndex (values.arpOctaves) + 1,
                                  readIndex (values.arpMode));

    amounts.bendRange = read (values.bendRange);
    amounts.lfoPitch = read (values.lfoPitch);
    amounts.wheelVibrato = read (values.wheelVibrato);
    amounts.lfoAmp = read (values.lfoAmp);
    amounts.wheelBright = read (values.wheelBright);
    amounts.filterWheel = read (values.filterWheel);
    amounts.modWheel = read (values.modWheel);
    amounts.pitchBend = read (values.pitchBend);
}

void VoiceEngine::restartLfoFadeIfPhraseStarts()
{
    const bool held = arpWasOn ? arpeggiator.hasHeldKeys() : pool.anyNoteHeld();
    if (! held)
        lfo.restartFade (read (values.lfoDelay));
}

void VoiceEngine::noteOn (int note, float velocity)
{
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

void VoiceEngine::handleMidiMessage (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    if (size < 1)
        return;

    const int status = data[0] & 0xf0;
    const int data1 = size > 1 ? data[1] : 0;
    const int data2 = size > 2 ? data[2] : 0;

    // A data byte above 127 means a malformed message; it names no key, so it is ignored.
    if ((status == 0x90 || status == 0x80) && (size < 3 || data1 > 127))
        return;

    if (status == 0x90 && data2 > 0)
    {
        noteOn (data1, (float) juce::jmin (data2, 127) / 127.0f);
    }
    else if (status == 0x80 || status == 0x90)
    {
        noteOff (data1);
    }
    else if (status == 0xb0 && size >= 3)
    {
        switch (data1)
        {
        case 64:
            pool.setSustainPedal (data2 >= 64);
            break;
        case 1:
            midiModWheel = juce::jlimit (0.0f, 1.0f, (float) data2 / 127.0f);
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
    }
    else if (status == 0xe0 && size >= 3)
    {
        midiPitchBend = juce::jlimit (-1.0f, 1.0f, (float) (data2 * 128 + data1 - 8192) / 8192.0f);
        publishedPitchBend.exchange (midiPitchBend);
    }
}

StereoSample VoiceEngine::renderSample (double beat)
{
    if (arpWasOn)
    {
        const auto events = arpeggiator.step (beat);
        if (events.releaseNote >= 0)
            pool.keyUp (events.releaseNote);
        if (events.startNote >= 0)
            pool.noteOn (events.startNote, events.startVelocity);
    }

    const float lfoValue = lfo.step (beat, hostPlaying);
    frame = ModulationFrame::compute (lfoValue, amounts, midiModWheel, midiPitchBend,
                                      brightnessSmoother.getNextValue(), wheelGainCache);
    params.brightness = frame.brightness;

    StereoSample out;
    pool.renderSample (frame, out.left, out.right);
    return out;
}

void VoiceEngine::allSoundOff() { pool.allSoundOff(); }

int VoiceEngine::countActiveVoices() const { return pool.countActiveVoices(); }
