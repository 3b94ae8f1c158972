#pragma once

#include <cstring>
#include <type_traits>

/** Tells whether the inputs of a computation differ, bit for bit, from those it last saw. The
    computation reads its inputs through one plain struct T and the detector compares all of T, so
    a field added to the inputs is compared without anything else to change. T must have no
    padding, as its bytes are compared; distinct bits (a -0 for a +0, NaNs) count as a change. */
template <typename T> class ChangeDetector
{
public:
    static_assert (std::is_trivially_copyable_v<T>, "the inputs are compared and kept as bytes");

    /** True when now differs from the inputs of the last call, or nothing was seen since the last
        forget(); the detector keeps now for the next call. */
    bool changed (const T& now) noexcept
    {
        if (known && std::memcmp (&now, &last, sizeof (T)) == 0)
            return false;

        last = now;
        known = true;
        return true;
    }

    /** The next call of changed() reports a change whatever its inputs. */
    void forget() noexcept { known = false; }

private:
    T last{};
    bool known = false;
};
