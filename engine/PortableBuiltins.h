#pragma once

#include <atomic>

// Bit scans, a processor check with the choice of an AVX2 variant, and an inlining hint: the
// compilers' builtins where GCC or clang compile, plain code elsewhere.

#if defined(__GNUC__) || defined(__clang__)
/** Inlines every call inside the function it marks (the voice loop's entry points). */
#define ORVANE_FLATTEN __attribute__ ((flatten))
#else
#define ORVANE_FLATTEN
#endif

/** Index of the lowest set bit of a non-zero mask. */
inline int lowestSetBit (unsigned mask) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctz (mask);
#else
    int bit = 0;
    while ((mask & 1u) == 0)
    {
        mask >>= 1;
        ++bit;
    }
    return bit;
#endif
}

/** Index of the highest set bit of a non-zero mask. */
inline int highestSetBit (unsigned mask) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    return 31 - __builtin_clz (mask);
#else
    int bit = 0;
    while ((mask >>= 1) != 0)
        ++bit;
    return bit;
#endif
}

/** Whether the processor (and the operating system) can run AVX2 code. */
inline bool processorHasAvx2() noexcept
{
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

/** The choice of a loop's AVX2 variant: it runs where the build has it (built) and the processor
    has AVX2, asked once, when the owning file's statics start, in code built for every x86-64
    processor. Tests may forbid it for the objects prepared afterwards, to compare it with the
    plain loop. */
class WideVariantChoice
{
public:
    explicit WideVariantChoice (bool built) noexcept : runs (built && processorHasAvx2()) {}

    /** Whether the variant can run here at all. */
    bool isAvailable() const noexcept { return runs; }

    /** Lets the variant run where it can (the default), or not. */
    void allow (bool allowed) noexcept { allowedToRun.store (allowed, std::memory_order_relaxed); }

    /** What an object being prepared now runs. */
    bool chooses() const noexcept { return runs && allowedToRun.load (std::memory_order_relaxed); }

private:
    const bool runs;
    std::atomic<bool> allowedToRun{true};
};
