#pragma once

// Bit scans, a processor check and an inlining hint: the compilers' builtins where GCC or clang
// compile, plain code elsewhere.

#if defined(__GNUC__) || defined(__clang__)
/** Inlines every call inside the function it marks (the DSP kernels' entry points). */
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
