// The DSP kernels for the target's baseline instruction set, which every processor of it runs.

#define ORVANE_KERNEL_NAMESPACE BaselineKernels
#include "kernels/DspKernelsBody.h"
