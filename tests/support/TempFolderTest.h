#pragma once

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace TestSupport
{
/** A GoogleTest fixture base whose every test gets a temporary folder of its own (folder), made
    before the test and removed after it, also when it fails. */
class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (temp.exists()) << "no temporary folder could be made"; }

    juce::File path (const juce::String& relativePath) const { return temp.path (relativePath); }

    juce::File write (const juce::String& relativePath, const std::string& bytes) const
    {
        return temp.write (relativePath, bytes);
    }

    TempFolder temp;
    const juce::File& folder = temp.getFolder();
};
} // namespace TestSupport
