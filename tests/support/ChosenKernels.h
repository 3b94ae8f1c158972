#pragma once

#include "engine/DspKernels.h"

/** While it lives, the objects prepared take the kernels of one instruction set (the widest the
    processor runs where that one does not run here); afterwards the widest again. */
struct ChosenKernels
{
    explicit ChosenKernels (InstructionSet set) noexcept { DspKernels::choose (set); }
    ~ChosenKernels() { DspKernels::chooseWidest(); }
    ChosenKernels (const ChosenKernels&) = delete;
    ChosenKernels& operator= (const ChosenKernels&) = delete;
};
