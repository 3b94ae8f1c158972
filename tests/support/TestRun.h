#pragma once

// The body of every test executable's main(): a fresh, empty home folder for the run (so no
// test reads or writes the real user's presets), JUCE's message manager for the whole run,
// then GoogleTest. Header-only, because the host tests link a JUCE build of their own.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

namespace TestRun
{
/** Runs every test; afterJuceStarts is called once the message manager exists. */
template <typename AfterJuceStarts>
int runInTemporaryHome (int argc, char** argv, AfterJuceStarts&& afterJuceStarts)
{
    char pattern[] = "/tmp/orvane-test-home-XXXXXX";
    const char* home = mkdtemp (pattern);
    if (home == nullptr)
        return 1;

    setenv ("HOME", home, 1);
    setenv ("XDG_CONFIG_HOME", (std::string (home) + "/.config").c_str(), 1);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        afterJuceStarts();
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    juce::File (home).deleteRecursively();
    return result;
}
} // namespace TestRun
