// The naming of imported voices: a file of 255 banks (8160 voices, the most that fit in the 1 MB
// a SysEx file may have) whose voices all share one name, named against an empty folder and
// against one that already holds the same import.
//
//   orvane_preset_benchmarks [benchmark options]

#include "presets/SysexMapping.h"

#include <benchmark/benchmark.h>

namespace
{
juce::StringArray sameName (int count, const juce::String& prefix = {})
{
    juce::StringArray names;
    for (int i = 0; i < count; ++i)
        names.add (prefix + "BRASS   1");
    return names;
}

void uniqueNames (benchmark::State& state)
{
    const auto names = sameName ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (SysexMapping::makeUniqueNames (names));
    state.SetComplexityN (state.range (0));
}

void uniqueNamesAgainstAnEarlierImport (benchmark::State& state)
{
    const auto names = sameName ((int) state.range (0));
    const auto taken = SysexMapping::makeUniqueNames (names);
    for (auto _ : state)
        benchmark::DoNotOptimize (SysexMapping::makeUniqueNames (names, taken));
    state.SetComplexityN (state.range (0));
}
} // namespace

BENCHMARK (uniqueNames)
    ->Arg (1020)
    ->Arg (2040)
    ->Arg (4080)
    ->Arg (8160)
    ->Unit (benchmark::kMillisecond)
    ->Complexity();
BENCHMARK (uniqueNamesAgainstAnEarlierImport)
    ->Arg (1020)
    ->Arg (2040)
    ->Arg (4080)
    ->Arg (8160)
    ->Unit (benchmark::kMillisecond)
    ->Complexity();

BENCHMARK_MAIN();
