#pragma once

// The chorus's fixed rates, delays, depths and levels, shared by DualChorus.cpp and its kernel.

namespace DualChorusConstants
{
constexpr float rateIHz = 0.51f;
constexpr float centreIMs = 5.5f;
constexpr float depthIMs = 1.0f;
constexpr float rateIIHz = 0.83f;
constexpr float centreIIMs = 4.5f;
constexpr float depthIIMs = 1.5f;
constexpr float startPhaseII = 0.25f;

/** The wet level per mode and the output scale, which keep the loudness about the same in every
    mode. */
constexpr float wetLevelFor (int modesOn) noexcept { return modesOn == 1 ? 0.5f : 0.25f; }
} // namespace DualChorusConstants
