// The chorus's computing path for processors with AVX2: the same loops over the samples of a
// piece in wider vectors, the same arithmetic (no fused multiply-add), so the same samples as the
// plain loop. CMake compiles this file with AVX2 enabled where it builds the variant, and
// DualChorus runs it only after the processor said it has AVX2. The loop's templates are
// instantiated here for a type private to this file and inlined into the entry point, so no AVX2
// copy of a shared function can be taken by the linker for the plain loop. The object file
// defines processWide and nothing else (see nm).

#include "effects/DualChorus.h"

#if ORVANE_WIDE_CHORUS

#include "effects/DualChorusLoop.h"
#include "engine/PortableBuiltins.h"

#if ! defined(__AVX2__)
#error "this file must be compiled with AVX2 enabled"
#endif

namespace
{
struct Avx2Chorus
{
};
} // namespace

ORVANE_FLATTEN void DualChorus::processWide (float* left, float* right, int numSamples, bool silent) noexcept
{
    processPieces<Avx2Chorus> (left, right, numSamples, silent);
}

#endif
