#include "engine/WaveTables.h"

#include <algorithm>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

double harmonicSum (int shape, int numHarmonics, double x)
{
    double sum = 0.0;
    for (int k = 1; k <= numHarmonics; ++k)
    {
        const double partial = std::sin ((double) k * x) / (double) k;

        if (shape == WaveTables::saw)
            sum += (k % 2 == 1) ? partial : -partial;
        else if (k % 2 == 1)
        {
            if (shape == WaveTables::square)
                sum += partial;
            else
                sum += (((k - 1) / 2) % 2 == 0 ? partial : -partial) / (double) k;
        }
    }
    return sum;
}
} // namespace

const WaveTables& WaveTables::get()
{
    static const WaveTables tables;
    return tables;
}

WaveTables::WaveTables()
{
    for (int i = 0; i <= sineSize; ++i)
        sineTable[(size_t) i] = (float) std::sin (twoPi * (double) i / (double) sineSize);

    for (int shape = 0; shape < numShapes; ++shape)
    {
        for (int level = 0; level < numLevels; ++level)
        {
            auto& table = bandLimitedTables[(size_t) shape][(size_t) level];
            const int numHarmonics = std::max (1, 512 >> level);

            float peak = 0.0f;
            for (int j = 0; j < bandLimitedSize; ++j)
            {
                table[(size_t) j] =
                    (float) harmonicSum (shape, numHarmonics, twoPi * (double) j / bandLimitedSize);
                peak = std::max (peak, std::abs (table[(size_t) j]));
            }

            for (int j = 0; j < bandLimitedSize; ++j)
                table[(size_t) j] /= peak;

            table[bandLimitedSize] = table[0];
        }
    }
}
