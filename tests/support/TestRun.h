#pragma once

// The body of every test executable's main(): a fresh, empty home folder for the run (so no
// test reads or writes the real user's presets), JUCE's message manager for the whole run,
// then GoogleTest. Header-only, because the host tests link a JUCE build of their own.

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace TestRun
{
/** Runs every test; afterJuceStarts is called once the message manager exists. */
template <typename AfterJuceStarts>
int runInTemporaryHome (int argc, char** argv, AfterJuceStarts&& afterJuceStarts)
{
    const TestSupport::ScopedHome home;
    if (! home.exists())
        return 1;

    const juce::ScopedJuceInitialiser_GUI juce;
    afterJuceStarts();
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
} // namespace TestRun
