#pragma once

#include <array>
#include <cmath>

/** The process-wide, read-only waveform tables: one interpolated sine and the band-limited saw,
    square and triangle at ten harmonic levels. Built once, on first use, thread-safely. */
class WaveTables
{
public:
    static constexpr int sineSize = 4096;
    static constexpr int bandLimitedSize = 2048;
    static constexpr int numLevels = 10;

    enum Shape
    {
        saw = 0,
        square = 1,
        triangle = 2,
        numShapes = 3
    };

    /** The one instance, built the first time this is called. */
    static const WaveTables& get();

    /** Sine of x cycles, linearly interpolated; any finite x. */
    float sine (double x) const noexcept { return read (sineTable.data(), sineSize, x); }

    /** Band-limited shape at the given level (0..9), read at x cycles. */
    float bandLimited (int shape, int level, double x) const noexcept
    {
        return read (bandLimitedTables[(size_t) shape][(size_t) level].data(), bandLimitedSize, x);
    }

    /** The richest level whose harmonic count fits below 0.45 × sample rate, for an increment in
        cycles per sample. */
    static int levelForIncrement (double increment) noexcept
    {
        const double harmonicsThatFit = 0.45 / (increment > 0.00001 ? increment : 0.00001);
        int level = 0;
        for (double limit = 512.0; level < numLevels - 1 && harmonicsThatFit < limit; limit *= 0.5)
            ++level;
        return level;
    }

    /** Position of x within its cycle, in [0, 1): x − floor (x). A tiny negative x makes that
        round to exactly 1, which would read past the guard entry, so that case wraps to 0.
        The truncation and the correction of a negative remainder give exactly x − floor (x) for
        |x| < 2^31; read positions stay far inside that. */
    static double wrapCycle (double x) noexcept
    {
        // Written as arithmetic on the comparisons so that loops over many positions vectorise.
        double f = x - (double) (int) x;
        f += (double) (f < 0.0);
        return f * (double) (f < 1.0);
    }

    /** Table index and interpolation fraction of a position in cycles, for a table of 2^n entries
        plus guard. The index is masked into the table, so even a non-finite position reads inside it. */
    static void tablePosition (double cyclePosition, int size, int& index, float& fraction) noexcept
    {
        const double p = cyclePosition * (double) size;
        const int i = (int) p;
        fraction = (float) (p - (double) i);
        index = i & (size - 1);
    }

    const std::array<float, sineSize + 1>& sineEntries() const noexcept { return sineTable; }
    const float* sineData() const noexcept { return sineTable.data(); }
    const float* bandLimitedData (int shape, int level) const noexcept
    {
        return bandLimitedTables[(size_t) shape][(size_t) level].data();
    }
    const std::array<float, bandLimitedSize + 1>& bandLimitedEntries (int shape, int level) const noexcept
    {
        return bandLimitedTables[(size_t) shape][(size_t) level];
    }

private:
    WaveTables();

    static float read (const float* table, int size, double x) noexcept
    {
        int i;
        float fraction;
        tablePosition (wrapCycle (x), size, i, fraction);
        return table[i] + fraction * (table[i + 1] - table[i]);
    }

    std::array<float, sineSize + 1> sineTable{};
    std::array<std::array<std::array<float, bandLimitedSize + 1>, numLevels>, numShapes> bandLimitedTables{};
};
