/*
 * Checks the engine's lookup tables against values worked out on the spot: bit for bit against a
 * reference generator, then by peak, guard entry, orientation and harmonic content. Positions are
 * in cycles, and each level halves the harmonic count, from 512 at level 0. The choice of level
 * from a phase increment and the wrapping of a position into one cycle are tested on their own.
 * The tests only read the shared tables, so they can run in any order.
 */
#include "engine/OperatorParams.h"
#include "engine/WaveTables.h"
#include "engine/WaveTablesReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

TEST (WaveTables, SineEntriesAndGuard)
{
    const auto& sine = WaveTables::get().sineEntries();
    ASSERT_EQ (sine.size(), 4097u);
    // The loop includes entry 4096, the guard that lets interpolation read entry i + 1 without
    // wrapping. Its expected value is the sine of the rounded two pi, a tiny nonzero number, so a
    // plain 0 there would fail this exact comparison.
    for (int i = 0; i <= 4096; ++i)
        ASSERT_EQ (sine[(size_t) i], (float) std::sin (twoPi * i / 4096.0)) << i;
    EXPECT_EQ (sine[1024], 1.0f);
}

// The tables are built into the program; every entry must be the direct computation's, bit for bit.
TEST (WaveTables, EveryEntryIsTheDirectComputation)
{
    const auto& tables = WaveTables::get();
    // Comparing bytes tells 0.0f from -0.0f, which == would treat as equal.
    const auto sameBits = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };

    const auto sine = WaveTablesReference::sine();
    for (size_t i = 0; i < sine.size(); ++i)
        ASSERT_TRUE (sameBits (tables.sineEntries()[i], sine[i])) << "sine " << i;

    for (int shape = 0; shape < WaveTables::numShapes; ++shape)
    {
        for (int level = 0; level < WaveTables::numLevels; ++level)
        {
            const auto expected = WaveTablesReference::bandLimited (shape, level);
            const auto& actual = tables.bandLimitedEntries (shape, level);
            ASSERT_EQ (expected.size(), actual.size());
            for (size_t j = 0; j < expected.size(); ++j)
                ASSERT_TRUE (sameBits (actual[j], expected[j]))
                    << "shape " << shape << " level " << level << " entry " << j << ": " << actual[j]
                    << " vs " << expected[j];
        }
    }
}

TEST (WaveTables, BandLimitedTablesArePeakNormalisedWithGuard)
{
    const auto& tables = WaveTables::get();
    for (int shape = 0; shape < WaveTables::numShapes; ++shape)
    {
        for (int level = 0; level < WaveTables::numLevels; ++level)
        {
            const auto& t = tables.bandLimitedEntries (shape, level);
            float p = 0.0f;
            for (int j = 0; j < 2048; ++j)
                p = std::max (p, std::abs (t[(size_t) j]));
            EXPECT_EQ (p, 1.0f) << shape << " " << level;
            EXPECT_EQ (t[2048], t[0]);
        }
    }
}

TEST (WaveTables, HighestLevelsArePureSines)
{
    const auto& tables = WaveTables::get();
    // A level holds 512 >> level harmonics: one at level 9, two at level 8. The second harmonic is
    // absent from square and triangle, which are therefore already sines at level 8, while the saw
    // has it and gets there only at level 9.
    const struct
    {
        int shape, level;
    } pureSines[] = {{WaveTables::saw, 9},
                     {WaveTables::square, 8},
                     {WaveTables::square, 9},
                     {WaveTables::triangle, 8},
                     {WaveTables::triangle, 9}};

    for (const auto& c : pureSines)
        for (int j = 0; j < 2048; ++j)
            ASSERT_NEAR (tables.bandLimitedEntries (c.shape, c.level)[(size_t) j],
                         std::sin (twoPi * j / 2048.0), 1e-6)
                << c.shape << " " << c.level << " " << j;
}

TEST (WaveTables, ShapesHaveTheirOrientation)
{
    const auto& tables = WaveTables::get();
    // The saw rises from 0 and jumps at half a cycle; the square is positive in the first half.
    EXPECT_NEAR (tables.bandLimited (WaveTables::saw, 0, 0.0), 0.0f, 1e-6f);
    // An ideal ramp would reach 0.9 here, but scaling the overshoot beside the jump down to 1
    // brings it to about 0.76, hence the limit of 0.7.
    EXPECT_GT (tables.bandLimited (WaveTables::saw, 0, 0.45), 0.7f);
    EXPECT_GT (tables.bandLimited (WaveTables::saw, 0, 0.45), tables.bandLimited (WaveTables::saw, 0, 0.3));
    EXPECT_LT (tables.bandLimited (WaveTables::saw, 0, 0.55), -0.7f);
    EXPECT_GT (tables.bandLimited (WaveTables::square, 0, 0.25), 0.8f);
    EXPECT_LT (tables.bandLimited (WaveTables::square, 0, 0.75), -0.8f);
    EXPECT_NEAR (tables.bandLimited (WaveTables::triangle, 0, 0.25), 1.0f, 1e-3f);
    EXPECT_NEAR (tables.bandLimited (WaveTables::triangle, 0, 0.75), -1.0f, 1e-3f);
}

TEST (WaveTables, LevelFollowsTheIncrement)
{
    // The levels follow E = 0.45 / increment, the number of harmonics that fit: the first level
    // whose 512 >> level does not exceed E is expected. An increment of 0.2 gives 2.25 and so
    // level 8 with two harmonics; 0.226 gives 1.99 and level 9. The pairs around 512 and 256 pin
    // the limit itself, which still counts as fitting.
    const struct
    {
        double increment;
        int level;
    } cases[] = {
        {1000.0 / 48000.0, 5}, // E = 21.6: 16 harmonics
        {0.45 / 512.0, 0},
        {0.45 / 511.0, 1},
        {0.45 / 256.0, 1},
        {0.45 / 255.0, 2},
        {0.2, 8},
        {0.226, 9},
        {3.0, 9},
        {0.0, 0},
        {-0.01, 0}, // a negative increment is treated like the smallest one
    };
    for (const auto& c : cases)
        EXPECT_EQ (WaveTables::levelForIncrement (c.increment), c.level) << c.increment;
}

TEST (WaveTables, TinyNegativePositionWrapsToTheStartOfTheCycle)
{
    const double x = -1.0e-20;
    // The floor is -1, and 1 - 1e-20 rounds to 1.0 in a double. Scaled by 4096, that would start
    // the interpolation at the guard and read one entry past the table.
    ASSERT_EQ (x - std::floor (x), 1.0); // the case the wrap guards against
    EXPECT_EQ (WaveTables::wrapCycle (x), 0.0);

    const auto& tables = WaveTables::get();
    EXPECT_EQ (tables.sine (x), 0.0f);
    EXPECT_EQ (tables.bandLimited (WaveTables::square, 0, x),
               tables.bandLimitedEntries (WaveTables::square, 0)[0]);
    EXPECT_NEAR (tables.sine (-0.25), -1.0f, 1e-6f);
    EXPECT_NEAR (tables.sine (1.25), 1.0f, 1e-6f);
}
// Each band-limited table holds exactly its harmonic law, read back by a Fourier analysis of its
// 2048 entries: sine coefficients in proportion to the law, no cosine terms, nothing above the
// level's harmonic count.
TEST (WaveTables, BandLimitedTablesHoldTheirHarmonicLaws)
{
    // The saw's alternating sign puts its jump at half a cycle. The triangle's sign flips from one
    // odd harmonic to the next: 1, -1/9, 1/25.
    const auto law = [] (int shape, int k) -> double
    {
        if (shape == WaveTables::saw)
            return (k % 2 == 1 ? 1.0 : -1.0) / k;
        if (k % 2 == 0)
            return 0.0;
        if (shape == WaveTables::square)
            return 1.0 / k;
        return (((k - 1) / 2) % 2 == 0 ? 1.0 : -1.0) / ((double) k * k);
    };

    const auto& tables = WaveTables::get();
    for (const int shape : {WaveTables::saw, WaveTables::square, WaveTables::triangle})
        for (const int level : {0, 4, 7})
        {
            const int harmonics = 512 >> level;
            const auto& t = tables.bandLimitedEntries (shape, level);
            std::vector<double> sineTerm, cosineTerm;
            for (int k = 0; k <= std::min (harmonics + 8, 1023); ++k)
            {
                double s = 0.0, c = 0.0;
                for (int j = 0; j < 2048; ++j)
                {
                    s += t[(size_t) j] * std::sin (twoPi * k * j / 2048.0);
                    c += t[(size_t) j] * std::cos (twoPi * k * j / 2048.0);
                }
                // The squared sine sums to 1024 over 2048 points, so this division gives the
                // amplitude. That holds for k from 1 to 1023, which is why k is capped there.
                sineTerm.push_back (s / 1024.0);
                cosineTerm.push_back (c / 1024.0);
            }

            // Peak normalisation multiplies a whole table by one factor, which is read from the
            // fundamental so that the other harmonics can be compared with the law.
            const double scale = sineTerm[1] / law (shape, 1);
            for (size_t k = 1; k < sineTerm.size(); ++k)
            {
                const double expected = (int) k <= harmonics ? scale * law (shape, (int) k) : 0.0;
                ASSERT_NEAR (sineTerm[k], expected, 2.0e-6)
                    << "shape " << shape << " level " << level << " k " << k;
                ASSERT_NEAR (cosineTerm[k], 0.0, 2.0e-6)
                    << "shape " << shape << " level " << level << " k " << k;
            }
        }
}
} // namespace
