#include "engine/VoiceEngine.h"

VoiceEngine::VoiceEngine (juce::AudioProcessorValueTreeState& params,
                          std::atomic<float>& pitchBendOut,
                          std::atomic<float>& modWheelOut)
    : parameters (params), publishedPitchBend (pitchBendOut), publishedModWheel (modWheelOut)
{
}

void VoiceEngine::updateVoiceParameters() {}

void VoiceEngine::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    updateVoiceParameters();
}

void VoiceEngine::resetClocks()
{
    midiPitchBend = 0.0f;
    midiModWheel = 0.0f;
}

void VoiceEngine::beginBlock (double, bool) { updateVoiceParameters(); }

void VoiceEngine::handleMidiMessage (const juce::MidiMessage& message)
{
    if (message.isController() && message.getControllerNumber() == 1)
    {
        midiModWheel = (float) message.getControllerValue() / 127.0f;
        publishedModWheel.exchange (midiModWheel);
    }
    else if (message.isPitchWheel())
    {
        midiPitchBend = juce::jlimit (-1.0f, 1.0f, (float) (message.getPitchWheelValue() - 8192) / 8192.0f);
        publishedPitchBend.exchange (midiPitchBend);
    }
}

StereoSample VoiceEngine::renderSample (double) { return {}; }

void VoiceEngine::allSoundOff() {}

int VoiceEngine::countActiveVoices() const { return 0; }
