#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

/** Linear interpolation between two neighbouring samples of a ring, from the nearer (newer) one
    towards the older one by `fraction` in [0, 1). */
inline float interpolateTowardsOlder (float nearer, float older, float fraction) noexcept
{
    return nearer + fraction * (older - nearer);
}

/** A ring of delayed samples, a power of two long and indexed by a running sample counter taken
    modulo its length: the counter may wrap, and rings written once per sample can share one.
    Each slot holds a frame of `lanes` floats side by side (lane l of slot i at i × lanes + l).
    Sized in prepare; nothing else allocates. */
template <int lanes = 1> class DelayRing
{
public:
    static_assert (lanes >= 1);

    /** Room for at least minimumLength frames (and at least 4), all zero. */
    void prepare (int minimumLength)
    {
        const auto length = (std::uint32_t) juce::nextPowerOfTwo (juce::jmax (4, minimumLength));
        samples.assign ((size_t) length * (size_t) lanes, 0.0f);
        mask = length - 1;
    }

    void clear() noexcept { std::fill (samples.begin(), samples.end(), 0.0f); }

    /** The number of frames, a power of two. */
    int getLength() const noexcept { return (int) mask + 1; }
    std::uint32_t getMask() const noexcept { return mask; }

    /** The first float of the ring; frame i starts at (i & getMask()) × lanes. */
    float* data() noexcept { return samples.data(); }
    const float* data() const noexcept { return samples.data(); }

    float* frame (std::uint32_t index) noexcept { return samples.data() + (size_t) (index & mask) * lanes; }

    float& operator[] (std::uint32_t index) noexcept
    {
        static_assert (lanes == 1);
        return samples[(size_t) (index & mask)];
    }
    float operator[] (std::uint32_t index) const noexcept
    {
        static_assert (lanes == 1);
        return samples[(size_t) (index & mask)];
    }

    /** Stores count samples (count <= length) at the indices first, first + 1, ... */
    void write (std::uint32_t first, const float* source, int count) noexcept
    {
        static_assert (lanes == 1);
        const auto start = first & mask;
        const int head = juce::jmin (count, (int) (mask + 1u - start));
        std::memcpy (samples.data() + start, source, (size_t) head * sizeof (float));
        std::memcpy (samples.data(), source + head, (size_t) (count - head) * sizeof (float));
    }

    /** True when the count frames at the indices first, first + 1, ... are all +0 (every bit
        clear); with count beyond the length, the whole ring. */
    bool framesAreClear (std::uint32_t first, int count) const noexcept
    {
        if (count >= getLength())
            return allBitsClear (samples.data(), (int) samples.size());

        const auto start = first & mask;
        const int head = juce::jmin (count, (int) (mask + 1u - start));
        return allBitsClear (samples.data() + (size_t) start * lanes, head * lanes) &&
               allBitsClear (samples.data(), (count - head) * lanes);
    }

    /** True when the count frames at the indices first, first + 1, ... hold only values of
        magnitude limit or less (never a NaN); with count beyond the length, the whole ring. */
    bool framesAreWithin (std::uint32_t first, int count, float limit) const noexcept
    {
        if (count >= getLength())
            return allWithin (samples.data(), (int) samples.size(), limit);

        const auto start = first & mask;
        const int head = juce::jmin (count, (int) (mask + 1u - start));
        return allWithin (samples.data() + (size_t) start * lanes, head * lanes, limit) &&
               allWithin (samples.data(), (count - head) * lanes, limit);
    }

    /** The count samples (count <= length) at the indices first, first + 1, ... as one run:
        a pointer into the ring when the run does not wrap, otherwise a copy in scratch. */
    const float* run (std::uint32_t first, int count, float* scratch) const noexcept
    {
        static_assert (lanes == 1);
        const auto start = first & mask;
        if (start + (std::uint32_t) count <= mask + 1u)
            return samples.data() + start;

        const int head = (int) (mask + 1u - start);
        std::memcpy (scratch, samples.data() + start, (size_t) head * sizeof (float));
        std::memcpy (scratch + head, samples.data(), (size_t) (count - head) * sizeof (float));
        return scratch;
    }

    /** The sample `delay` (>= 0, below length - 1) behind index reference, weighted from the
        older of its two neighbours: older + (1 - fraction) × (nearer - older), or exactly the
        sample at reference - delay for a whole delay. */
    float readFromOlder (std::uint32_t reference, float delay) const noexcept
    {
        static_assert (lanes == 1);
        // truncation is floor for a delay >= 0
        const int whole = (int) delay;
        const float fraction = delay - (float) whole;
        std::uint32_t i = reference - (std::uint32_t) whole;
        float weight = 0.0f;
        if (fraction > 0.0f)
        {
            i -= 1u;
            weight = 1.0f - fraction;
        }
        const float older = samples[(size_t) (i & mask)];
        const float nearer = samples[(size_t) ((i + 1u) & mask)];
        return older + weight * (nearer - older);
    }

private:
    static bool allBitsClear (const float* values, int n) noexcept
    {
        std::uint32_t bits = 0;
        for (int i = 0; i < n; ++i)
        {
            std::uint32_t b;
            std::memcpy (&b, values + i, sizeof (b));
            bits |= b;
        }
        return bits == 0;
    }

    // On the bits without the sign, which order the magnitudes as integers (a NaN above every
    // number); a comparison of signed 32-bit integers vectorises on every instruction set.
    static bool allWithin (const float* values, int n, float limit) noexcept
    {
        std::int32_t limitBits;
        std::memcpy (&limitBits, &limit, sizeof (limitBits));
        limitBits &= 0x7fffffff;
        std::int32_t beyond = 0;
        for (int i = 0; i < n; ++i)
        {
            std::int32_t b;
            std::memcpy (&b, values + i, sizeof (b));
            beyond |= (std::int32_t) ((b & 0x7fffffff) > limitBits);
        }
        return beyond == 0;
    }

    std::vector<float> samples;
    std::uint32_t mask = 0;
};
