#pragma once

#include <vector>

/** The wave tables computed directly, one libm sine per partial and entry: what the build's
    generator writes into the tables' data and what the tests compare every entry against.
    Slow (some six million sines); never called by the plug-in itself. */
namespace WaveTablesReference
{
/** The sine table, WaveTables::sineSize + 1 entries including the guard. */
std::vector<float> sine();

/** One band-limited table (shape, level as in WaveTables), bandLimitedSize + 1 entries. */
std::vector<float> bandLimited (int shape, int level);
} // namespace WaveTablesReference
