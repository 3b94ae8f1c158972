#pragma once

#include "effects/DcToneFilter.h"
#include "effects/DualChorus.h"
#include "effects/FdnReverb.h"
#include "effects/OutputStage.h"
#include "effects/StereoDelay.h"

#include "parameters/ParameterChoices.h"

#include <juce_dsp/juce_dsp.h>

/** Everything after the voice sum: DC and tone filters, chorus, delay, reverb and the output
    stage with its limiter and safety clip. Audio thread only. */
class MasterChain
{
public:
    MasterChain() = default;

    /** What the chain takes from the parameters for a block, in plain units. */
    struct Settings
    {
        float toneHz = 20000.0f;
        ChorusMode chorus = ChorusMode::off;
        StereoDelay::Settings delay;
        float reverbSize = 0.55f;
        float reverbDamping = 0.4f;
        float reverbMix = 0.0f;
        float outputDb = 0.0f;
    };

    /** Prepares every stage for the given rate, maximum block size and two channels; the reverb
        and the output level start from the settings. */
    void prepare (const juce::dsp::ProcessSpec& spec, const Settings& settings);

    /** The limiter's look-ahead in samples, which is the plug-in's latency. */
    int getLatencySamples() const { return outputStage.getLatencySamples(); }

    /** Processes the first numSamples samples of the stereo buffer in place. tempo is the
        block's tempo in beats per minute. Returns the output stage's report of the whole block:
        its peak, for the meter, and whether a non-finite sample was met (it has been silenced;
        the caller stops the voices). */
    OutputStage::Report process (juce::AudioBuffer<float>& buffer, int numSamples, double tempo,
                                 const Settings& settings);

    const DcToneFilter& getFilters() const noexcept { return filters; }
    const DualChorus& getChorus() const noexcept { return chorus; }
    const StereoDelay& getDelay() const noexcept { return delay; }
    const FdnReverb& getReverb() const noexcept { return reverb; }
    const OutputStage& getOutputStage() const noexcept { return outputStage; }

protected:
    struct ComputesEveryBlock
    {
    };

    /** A chain whose stages compute every block, silence included: what the skipping is held
        against. */
    explicit MasterChain (ComputesEveryBlock) noexcept
        : skipsSilence (false)
    {
    }

private:
    /** Whether the block the stages pass on is silence (+0 in both channels), looked at when a
        stage first asks and known while the stages pass the block on unchanged. */
    class SilenceCheck
    {
    public:
        SilenceCheck (const float* leftChannel, const float* rightChannel, int length) noexcept
            : left (leftChannel)
            , right (rightChannel)
            , numSamples (length)
        {
        }

        bool holds() noexcept;
        void forget() noexcept { state = State::unknown; }

    private:
        enum class State
        {
            unknown,
            silent,
            sounding
        };

        const float* left;
        const float* right;
        int numSamples;
        State state = State::unknown;
    };

    /** One stage over the block: silence that meets its clear state advances it as processing
        would, which gives the same samples for less work; anything else is processed. */
    template <typename Stage>
    void run (Stage& stage, const juce::dsp::AudioBlock<float>& block, SilenceCheck& silence) noexcept;

    void processReverb (float* left, float* right, int numSamples, SilenceCheck& silence) noexcept;

    static FdnReverb::Settings reverbSettingsFor (const Settings& settings) noexcept;
    void applySettings (const Settings& settings, double tempo) noexcept;
    OutputStage::Report processChunk (const juce::dsp::AudioBlock<float>& block) noexcept;

    double sampleRate = 48000.0;
    int maximumBlockSize = 0;

    DcToneFilter filters;
    DualChorus chorus;
    StereoDelay delay;
    FdnReverb reverb;
    juce::AudioBuffer<float> reverbWet;
    juce::SmoothedValue<float> reverbDry{1.0f};
    OutputStage outputStage;
    bool skipsSilence = true;
};
