// Time of a host state restore (setStateInformation) carrying a large tuning: a scale file of the
// argument's size in kB made of short comment lines, the text that makes a state grow most, with
// the standard mapping; the last case adds a mapping file of the same size. The blob's size is
// reported as the counter "state_kB". Every case restores into the same processor.
//
//   HOME=/tmp/somewhere orvane_state_benchmarks [benchmark options]

#include "plugin/OrvaneFMProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
std::string commentLines (size_t bytes, const char* tail)
{
    std::string text;
    while (text.size() + 4 + std::char_traits<char>::length (tail) <= bytes)
        text += "! a\n";
    return text + tail;
}

void restoreTunedState (benchmark::State& state, bool withMapping)
{
    const auto bytes = (size_t) state.range (0) * 1024;
    OrvaneFMProcessor processor;
    const auto scale = commentLines (bytes, "long\n1\n2/1\n");
    const auto mapping = withMapping ? commentLines (bytes, "0\n0\n127\n60\n69\n440.0\n1\n") : std::string();
    if (! processor.getTuningManager().loadTexts (scale, mapping).wasOk())
    {
        state.SkipWithError ("the tuning did not load");
        return;
    }

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    processor.getTuningManager().reset();

    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

    state.counters["state_kB"] = (double) blob.getSize() / 1024.0;
    if (processor.getTuningManager().isStandard())
        state.SkipWithError ("the state's tuning was not restored");
}

void restoreScale (benchmark::State& state) { restoreTunedState (state, false); }
void restoreScaleAndMapping (benchmark::State& state) { restoreTunedState (state, true); }

// The slowest text the reader still takes: one attribute of as many character references as it
// allows ("&lt;", the shortest), which the framework's parser appends one by one.
void restoreManyReferences (benchmark::State& state)
{
    OrvaneFMProcessor processor;
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    const auto text =
        xml->toString (juce::XmlElement::TextFormat().singleLine())
            .replace ("<OrvaneFM ", "<OrvaneFM x=\"" +
                                        juce::String::repeatedString ("&lt;", (int) state.range (0)) + "\" ");
    blob.reset();
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    out.flush();

    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

    state.counters["state_kB"] = (double) blob.getSize() / 1024.0;
    if (! processor.parameters.copyState().hasProperty ("x"))
        state.SkipWithError ("the state was refused");
}
BENCHMARK (restoreManyReferences)->Arg (230000)->Unit (benchmark::kMillisecond);

BENCHMARK (restoreScale)
    ->Arg (128)
    ->Arg (256)
    ->Arg (384)
    ->Arg (512)
    ->Arg (1023)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (restoreScaleAndMapping)->Arg (1023)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
