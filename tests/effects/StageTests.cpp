#include "effects/DcToneFilter.h"
#include "effects/DualChorus.h"
#include "effects/FdnReverb.h"
#include "effects/OutputStage.h"
#include "effects/StereoDelay.h"
#include "tests/effects/EffectsTestSupport.h"
#include "tests/effects/StereoBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace EffectsTest;

namespace
{
constexpr double rate = 48000.0;
const juce::dsp::ProcessSpec entry{rate, 512, 2};

/** One stage behind the common shape: prepared with its settings applied, then driven block by block. */
struct StageCase
{
    const char* name;
    std::function<void (const juce::dsp::AudioBlock<float>&)> process;
    std::function<void()> reset;
};

// After a reset every stage has forgotten what it was fed: silence in gives silence out, with
// everything on that holds state (tone filter, both chorus modes, a fed-back delay, a long
// reverb, the limiter's delay line).
TEST (MasterChainStages, ResetForgetsEverythingTheStageWasFed)
{
    DcToneFilter filters;
    filters.prepare (entry);
    filters.setSettings ({3000.0f});

    DualChorus chorus;
    chorus.prepare (entry);
    chorus.setSettings ({ChorusMode::both});

    StereoDelay delay;
    delay.prepare (entry);
    StereoDelay::Settings echoes;
    echoes.sync = false;
    echoes.timeMs = 20.0f;
    echoes.feedback = 0.9f;
    echoes.mix = 0.5f;

    FdnReverb reverb;
    reverb.prepare (entry);
    reverb.setSettings ({1.0f, 0.2f, 1.0f, 1.0f, 150.0f});

    OutputStage output;
    output.prepare (entry);

    const std::vector<StageCase> stages{
        {"filters", [&] (const auto& b) { filters.process (b); }, [&] { filters.reset(); }},
        {"chorus", [&] (const auto& b) { chorus.process (b); }, [&] { chorus.reset(); }},
        {"delay",
         [&] (const auto& b)
         {
             delay.setSettings (echoes);
             delay.process (b);
         },
         [&] { delay.reset(); }},
        {"reverb", [&] (const auto& b) { reverb.process (b); }, [&] { reverb.reset(); }},
        {"output", [&] (const auto& b) { output.process (b); }, [&] { output.reset(); }},
    };

    for (const auto& stage : stages)
    {
        SCOPED_TRACE (stage.name);
        auto left = testSignal (4096, rate, 220.0, 1), right = testSignal (4096, rate, 330.0, 2);
        for (size_t start = 0; start < left.size(); start += 512)
            stage.process (StereoBlock (left.data() + start, right.data() + start, 512).block);

        // Still ringing before the reset, so the check below means something.
        std::vector<float> probeLeft (512, 0.0f), probeRight (512, 0.0f);
        stage.process (StereoBlock (probeLeft.data(), probeRight.data(), 512).block);
        EXPECT_GT (peakOf (probeLeft) + peakOf (probeRight), 1e-4f);

        stage.reset();
        std::vector<float> silentLeft (2048, 0.0f), silentRight (2048, 0.0f);
        for (size_t start = 0; start < silentLeft.size(); start += 512)
            stage.process (StereoBlock (silentLeft.data() + start, silentRight.data() + start, 512).block);
        EXPECT_EQ (peakOf (silentLeft), 0.0f);
        EXPECT_EQ (peakOf (silentRight), 0.0f);
    }
}

// A one-channel block still goes through the DC and tone filters, exactly as the left channel of
// a stereo block does.
TEST (MasterChainStages, MonoBlockIsFilteredLikeTheLeftChannel)
{
    DcToneFilter mono, stereo;
    for (auto* f : {&mono, &stereo})
    {
        f->prepare (entry);
        f->setSettings ({2000.0f});
    }

    auto left = testSignal (1024, rate, 440.0, 3);
    auto monoSamples = left, right = left;
    float* monoChannel[] = {monoSamples.data()};
    mono.process (juce::dsp::AudioBlock<float> (monoChannel, 1, monoSamples.size()));
    stereo.process (StereoBlock (left.data(), right.data(), (int) left.size()).block);

    EXPECT_EQ (monoSamples, left);
    EXPECT_NE (monoSamples, testSignal (1024, rate, 440.0, 3));
}

// A host block longer than prepared runs in pieces; the chain's report covers all of them: the
// peak of the whole block and a non-finite sample in any piece.
TEST (MasterChain, ReportCoversEveryPieceOfALongBlock)
{
    ChainRig rig;
    rig.prepare (rate, 64);

    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < 512; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, i < 100 ? 0.9f : 0.1f);
    buffer.setSample (0, 20, std::numeric_limits<float>::quiet_NaN());

    const auto report = rig.chain.process (buffer, 512, 120.0, rig.settings());

    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            peak = std::max (peak, std::abs (buffer.getSample (ch, i)));

    EXPECT_TRUE (report.nonFinite);
    EXPECT_GT (peak, 0.5f);
    EXPECT_EQ (report.peak, peak);
}
} // namespace
