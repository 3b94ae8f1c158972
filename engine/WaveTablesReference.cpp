/*
 * Sums sines in double precision and stores them as float; a band-limited shape is built partial
 * by partial, scaled to a peak of 1 and closed with a guard entry.
 */
#include "engine/WaveTablesReference.h"

#include "engine/WaveTables.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

double harmonicSum (int shape, int numHarmonics, double x)
{
    double sum = 0.0;
    for (int k = 1; k <= numHarmonics; ++k)
    {
        const double partial = std::sin ((double) k * x) / (double) k;

        // The alternating signs put the saw's jump at half a cycle, so it rises through zero at x
        // = 0.
        if (shape == WaveTables::saw)
            sum += (k % 2 == 1) ? partial : -partial;
        else if (k % 2 == 1)
        {
            // Triangle partials fall as 1/k² with alternating signs: k = 3 adds −sin (3x) / 9.
            if (shape == WaveTables::square)
                sum += partial;
            else
                sum += (((k - 1) / 2) % 2 == 0 ? partial : -partial) / (double) k;
        }
    }
    return sum;
}
} // namespace

std::vector<float> WaveTablesReference::sine()
{
    std::vector<float> table ((size_t) WaveTables::sineSize + 1);
    for (int i = 0; i <= WaveTables::sineSize; ++i)
        table[(size_t) i] = (float) std::sin (twoPi * (double) i / (double) WaveTables::sineSize);
    return table;
}

std::vector<float> WaveTablesReference::bandLimited (int shape, int level)
{
    constexpr int size = WaveTables::bandLimitedSize;
    std::vector<float> table ((size_t) size + 1);
    // Halves with each level: 512 at level 0, 1 at level 9.
    const int numHarmonics = std::max (1, 512 >> level);

    float peak = 0.0f;
    for (int j = 0; j < size; ++j)
    {
        table[(size_t) j] = (float) harmonicSum (shape, numHarmonics, twoPi * (double) j / size);
        peak = std::max (peak, std::abs (table[(size_t) j]));
    }

    for (int j = 0; j < size; ++j)
        table[(size_t) j] /= peak;

    // Interpolation from the last entry reads this one, so it must equal the cycle's start.
    table[(size_t) size] = table[0];
    return table;
}
