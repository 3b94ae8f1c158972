#include "effects/DelayRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
TEST (DelayRing, LengthIsThePowerOfTwoAtOrAboveTheRequestAndStartsSilent)
{
    for (const auto& [requested, length] :
         {std::pair{0, 4}, std::pair{4, 4}, std::pair{5, 8}, std::pair{1000, 1024}, std::pair{1024, 1024}})
    {
        SCOPED_TRACE (requested);
        DelayRing<> ring;
        ring.prepare (requested);
        EXPECT_EQ (ring.getLength(), length);
        EXPECT_EQ (ring.getMask(), (std::uint32_t) length - 1);
        for (std::uint32_t i = 0; i < (std::uint32_t) length; ++i)
            ASSERT_EQ (ring[i], 0.0f);
    }
}

// Writes and runs across the end of the ring and across the wrap of the counter itself: every
// sample comes back from the index it was written at; a run that fits points into the ring, one
// that wraps is a copy.
TEST (DelayRing, WritesAndRunsWrapAtTheRingEndAndAtTheCounterEnd)
{
    DelayRing<> ring;
    ring.prepare (16);

    const std::uint32_t first = std::numeric_limits<std::uint32_t>::max() - 5u; // the counter wraps too
    std::vector<float> source (12);
    for (size_t k = 0; k < source.size(); ++k)
        source[k] = 1.0f + (float) k;
    ring.write (first, source.data(), (int) source.size());

    for (std::uint32_t k = 0; k < 12; ++k)
        EXPECT_EQ (ring[first + k], source[k]) << k;
    EXPECT_EQ (ring[first + 12u], 0.0f) << "nothing written beyond the count";

    float scratch[16]{};
    const float* wrapped = ring.run (first + 2u, 9, scratch);
    EXPECT_EQ (wrapped, scratch);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ (wrapped[k], source[(size_t) k + 2]) << k;

    const std::uint32_t inside = first + 6u; // index 0 of the ring
    const float* direct = ring.run (inside, 6, scratch);
    EXPECT_EQ (direct, ring.data());
    EXPECT_EQ (direct[5], source[11]);

    ring.clear();
    EXPECT_EQ (ring[first], 0.0f);
}

// The delay's read: whole delays give the sample itself; a fraction weights from the older
// neighbour by 1 - fraction, bit for bit; the neighbours are taken across the ring's end. The
// nearer-first form used elsewhere is checked on the same numbers.
TEST (DelayRing, ReadsInterpolateFromTheOlderOrTheNearerSample)
{
    DelayRing<> ring;
    ring.prepare (8);
    for (std::uint32_t i = 0; i < 8; ++i)
        ring[i] = (float) (i * i) + 0.1f;

    const std::uint32_t reference = 9; // index 1
    for (const float delay : {0.0f, 1.0f, 2.0f, 5.0f})
        EXPECT_EQ (ring.readFromOlder (reference, delay), ring[reference - (std::uint32_t) delay]) << delay;

    for (const float delay : {0.3f, 1.75f, 2.5f, 6.125f})
    {
        SCOPED_TRACE (delay);
        const auto whole = (std::uint32_t) delay;
        const float fraction = delay - (float) whole;
        const float nearer = ring[reference - whole];
        const float older = ring[reference - whole - 1u];
        EXPECT_EQ (ring.readFromOlder (reference, delay), older + (1.0f - fraction) * (nearer - older));
        EXPECT_EQ (interpolateTowardsOlder (nearer, older, fraction), nearer + fraction * (older - nearer));
    }
}

TEST (DelayRing, FramesKeepTheirLanesApartAndWrap)
{
    DelayRing<8> ring;
    ring.prepare (5);
    ASSERT_EQ (ring.getLength(), 8);

    for (std::uint32_t i = 0; i < 8; ++i)
        for (int lane = 0; lane < 8; ++lane)
            ring.frame (i)[lane] = (float) (i * 8 + (std::uint32_t) lane);

    EXPECT_EQ (ring.frame (11), ring.frame (3));
    EXPECT_EQ (ring.frame (3), ring.data() + 24);
    EXPECT_EQ (ring.frame (3)[5], 29.0f);
    EXPECT_EQ (ring.frame (7)[7], 63.0f);
}

// The magnitude check of the frames a run of writes touched: either sign up to the limit passes,
// anything beyond it or a NaN fails, in the frames asked for (across the ring's end) and only
// there.
TEST (DelayRing, FramesAreWithinALimitOfEitherSign)
{
    constexpr float limit = 1.0e-15f;
    struct WithinCase
    {
        float value;
        bool within;
    };
    for (const auto& c :
         {WithinCase{0.0f, true}, WithinCase{-0.0f, true}, WithinCase{limit, true}, WithinCase{-limit, true},
          WithinCase{std::nextafter (limit, 1.0f), false}, WithinCase{-2.0e-15f, false},
          WithinCase{0.5f, false}, WithinCase{-std::numeric_limits<float>::infinity(), false},
          WithinCase{std::numeric_limits<float>::quiet_NaN(), false}})
    {
        SCOPED_TRACE (c.value);
        DelayRing<8> ring;
        ring.prepare (8);
        ring.frame (9)[6] = c.value; // the frame after the ring's end, frame 1
        EXPECT_EQ (ring.framesAreWithin (7, 3, limit), c.within);
        EXPECT_EQ (ring.framesAreWithin (1, 1, limit), c.within);
        EXPECT_EQ (ring.framesAreWithin (3, 100, limit), c.within); // beyond the length: all of it
        EXPECT_TRUE (ring.framesAreWithin (2, 7, limit));           // frames 2 to 8, that is 0
    }
}
} // namespace
