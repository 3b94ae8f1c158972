// The reverb's network for processors with AVX2: the eight lines in one vector, the same
// arithmetic (no fused multiply-add), so the same samples as the plain network. CMake compiles
// this file with AVX2 enabled where it builds the variant, and FdnReverb runs it only after the
// processor said it has AVX2. The network's templates are instantiated here for a type private to
// this file and inlined into the entry point, so no AVX2 copy of a shared function can be taken
// by the linker for the plain network. The object file defines processNetworkWide and nothing
// else (see nm).

#include "effects/FdnReverb.h"

#if ORVANE_WIDE_REVERB_NETWORK

#include "effects/FdnReverbNetwork.h"
#include "engine/PortableBuiltins.h"

#if ! defined(__AVX2__)
#error "this file must be compiled with AVX2 enabled"
#endif

namespace
{
struct Avx2Network
{
};
} // namespace

ORVANE_FLATTEN void FdnReverb::processNetworkWide (float* left, float* right, int numSamples) noexcept
{
    runNetwork<Avx2Network> (left, right, numSamples);
}

#endif
