#include "engine/WaveTables.h"

namespace
{
// generatedSine and generatedBandLimited: the entries, written at build time by
// tools/wavetables from engine/WaveTablesReference.cpp.
#include "engine/WaveTablesData.inc"
} // namespace

const WaveTables& WaveTables::get()
{
    static const WaveTables tables;
    return tables;
}

WaveTables::WaveTables()
    : sineTable (generatedSine)
    , bandLimitedTables (generatedBandLimited)
{
}
