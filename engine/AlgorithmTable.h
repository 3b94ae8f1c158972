#pragma once

#include <array>
#include <cstddef>

/** How the four operators of a voice are wired in each of the eight algorithms. The voice loop
    renders from this table and the editor's algorithm view draws it. */
struct AlgorithmRow
{
    /** modulationMask[k]: bit j set means operator j + 1 feeds operator k + 1. */
    std::array<int, 4> modulationMask;
    /** isCarrier[k]: operator k + 1 is heard. */
    std::array<bool, 4> isCarrier;

    constexpr int numCarriers() const
    {
        int n = 0;
        for (const auto carrier : isCarrier)
            n += carrier ? 1 : 0;
        return n;
    }

    constexpr bool modulates (int fromOperator, int toOperator) const
    {
        return (modulationMask[(size_t) toOperator - 1] & (1 << (fromOperator - 1))) != 0;
    }
};

// Every operator is modulated only by higher-numbered ones; operator 4 may feed back on itself.
inline constexpr std::array<AlgorithmRow, 8> AlgorithmTable{{
    {{2, 4, 8, 0}, {true, false, false, false}},  // 4 → 3 → 2 → 1
    {{2, 12, 0, 0}, {true, false, false, false}}, // (3 + 4) → 2 → 1
    {{6, 0, 8, 0}, {true, false, false, false}},  // 2 → 1 and 4 → 3 → 1
    {{6, 8, 0, 0}, {true, false, false, false}},  // 4 → 2 → 1 and 3 → 1
    {{2, 0, 8, 0}, {true, false, true, false}},   // 2 → 1, 4 → 3
    {{8, 8, 8, 0}, {true, true, true, false}},    // 4 → each of 1, 2, 3
    {{2, 0, 0, 0}, {true, false, true, true}},    // 2 → 1, plus 3 and 4
    {{0, 0, 0, 0}, {true, true, true, true}},     // all four heard, no modulation
}};
