#pragma once

#include <array>
#include <cstddef>

/** The voice loop renders the voice slots side by side: every per-voice value it reads is an
    array with one lane per slot, so that one operation runs across all voices in vector
    registers. The engine has as many voices as lanes. */
inline constexpr int laneCount = 16;

/** One value per voice slot. */
template <typename T> using Lanes = std::array<T, (size_t) laneCount>;
