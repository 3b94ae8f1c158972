/*
 * Gives lanes and filters the same rate, then refreshes the kernel pointer.
 */
#include "engine/VoiceRenderer.h"

void VoiceRenderer::prepare (double sampleRate) noexcept
{
    lanes.setSampleRate (sampleRate);
    filters.setSampleRate (sampleRate);
    kernels = &DspKernels::chosen();
}
