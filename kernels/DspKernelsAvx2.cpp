// The DSP kernels for processors with AVX2: wider vectors and the lane type's AVX2 operations, the
// same arithmetic (no fused multiply-add), so the same results as the baseline kernels. CMake
// compiles this file with AVX2 enabled where it builds them (ORVANE_AVX2_KERNELS), and
// DspKernels chooses them only after the processor said it has AVX2.

#if ORVANE_AVX2_KERNELS

#if ! defined(__AVX2__)
#error "this file must be compiled with AVX2 enabled"
#endif

#define ORVANE_KERNEL_NAMESPACE Avx2Kernels
#include "kernels/DspKernelsBody.h"

#endif
