#include "engine/DspKernels.h"

#include "engine/ConstantDispatch.h"
#include "engine/PortableBuiltins.h"

#include <atomic>

// Each kernel source defines its instruction set's table; CMake builds the AVX2 one where it can
// (ORVANE_AVX2_KERNELS).
namespace BaselineKernels
{
extern const DspKernels table;
}
#if ORVANE_AVX2_KERNELS
namespace Avx2Kernels
{
extern const DspKernels table;
}
#endif

namespace
{
template <InstructionSet set> const DspKernels* tableOf() noexcept;

template <> const DspKernels* tableOf<InstructionSet::baseline>() noexcept { return &BaselineKernels::table; }

// The processor is asked once, in code built for every processor of the target.
template <> const DspKernels* tableOf<InstructionSet::avx2>() noexcept
{
#if ORVANE_AVX2_KERNELS
    static const bool hasAvx2 = processorHasAvx2();
    return hasAvx2 ? &Avx2Kernels::table : nullptr;
#else
    return nullptr;
#endif
}

// A set this build does not know takes the baseline, the last candidate.
const DspKernels* tableFor (InstructionSet set) noexcept
{
    return withConstant<InstructionSet::avx2, InstructionSet::baseline> (
        set, [] (auto setConstant) { return tableOf<decltype (setConstant)::value>(); });
}

const DspKernels* widest() noexcept
{
    const auto* avx2 = tableFor (InstructionSet::avx2);
    return avx2 != nullptr ? avx2 : tableFor (InstructionSet::baseline);
}

std::atomic<const DspKernels*>& choice() noexcept
{
    static std::atomic<const DspKernels*> chosen{widest()};
    return chosen;
}
} // namespace

const DspKernels& DspKernels::chosen() noexcept { return *choice().load (std::memory_order_relaxed); }

bool DspKernels::runsHere (InstructionSet set) noexcept { return tableFor (set) != nullptr; }

void DspKernels::choose (InstructionSet set) noexcept
{
    const auto* table = tableFor (set);
    choice().store (table != nullptr ? table : widest(), std::memory_order_relaxed);
}

void DspKernels::chooseWidest() noexcept { choice().store (widest(), std::memory_order_relaxed); }
