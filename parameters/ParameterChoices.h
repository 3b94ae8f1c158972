#pragma once

/** The choice parameters' options, in the order of their choice lists. A choice parameter holds
    the index of one of these; count is the number of options, never a value. */

enum class OperatorWave : int
{
    sine,
    halfSine,
    absSine,
    quarterSine,
    saw,
    square,
    triangle,
    count
};

/** Saw, Square and Triangle read the band-limited tables; the sine family reads the sine table. */
constexpr bool isBandLimited (OperatorWave wave) noexcept { return wave >= OperatorWave::saw; }

enum class LfoWave : int
{
    sine,
    triangle,
    sawUp,
    sawDown,
    square,
    random,
    count
};

enum class LfoDivision : int
{
    twoBars,
    oneBar,
    half,
    quarter,
    eighth,
    sixteenth,
    quarterTriplet,
    eighthTriplet,
    sixteenthTriplet,
    dottedQuarter,
    dottedEighth,
    count
};

enum class VoiceMode : int
{
    poly,
    mono,
    count
};

enum class ArpMode : int
{
    up,
    down,
    upDown,
    random,
    asPlayed,
    count
};

enum class ArpRate : int
{
    quarter,
    eighth,
    eighthTriplet,
    sixteenth,
    sixteenthTriplet,
    thirtySecond,
    count
};

enum class ChorusMode : int
{
    off,
    one,
    two,
    both,
    count
};

enum class DelayDivision : int
{
    thirtySecond,
    sixteenthTriplet,
    sixteenth,
    dottedSixteenth,
    eighthTriplet,
    eighth,
    dottedEighth,
    quarterTriplet,
    quarter,
    dottedQuarter,
    half,
    oneBar,
    count
};

enum class FilterSlope : int
{
    twelveDb,
    twentyFourDb,
    count
};

/** The number of options of a choice enum. */
template <typename Choice> constexpr int choiceCount() noexcept { return static_cast<int> (Choice::count); }

/** The option at an index, the index limited to the options. */
template <typename Choice> constexpr Choice choiceAt (int index) noexcept
{
    return static_cast<Choice> (
        index < 0 ? 0 : (index >= choiceCount<Choice>() ? choiceCount<Choice>() - 1 : index));
}

template <typename Choice> constexpr int indexOf (Choice choice) noexcept
{
    return static_cast<int> (choice);
}
