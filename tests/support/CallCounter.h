#pragma once

// Counts heap allocations and lock entries made on one thread, to show that audio-thread code does
// neither. A test program that uses it links tests/support/CallCounter.cpp, which replaces the
// global operators new and delete and interposes the pthread mutex and rwlock entry points; only
// one file per program may do that, so this is the one.

#include <utility>

namespace CallCounter
{
struct Counts
{
    int allocations = 0;
    int locks = 0;
};

/** Zeroes the counts and starts counting the calls made on the calling thread. */
void start() noexcept;

/** Stops counting on the calling thread and returns what was counted since start(). */
Counts stop() noexcept;

/** Runs work on the calling thread with counting on and returns what it did. */
template <typename Work> Counts during (Work&& work)
{
    start();
    std::forward<Work> (work)();
    return stop();
}
} // namespace CallCounter
