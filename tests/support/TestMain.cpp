// Test entry point. Every test run gets a fresh, empty home folder, so that no test reads or
// writes the real user's presets, and JUCE's message manager exists for the whole run.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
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
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    juce::File (home).deleteRecursively();
    return result;
}
