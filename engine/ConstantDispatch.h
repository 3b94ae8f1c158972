#pragma once

// Turns a value known only at run time into a compile-time constant, so that code built for each of
// a few values (a template per algorithm, lane count or wave) is chosen without a hand-written
// switch over them.

#include <type_traits>
#include <utility>

/** Calls function (std::integral_constant<T, c>{}) for the first candidate c equal to value, or for
    the last candidate when none is (the last one is the fallback, as a switch's default), and
    returns what it returns. Every candidate must give the same return type. */
template <auto first, auto... rest, typename Value, typename Function>
inline decltype (auto) withConstant (Value value, Function&& function)
{
    if constexpr (sizeof...(rest) == 0)
    {
        return function (std::integral_constant<decltype (first), first>{});
    }
    else
    {
        if (value == first)
            return function (std::integral_constant<decltype (first), first>{});
        return withConstant<rest...> (value, function);
    }
}

namespace ConstantDispatchDetail
{
template <int... indices, typename Function>
inline decltype (auto) withIndexIn (std::integer_sequence<int, indices...>, int index, Function& function)
{
    return withConstant<indices...> (index, function);
}
} // namespace ConstantDispatchDetail

/** withConstant over the indices 0 to count − 1: an index outside them takes count − 1. */
template <int count, typename Function> inline decltype (auto) withIndex (int index, Function&& function)
{
    static_assert (count > 0);
    return ConstantDispatchDetail::withIndexIn (std::make_integer_sequence<int, count>{}, index, function);
}
