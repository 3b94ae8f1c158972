#pragma once

#include <algorithm>

/** Per-note expression over MIDI channels: which channels are the member channels of the lower and
    upper zone (each member channel plays one note and its bend, pressure and timbre belong to that
    note), the bend range of the member channels, and how far pressure and timbre move the sound.
    Channels are counted 0..15 here (MIDI channel 1 is 0). */
struct MpeSettings
{
    static constexpr int numChannels = 16;
    static constexpr int maximumMembers = 15;
    static constexpr float defaultMemberBendRange = 48.0f;
    static constexpr float defaultPressureAmount = 1.0f;
    static constexpr float defaultTimbreOctaves = 2.0f;
    /** The layout turned on by hand: the lower zone with every other channel a member. */
    static constexpr int manualLowerMembers = 15;

    /** Member channels of the lower zone (master channel 0, members 1 up) and of the upper zone
        (master channel 15, members 14 down); 0 turns a zone off. */
    int lowerMembers = 0;
    int upperMembers = 0;
    /** Semitones of a member channel's full bend. */
    float memberBendRange = defaultMemberBendRange;
    /** Full pressure raises the note's modulators by 2^(2 × this): 1 as much as the brightness
        control at its top. 0 turns pressure off. */
    float pressureAmount = defaultPressureAmount;
    /** Octaves a note's filter cutoff moves at full timbre either way; 0 turns timbre off. */
    float timbreOctaves = defaultTimbreOctaves;

    bool enabled() const noexcept { return lowerMembers > 0 || upperMembers > 0; }

    bool isLowerMember (int channel) const noexcept { return channel >= 1 && channel <= lowerMembers; }
    bool isUpperMember (int channel) const noexcept
    {
        return channel <= 14 && channel >= numChannels - 1 - upperMembers;
    }
    /** True for a member channel of either zone: its messages are one note's. */
    bool isMember (int channel) const noexcept { return isLowerMember (channel) || isUpperMember (channel); }

    /** A zone's configuration message: master channel 0 sets the lower zone, 15 the upper, to that
        many member channels (limited to 0..15). The other zone gives up the channels the new one
        takes, keeping its own master: both zones together have at most 14 members. */
    void configureZone (int masterChannel, int members) noexcept
    {
        const int n = std::clamp (members, 0, maximumMembers);
        if (masterChannel == 0)
        {
            lowerMembers = n;
            upperMembers = std::min (upperMembers, std::max (0, 14 - n));
        }
        else if (masterChannel == numChannels - 1)
        {
            upperMembers = n;
            lowerMembers = std::min (lowerMembers, std::max (0, 14 - n));
        }
    }

    bool sameLayout (const MpeSettings& other) const noexcept
    {
        return lowerMembers == other.lowerMembers && upperMembers == other.upperMembers;
    }
    bool operator== (const MpeSettings& other) const noexcept
    {
        return sameLayout (other) && memberBendRange == other.memberBendRange &&
               pressureAmount == other.pressureAmount && timbreOctaves == other.timbreOctaves;
    }
    bool operator!= (const MpeSettings& other) const noexcept { return ! (*this == other); }
};
