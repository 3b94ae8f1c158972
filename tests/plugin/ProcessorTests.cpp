/*
 * Checks how the processor turns host blocks into sound and published state. The block loop is
 * tried alone first, with callbacks that record what it does, to fix the order of events and
 * samples. A fixture with a fake play head then drives whole blocks to check tempo, the beat
 * clock, latency and the wheel values. The last tests listen to the audio itself: a note's exact
 * start, recovery after a non-finite value, and the level compared with the bare engine. Calls to
 * prepareToPlay come before processing, since they set the rate that the expected figures are
 * worked out from.
 */
#include "plugin/BlockLoop.h"
#include "plugin/OrvaneFMProcessor.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Records the order in which the block loop hands over events and renders samples.
struct LoopTrace
{
    std::vector<juce::String> steps;

    void run (const juce::MidiBuffer& midi, int numSamples)
    {
        // Both callbacks write to the same list, so the position of an entry shows how events and
        // samples were interleaved.
        runBlockLoop (
            midi, numSamples,
            [this] (const juce::MidiMessageMetadata& e)
            { steps.push_back ("event@" + juce::String (e.samplePosition)); },
            [this] (int i) { steps.push_back ("sample" + juce::String (i)); });
    }

    // Finds the first match, so for repeated events it gives the earliest one, and -1 when the
    // step did not occur.
    int indexOf (const juce::String& step) const
    {
        const auto it = std::find (steps.begin(), steps.end(), step);
        return it == steps.end() ? -1 : (int) std::distance (steps.begin(), it);
    }
};

// The buffer sorts by position as events are added and keeps the insertion order of equal ones, so
// the list may be given in any order.
juce::MidiBuffer eventsAt (std::initializer_list<int> positions)
{
    juce::MidiBuffer midi;
    for (const auto position : positions)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), position);
    return midi;
}

TEST (BlockLoop, EventsAreHandledBeforeTheirSample)
{
    LoopTrace trace;
    trace.run (eventsAt ({0, 10, 10}), 64);

    // 64 samples and 3 events make 67 steps, so nothing was dropped or handled twice.
    ASSERT_EQ (trace.steps.size(), 64u + 3u);
    EXPECT_EQ (trace.steps[0], "event@0");
    EXPECT_EQ (trace.steps[1], "sample0");
    // This index is 11: one event at 0 and samples 0 to 9 come before it. The second event must
    // follow at 12 and sample 10 at 13, so both events at position 10 take effect before that
    // sample is rendered.
    const auto first10 = trace.indexOf ("event@10");
    EXPECT_EQ (trace.steps[(size_t) first10 - 1], "sample9");
    EXPECT_EQ (trace.steps[(size_t) first10 + 1], "event@10");
    EXPECT_EQ (trace.steps[(size_t) first10 + 2], "sample10");
}

TEST (BlockLoop, EventsAtOrBeyondTheEndComeAfterTheLastSample)
{
    LoopTrace trace;
    // A block of 64 ends at sample 63, so positions 64 and 100 lie outside it. They must still be
    // handed over, in order, or a note-off there would be lost.
    trace.run (eventsAt ({64, 100, 63}), 64);

    EXPECT_EQ (trace.indexOf ("event@63"), trace.indexOf ("sample63") - 1);
    EXPECT_GT (trace.indexOf ("event@64"), trace.indexOf ("sample63"));
    EXPECT_GT (trace.indexOf ("event@100"), trace.indexOf ("event@64"));
}

TEST (BlockLoop, AnEmptyBlockStillHandlesEveryEvent)
{
    LoopTrace trace;
    trace.run (eventsAt ({0, 5, 9000}), 0);
    EXPECT_EQ (trace.steps, (std::vector<juce::String>{"event@0", "event@5", "event@9000"}));
}

class ProcessorBlock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, 512);
    }

    void process (int numSamples, juce::MidiBuffer midi = {})
    {
        // The buffer is created for one call, so nothing carries over between blocks except what
        // the processor itself keeps.
        juce::AudioBuffer<float> buffer (2, numSamples);
        processor.processBlock (buffer, midi);
    }

    // An empty optional leaves that field unset, as with a host that does not supply it.
    void hostReports (std::optional<double> bpm, std::optional<double> ppq, bool playing)
    {
        juce::AudioPlayHead::PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        if (ppq)
            info.setPpqPosition (*ppq);
        info.setIsPlaying (playing);
        playHead.position = info;
    }

    // The processor keeps a plain pointer to this play head. Members are destroyed in reverse
    // order, so declaring it first keeps it alive for as long as the processor.
    TestHelpers::FakePlayHead playHead;
    OrvaneFMProcessor processor;
};

TEST_F (ProcessorBlock, TempoIsLimitedAndDefaultsTo120)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Tempo is held between 20 and 400. The missing value comes straight after 133, so the
    // expected 120 also shows that the last known tempo is not kept.
    const std::pair<std::optional<double>, double> cases[] = {
        {10.0, 20.0}, {500.0, 400.0}, {133.0, 133.0}, {std::nullopt, 120.0}, {nan, 120.0}, {inf, 120.0},
    };

    for (const auto& [reported, expected] : cases)
    {
        hostReports (reported, 0.0, false);
        process (64);
        EXPECT_DOUBLE_EQ (processor.getBlockTempo(), expected);
    }

    // First the play head has nothing to report, then there is no play head. Both must end at the
    // default tempo.
    playHead.position = {};
    process (64);
    EXPECT_DOUBLE_EQ (processor.getBlockTempo(), 120.0);

    processor.setPlayHead (nullptr);
    process (64);
    EXPECT_DOUBLE_EQ (processor.getBlockTempo(), 120.0);
}

TEST_F (ProcessorBlock, InternalBeatClockAdvancesByTheBlockLengthAtTheBlockTempo)
{
    hostReports (90.0, 17.0, true);
    process (480);
    // 480 samples are 0.01 s, which at 90 beats a minute is 0.015 beats. The host's position of 17
    // plays no part in the result.
    EXPECT_NEAR (processor.getInternalBeatClock(), 480 * 90.0 / 60.0 / 48000.0, 1e-12);

    hostReports (500.0, std::nullopt, false);
    process (4800);
    // The reported 500 is limited to 400 before it is used, so 0.1 s adds about 0.6667 beats. The
    // clock moves although the host says it is stopped.
    EXPECT_NEAR (processor.getInternalBeatClock(), 0.015 + 4800 * 400.0 / 60.0 / 48000.0, 1e-12);

    process (0);
    EXPECT_NEAR (processor.getInternalBeatClock(), 0.015 + 0.6667, 1e-3);

    processor.prepareToPlay (44100.0, 256);
    // Preparing again starts the clock from zero.
    EXPECT_EQ (processor.getInternalBeatClock(), 0.0);
}

TEST_F (ProcessorBlock, ReportsTheLookAheadAsLatency)
{
    // The first three follow one ratio, 125 samples at 96000 Hz: 48000 gives 62.5 and 44100 gives
    // about 57.4, both written as whole samples. At 4000 the ratio alone would give about 5, but 8
    // are expected.
    const std::pair<double, int> cases[] = {{96000.0, 125}, {48000.0, 62}, {44100.0, 57}, {4000.0, 8}};
    for (const auto& [rate, latency] : cases)
    {
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), latency) << rate;
    }
}

TEST_F (ProcessorBlock, PublishesTheMidiWheelAndBendAndKeepsThemAcrossPrepare)
{
    juce::MidiBuffer midi;
    // The wheel arrives on channel 3 and the bend on channel 1, and both must be picked up.
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 1, 127), 5);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 0), 7);
    process (64, midi);
    EXPECT_FLOAT_EQ (processor.midiModWheel.load(), 1.0f);
    EXPECT_FLOAT_EQ (processor.midiPitchBend.load(), -1.0f);

    processor.prepareToPlay (48000.0, 512);
    EXPECT_FLOAT_EQ (processor.midiModWheel.load(), 1.0f);

    midi.clear();
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
    process (16, midi);
    // The bend range is not symmetric. The centre is 8192, so the lowest value 0 gives exactly -1
    // but the highest, 16383, gives 8191/8192.
    EXPECT_FLOAT_EQ (processor.midiPitchBend.load(), 8191.0f / 8192.0f);
}

TEST_F (ProcessorBlock, RunsOnAnyBlockSizeAndIgnoresLongMessages)
{
    juce::MidiBuffer midi;
    const juce::uint8 sysex[] = {0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7};
    midi.addEvent (sysex, (int) sizeof (sysex), 3);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 2);

    for (const auto n : {0, 1, 64, 512, 4096})
    {
        // The buffer is first made at least one sample long and then shrunk without reallocating,
        // so a block of 0 samples still has two channels.
        juce::AudioBuffer<float> buffer (2, juce::jmax (1, n));
        buffer.setSize (2, n, false, false, true);
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
}

TEST (ProcessorIdentity, AnswersTheHostAsAnInstrument)
{
    OrvaneFMProcessor processor;
    EXPECT_EQ (processor.getName(), "Orvane FM");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.supportsMPE());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 10.0);
    EXPECT_EQ (processor.getNumPrograms(), 28);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.changeProgramName (0, "Renamed");
    // Renaming has no effect: program 0 keeps its name after the call above.
    EXPECT_EQ (processor.getProgramName (0), "Init");
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");

    auto layout = processor.getBusesLayout();
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout));
    // The same layout object is changed step by step, so the output bus is the one thing that
    // differs from the accepted stereo layout.
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout));
}
} // namespace

namespace
{
// Renders blocks of 64 samples from a fresh processor, with one note-on in the first block.
std::vector<float> renderNoteAt (int position, int numBlocks)
{
    OrvaneFMProcessor processor;
    processor.prepareToPlay (48000.0, 64);

    std::vector<float> left;
    for (int block = 0; block < numBlocks; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), position);
        processor.processBlock (buffer, midi);
        for (int i = 0; i < 64; ++i)
            left.push_back (buffer.getSample (0, i));
    }
    return left;
}

TEST (ProcessorTiming, ANoteSoundsFromItsOwnSampleBehindTheLatency)
{
    const auto atZero = renderNoteAt (0, 8);
    const auto atTen = renderNoteAt (10, 8);
    const int latency = 62;

    // The note at sample 10 comes out 62 samples later, so samples 0 to 71 must be exactly zero.
    // The check after the loop looks at 73, one sample past the first that may sound.
    for (int i = 0; i < 10 + latency; ++i)
        ASSERT_EQ (atTen[(size_t) i], 0.0f) << i;
    EXPECT_NE (atTen[(size_t) (10 + latency + 1)], 0.0f);

    // The same note ten samples later gives the same signal ten samples later.
    for (size_t i = 0; i + 10 < atTen.size(); ++i)
        ASSERT_FLOAT_EQ (atTen[i + 10], atZero[i]) << i;
}
} // namespace

namespace
{
// A host that writes a non-number into a parameter makes the voices produce one: the output
// stage silences it and every voice stops, and the next note plays normally again.
TEST (ProcessorGuard, ANonFiniteVoiceSumStopsAllVoicesAndPlayingRecovers)
{
    OrvaneFMProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    const auto render = [&processor] (juce::MidiBuffer midi)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        processor.processBlock (buffer, midi);
        return buffer;
    };
    const auto allFinite = [] (const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (ch, i)))
                    return false;
        return true;
    };

    // Three notes give three voices, so the later count of 0 shows that the fault stops the whole
    // set and not just one voice.
    juce::MidiBuffer chord;
    for (const int note : {60, 64, 67})
        chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
    render (chord);
    ASSERT_EQ (processor.displayTaps.activeVoiceCount.load(), 3);

    auto* tune = processor.parameters.getRawParameterValue ("tune");
    // Storing through the raw pointer skips the parameter's range, which is how the non-number
    // gets as far as the voices.
    tune->store (std::numeric_limits<float>::quiet_NaN());
    const auto poisoned = render ({});
    EXPECT_TRUE (allFinite (poisoned));

    // The parameter has to be restored before the next note, or the new voice would meet the same
    // non-number.
    tune->store (0.0f);
    const auto after = render ({});
    EXPECT_TRUE (allFinite (after));
    EXPECT_EQ (processor.displayTaps.activeVoiceCount.load(), 0) << "every voice was stopped";

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);
    render (note);
    EXPECT_EQ (processor.displayTaps.activeVoiceCount.load(), 1);
    float peak = 0.0f;
    // Several blocks are searched because the look-ahead delays the sound and the attack needs
    // time to rise.
    for (int block = 0; block < 4; ++block)
        peak = juce::jmax (peak, render ({}).getMagnitude (0, 0, 256));
    EXPECT_GT (peak, 0.01f) << "the chain still sounds after the fault";
}
} // namespace

namespace
{
// The start index must be below the size of the data, because the sum is divided by the number of
// samples left.
double rmsOf (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (x.size() - from));
}

// With every effect off, the processor's output is the engine's voice sum scaled by 0.3 (less
// the DC filter's loss of 0.06 % at 440 Hz, well below the limiter's threshold).
TEST (ProcessorLevel, TheVoiceSumIsScaledByThreeTenths)
{
    // 60 blocks of 256 samples are 15360 samples, 0.32 s at 48 kHz.
    constexpr int blockSize = 256, numBlocks = 60;

    OrvaneFMProcessor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    std::vector<float> fromProcessor;
    for (int b = 0; b < numBlocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
        processor.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
            fromProcessor.push_back (buffer.getSample (0, i));
    }

    // The engine alone plays the same note at the same rate, block size and length, so the ratio
    // of the two levels shows what the processor adds after the voices.
    EngineTest::EngineRig rig;
    rig.blockSize = blockSize;
    rig.prepare (48000.0);
    rig.noteOn (69);
    const auto fromEngine = EngineTest::leftChannel (rig.render (blockSize * numBlocks));

    // Past the attack and the look-ahead, over the decaying tone.
    const auto from = (size_t) (blockSize * 20);
    // Levels are compared instead of single samples because the processor's output lags the
    // engine's by the look-ahead. The expected ratio is 0.29982, and 0.0009 either way is
    // accepted.
    EXPECT_NEAR (rmsOf (fromProcessor, from) / rmsOf (fromEngine, from), 0.3 * 0.9994, 0.3 * 0.003);
}
} // namespace
