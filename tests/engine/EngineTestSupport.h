#pragma once

#include "engine/VoiceEngine.h"
#include "plugin/ParameterLayout.h"
#include "plugin/PluginIdentity.h"
#include "tests/support/ParameterHost.h"
#include "tests/support/TestHelpers.h"

#include <cmath>
#include <vector>

namespace EngineTest
{
using ::ParameterHost;

/** A voice engine on its own parameter tree, driven in blocks the way the processor drives it. */
struct EngineRig
{
    ParameterHost host;
    std::atomic<float> publishedBend{0.0f};
    std::atomic<float> publishedWheel{0.0f};
    VoiceEngine engine{host.parameters, publishedBend, publishedWheel};

    double sampleRate = 48000.0;
    int blockSize = 64;
    double tempo = 120.0;
    bool playing = false;
    double ppq = 0.0;
    double internalClock = 0.0;

    explicit EngineRig (double rate = 48000.0) { prepare (rate); }

    void prepare (double rate)
    {
        sampleRate = rate;
        engine.prepare (rate, blockSize);
        engine.resetClocks();
        internalClock = 0.0;
    }

    void set (const juce::String& id, float value) { TestHelpers::setParameter (host.parameters, id, value); }

    void send (const juce::MidiMessage& message) { engine.handleMidiMessage (message); }
    void noteOn (int note, int velocity = 100)
    {
        send (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity));
    }
    void noteOff (int note) { send (juce::MidiMessage::noteOff (1, note)); }
    void controller (int number, int value) { send (juce::MidiMessage::controllerEvent (1, number, value)); }

    /** Renders whole blocks of blockSize (the last one shorter); calls onSample (i) before each
        sample, so a test can send MIDI at exact positions. */
    template <typename OnSample> std::vector<StereoSample> render (int numSamples, OnSample&& onSample)
    {
        std::vector<StereoSample> out;
        out.reserve ((size_t) numSamples);
        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int n = std::min (blockSize, numSamples - start);
            const double beatsPerSample = tempo / 60.0 / sampleRate;
            const double startBeat = playing ? ppq : internalClock;
            engine.beginBlock (tempo, playing);
            for (int i = 0; i < n; ++i)
            {
                onSample (start + i);
                out.push_back (engine.renderSample (startBeat + (double) i * beatsPerSample));
            }
            internalClock += (double) n * beatsPerSample;
            if (playing)
                ppq += (double) n * beatsPerSample;
        }
        return out;
    }

    std::vector<StereoSample> render (int numSamples)
    {
        return render (numSamples, [] (int) {});
    }

    /** A single sine carrier on operator 1, the other operators silent, the voices centred. */
    void singleSineCarrier()
    {
        set ("algorithm", 0);
        for (int n = 2; n <= 4; ++n)
            set ("op" + juce::String (n) + "Level", 0.0f);
        set ("op1Level", 99.0f);
        set ("op1Sustain", 1.0f);
        set ("spread", 0.0f);
        set ("op1Velocity", 0.0f);
    }
};

inline std::vector<float> leftChannel (const std::vector<StereoSample>& samples)
{
    std::vector<float> left;
    for (const auto& s : samples)
        left.push_back (s.left);
    return left;
}

/** Frequency from rising zero crossings, interpolated, over the given samples. */
inline double measureFrequency (const std::vector<float>& x, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) (-x[i - 1] / (x[i] - x[i - 1]));
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    return crossings > 0 ? sampleRate * crossings / (last - first) : 0.0;
}

inline float peak (const std::vector<float>& x, size_t from = 0)
{
    float p = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}
} // namespace EngineTest
