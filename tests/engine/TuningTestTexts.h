#pragma once

// Texts and helpers shared by the tuning tests: a keyboard-mapping text built from its fields,
// the white-key pattern, and a tuning built from texts that must load.

#include "files/Tuning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TuningTestTexts
{
inline Tuning load (const std::string& scale, const std::string& mapping)
{
    auto result = Tuning::fromTexts (scale, mapping);
    EXPECT_TRUE (result) << result.error.message;
    return result ? *result.value : Tuning{};
}

inline std::string mapping (int size, int first, int last, int middle, int reference, const char* referenceHz,
                            int octave, const std::vector<std::string>& entries = {})
{
    std::string text = "! test.kbm\n";
    for (const auto value : {size, first, last, middle, reference})
        text += std::to_string (value) + "\n";
    text += std::string (referenceHz) + "\n" + std::to_string (octave) + "\n! Mapping\n";
    for (const auto& entry : entries)
        text += entry + "\n";
    return text;
}

inline const std::vector<std::string> whiteKeys = {"0", "x", "1", "X", "2", "3",
                                                   "x", "4", "x", "5", "x", "6"};
} // namespace TuningTestTexts
