#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

/** The voice loop renders the voice slots side by side: every per-voice value it reads is an
    array with one lane per slot, so that one operation runs across all voices in vector
    registers. The engine has as many voices as lanes. */
inline constexpr int laneCount = 16;

/** One value per voice slot. */
template <typename T> using Lanes = std::array<T, (size_t) laneCount>;

/** What the voice loop's lane operations (see VoiceLoop) offer to the code they are passed to as
    a Variant, with plain forms where a caller passes none (void). */
namespace LaneVariant
{
/** Variant::floorIsFast where the lane operations say so, false without them. */
template <typename Variant, typename = void> struct FloorIsFast : std::false_type
{
};
template <typename Variant>
struct FloorIsFast<Variant, std::void_t<decltype (Variant::floorIsFast)>> : std::bool_constant<Variant::floorIsFast>
{
};

/** Whether any of flags[first] .. flags[first + count − 1] is set: the lane operations' test where
    there are some (a vector unit tests a register at once, where an OR across lanes takes a chain
    of shuffles), else a plain loop. */
template <typename Variant, size_t first, size_t count> bool any (const Lanes<int>& flags) noexcept
{
    static_assert (first + count <= (size_t) laneCount);
    if constexpr (std::is_void_v<Variant>)
    {
        int any = 0;
        for (size_t v = first; v < first + count; ++v)
            any |= flags[v];
        return any != 0;
    }
    else if constexpr (first == 0)
    {
        return Variant::template any<count> (flags);
    }
    else
    {
        alignas (64) Lanes<int> part{};
        for (size_t v = 0; v < count; ++v)
            part[v] = flags[first + v];
        return Variant::template any<count> (part);
    }
}
} // namespace LaneVariant
