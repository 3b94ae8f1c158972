#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>

/** What the audio thread reads of a tuning: the tuned pitch of every MIDI key in semitones on the
    MIDI scale (69 = 440 Hz) and which keys play. Trivially copyable and allocation-free. */
struct TuningTable
{
    static constexpr int numKeys = 128;

    /** Tuned pitches are held within these bounds (about 0.005 Hz and 21 MHz), so that every
        frequency the engine derives stays finite; anything near them is far outside hearing. */
    static constexpr float lowestPitch = -128.0f;
    static constexpr float highestPitch = 256.0f;

    /** Each key's tuned pitch. An unmapped key holds the log-frequency interpolation between the
        nearest mapped keys on either side (the nearest mapped key where one side has none), so a
        glide across it moves straight from one mapped pitch to the next. */
    std::array<float, numKeys> keyPitch{};
    /** False for keys that play nothing: "x" in the mapping, or outside its first..last note. */
    std::array<bool, numKeys> mapped{};
    /** True when tunedPitch returns its argument unchanged: the engine may skip the lookup. */
    bool identity = true;

    /** Standard tuning: key k at pitch k, every key mapped. */
    TuningTable() noexcept
    {
        for (int k = 0; k < numKeys; ++k)
        {
            keyPitch[(size_t) k] = (float) k;
            mapped[(size_t) k] = true;
        }
    }

    /** Tuned pitch in semitones for a note position in semitones (a key, or a point between two
        keys during a glide): linear in log-frequency between the two neighbouring keys, and the
        end segments continued below 0 and above 127. Bit for bit the identity when identity is set.
        Cents offsets (bend, vibrato, transpose, fine tune) belong after it. */
    float tunedPitch (float notePosition) const noexcept
    {
        // Written as the compares of maxss and minss: branch-free, and a NaN gives index 0 (the
        // NaN itself passes through to the result).
        const float above = notePosition > 0.0f ? notePosition : 0.0f;
        const float clamped = above < 126.0f ? above : 126.0f;
        const int index = (int) clamped;
        const float low = keyPitch[(size_t) index];
        return low + (keyPitch[(size_t) index + 1] - low) * (notePosition - (float) index);
    }

    /** Puts every pitch inside lowestPitch..highestPitch, a non-finite one back to the key's
        standard pitch, and sets identity only where it holds. Whatever a table was built from, the
        engine reads only finite pitches from it after this. */
    void limitPitches() noexcept
    {
        bool same = true;
        for (int k = 0; k < numKeys; ++k)
        {
            auto& pitch = keyPitch[(size_t) k];
            if (! std::isfinite (pitch))
                pitch = (float) k;
            pitch = pitch < lowestPitch ? lowestPitch : (pitch > highestPitch ? highestPitch : pitch);
            same = same && mapped[(size_t) k] && pitch == (float) k;
        }
        identity = identity && same;
    }

    /** True if a note-on on this key plays. */
    bool isMapped (int key) const noexcept { return key >= 0 && key < numKeys && mapped[(size_t) key]; }
};

static_assert (std::is_trivially_copyable_v<TuningTable>, "the audio thread takes the table by plain copy");
