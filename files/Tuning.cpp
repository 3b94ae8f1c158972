#include "files/Tuning.h"

#include <algorithm>
#include <cmath>
#include <optional>

static_assert (ScalaFiles::largestPitchCents ==
                   100.0 * ((double) TuningTable::highestPitch - (double) TuningTable::lowestPitch),
               "a scale's pitches span at most the pitches a key can take");

namespace
{
using ScalaFiles::Error;
using ScalaFiles::KeyboardMapping;
using ScalaFiles::Result;
using ScalaFiles::Scale;

long long floorDivide (long long value, long long divisor) noexcept
{
    const auto quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

Error mappingError (int line, const std::string& what)
{
    return {line, "Mapping line " + std::to_string (line) + ": " + what};
}

/** Cents of any degree: whole periods plus a step of the scale. A scale of no notes is 1/1 alone. */
double degreeCents (const Scale& scale, long long degree) noexcept
{
    const auto size = (long long) scale.pitchCents.size();
    if (size == 0)
        return 0.0;
    const auto periods = floorDivide (degree, size);
    const auto step = degree - periods * size;
    return (double) periods * scale.pitchCents.back() +
           (step == 0 ? 0.0 : scale.pitchCents[(size_t) step - 1]);
}

/** The degree a key plays, or nothing for an "x" or a key past the end of the list. The key
    range (first..last note) is not applied here, so the reference note has a degree even outside it. */
std::optional<long long> keyDegree (const KeyboardMapping& mapping, long long octaveDegree, int key) noexcept
{
    const long long offset = key - mapping.middleNote;
    if (mapping.mapSize == 0)
        return offset;
    const auto repeats = floorDivide (offset, mapping.mapSize);
    const auto position = (size_t) (offset - repeats * mapping.mapSize);
    if (position >= mapping.degrees.size() || mapping.degrees[position] == KeyboardMapping::unmapped)
        return std::nullopt;
    return mapping.degrees[position] + repeats * octaveDegree;
}

/** Unmapped keys get the straight line (in pitch, so in log-frequency) between their mapped
    neighbours, or the nearest mapped pitch where one side has none. */
void fillUnmappedKeys (TuningTable& table) noexcept
{
    constexpr int numKeys = TuningTable::numKeys;
    int below = -1;
    for (int key = 0; key < numKeys; ++key)
    {
        if (table.mapped[(size_t) key])
        {
            below = key;
            continue;
        }
        int above = key + 1;
        while (above < numKeys && ! table.mapped[(size_t) above])
            ++above;
        if (below < 0 && above >= numKeys)
            return; // nothing is mapped: the keys keep their standard pitches and play nothing
        if (below < 0)
            table.keyPitch[(size_t) key] = table.keyPitch[(size_t) above];
        else if (above >= numKeys)
            table.keyPitch[(size_t) key] = table.keyPitch[(size_t) below];
        else
        {
            const double low = table.keyPitch[(size_t) below];
            const double high = table.keyPitch[(size_t) above];
            table.keyPitch[(size_t) key] = (float) (low + (high - low) * (key - below) / (above - below));
        }
    }
}
} // namespace

Result<TuningTable> makeTuningTable (const Scale& scale, const KeyboardMapping& mapping)
{
    Result<TuningTable> result;
    const auto scaleSize = (long long) scale.pitchCents.size();
    const auto beyondScale = [&] (const std::string& what)
    { return what + " is beyond the scale's " + std::to_string (scaleSize) + " notes"; };

    // A linear mapping (size 0) uses neither the list nor the octave degree.
    if (mapping.mapSize > 0)
    {
        if (mapping.octaveDegree > scaleSize)
        {
            result.error =
                mappingError (mapping.octaveDegreeLine,
                              beyondScale ("the octave degree " + std::to_string (mapping.octaveDegree)));
            return result;
        }
        for (size_t k = 0; k < mapping.degrees.size(); ++k)
            if (mapping.degrees[k] > scaleSize)
            {
                result.error =
                    mappingError (mapping.degreeLines[k],
                                  beyondScale ("the degree " + std::to_string (mapping.degrees[k])));
                return result;
            }
    }

    const long long octaveDegree = mapping.octaveDegree == 0 ? scaleSize : mapping.octaveDegree;
    const auto referenceDegree = keyDegree (mapping, octaveDegree, mapping.referenceNote);
    if (! referenceDegree)
    {
        result.error =
            mappingError (mapping.referenceNoteLine,
                          "the reference note " + std::to_string (mapping.referenceNote) + " is unmapped");
        return result;
    }

    // Pitch of a key = the reference's pitch + the key's cents above the reference's degree.
    const double referencePitch = 69.0 + 12.0 * std::log2 (mapping.referenceFrequencyHz / 440.0);
    const double referenceCents = degreeCents (scale, *referenceDegree);

    TuningTable table;
    table.identity = true;
    for (int key = 0; key < TuningTable::numKeys; ++key)
    {
        const auto degree = keyDegree (mapping, octaveDegree, key);
        const bool inRange = key >= mapping.firstNote && key <= mapping.lastNote;
        table.mapped[(size_t) key] = inRange && degree.has_value();
        if (! table.mapped[(size_t) key])
            continue;
        const double pitch = referencePitch + (degreeCents (scale, *degree) - referenceCents) / 100.0;
        table.keyPitch[(size_t) key] =
            (float) std::clamp (pitch, (double) TuningTable::lowestPitch, (double) TuningTable::highestPitch);
    }
    fillUnmappedKeys (table);
    table.limitPitches(); // a scale built in code, not read by parseScale, may hold anything

    for (int key = 0; key < TuningTable::numKeys; ++key)
        table.identity =
            table.identity && table.mapped[(size_t) key] && table.keyPitch[(size_t) key] == (float) key;

    result.value = table;
    return result;
}

Result<Tuning> Tuning::fromTexts (std::string scaleText, std::string mappingText)
{
    Result<Tuning> result;

    auto scale = ScalaFiles::standardScale();
    if (! scaleText.empty())
    {
        auto parsed = ScalaFiles::parseScale (scaleText);
        if (! parsed)
        {
            result.error = parsed.error;
            return result;
        }
        scale = std::move (*parsed.value);
    }

    auto mapping = ScalaFiles::standardMapping();
    if (! mappingText.empty())
    {
        auto parsed = ScalaFiles::parseMapping (mappingText);
        if (! parsed)
        {
            result.error = parsed.error;
            return result;
        }
        mapping = std::move (*parsed.value);
    }

    auto table = makeTuningTable (scale, mapping);
    if (! table)
    {
        result.error = table.error;
        return result;
    }

    Tuning tuning;
    tuning.table = *table.value;
    tuning.scaleText = std::move (scaleText);
    tuning.mappingText = std::move (mappingText);
    tuning.description = std::move (scale.description);
    result.value = std::move (tuning);
    return result;
}

double Tuning::getFrequencyHz (int key) const noexcept
{
    const auto pitch = (double) table.keyPitch[(size_t) std::clamp (key, 0, TuningTable::numKeys - 1)];
    return 440.0 * std::exp2 ((pitch - 69.0) / 12.0);
}
