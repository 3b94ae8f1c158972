#pragma once

#include "engine/VoiceEngine.h"
#include "plugin/BlockSnapshot.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

namespace EngineTest
{
using P = ParamId;
using F = OperatorField;

/** A voice engine given its settings from plain parameter values, through the same conversion
    the processor uses, and driven in blocks the way the processor drives it. */
struct EngineRig
{
    ParameterValues values;
    std::atomic<float> publishedBend{0.0f};
    std::atomic<float> publishedWheel{0.0f};
    VoiceEngine engine{publishedBend, publishedWheel};

    double sampleRate = 48000.0;
    int blockSize = 64;
    double tempo = 120.0;
    bool playing = false;
    double ppq = 0.0;
    double internalClock = 0.0;
    bool inRuns = false;
    std::function<void()> beforeMessage;

    explicit EngineRig (double rate = 48000.0) { prepare (rate); }

    void prepare (double rate)
    {
        sampleRate = rate;
        engine.prepare (rate, blockSize, settings());
        engine.resetClocks();
        internalClock = 0.0;
    }

    /** The engine's settings for the current values. */
    EngineSettings settings() const { return makeBlockSnapshot (values, sampleRate).engine; }

    /** Sets a parameter to a value in its own unit, as the host would. */
    void set (ParamId id, float value) { values.set (id, value); }
    /** Sets a field of an operator, operatorIndex 0..3. */
    void set (int operatorIndex, OperatorField field, float value)
    {
        values.set (ParameterSet::operatorParam (operatorIndex, field), value);
    }

    void send (const juce::MidiMessage& message)
    {
        if (beforeMessage)
            beforeMessage();
        engine.handleMidiEvent (MidiEvent::decode (message.getRawData(), message.getRawDataSize()));
    }
    void noteOn (int note, int velocity = 100)
    {
        send (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity));
    }
    void noteOff (int note) { send (juce::MidiMessage::noteOff (1, note)); }
    void controller (int number, int value) { send (juce::MidiMessage::controllerEvent (1, number, value)); }

    /** Renders whole blocks of blockSize (the last one shorter); calls onSample (i) before each
        sample, so a test can send MIDI at exact positions. One sample at a time, or with inRuns
        the samples between two messages at once, as the processor renders them. */
    template <typename OnSample> std::vector<StereoSample> render (int numSamples, OnSample&& onSample)
    {
        std::vector<StereoSample> out;
        out.reserve ((size_t) numSamples);
        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int n = std::min (blockSize, numSamples - start);
            const double beatsPerSample = tempo / 60.0 / sampleRate;
            const double startBeat = playing ? ppq : internalClock;
            engine.beginBlock (settings(), tempo, playing);
            if (inRuns)
            {
                // A message sent before sample i first renders the samples before it.
                std::vector<float> left ((size_t) n, 1.0f), right ((size_t) n, 1.0f);
                int runStart = 0, next = 0;
                const auto renderRun = [&]
                {
                    if (next > runStart)
                        engine.renderBlock (startBeat, beatsPerSample, runStart, next, left.data(),
                                            right.data());
                    runStart = next;
                };
                beforeMessage = renderRun;
                for (; next < n; ++next)
                    onSample (start + next);
                renderRun();
                beforeMessage = nullptr;
                for (int i = 0; i < n; ++i)
                    out.push_back ({left[(size_t) i], right[(size_t) i]});
            }
            else
            {
                for (int i = 0; i < n; ++i)
                {
                    onSample (start + i);
                    out.push_back (engine.renderSample (startBeat + (double) i * beatsPerSample));
                }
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
        set (P::algorithm, 0);
        for (int k = 1; k < 4; ++k)
            set (k, F::level, 0.0f);
        set (0, F::level, 99.0f);
        set (0, F::sustain, 1.0f);
        set (P::spread, 0.0f);
        set (0, F::velocity, 0.0f);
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
