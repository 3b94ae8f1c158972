#include "effects/DcToneFilter.h"

#include "effects/EffectMath.h"

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

namespace
{
constexpr float dcCutoffHz = 15.0f;
constexpr float filterResonance = 0.7071f;
constexpr float toneBypassHz = 19500.0f;
} // namespace

void DcToneFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    toneFilter.setSampleRate (sampleRate);
    toneFilter.setType (TptFilter::Type::lowpass);
    toneFilter.setResonance (filterResonance);
    toneFilter.reset();
    toneActive = false;

    dcFilter.setSampleRate (sampleRate);
    dcFilter.setType (TptFilter::Type::highpass);
    dcFilter.setResonance (filterResonance);
    dcFilter.setCutoffFrequency (dcCutoffHz);
    dcFilter.reset();
}

void DcToneFilter::reset() noexcept
{
    dcFilter.reset();
    toneFilter.reset();
}

void DcToneFilter::setSettings (const Settings& settings) noexcept
{
    // Tone cut-offs at or above the Nyquist frequency would make the filter unstable at low rates.
    toneActive = settings.toneHz < toneBypassHz;
    if (toneActive)
        toneFilter.setCutoffFrequency (juce::jmin (settings.toneHz, (float) (0.45 * sampleRate)));
    else
        toneFilter.reset();
}

void DcToneFilter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    auto* left = block.getChannelPointer (0);

    // Clear filters turn +0 input into +0 output and stay clear, so silence passes as it is.
    if (skipsSilence && dcFilter.isClear() && (! toneActive || toneFilter.isClear()) &&
        EffectMath::allZeroBits (left, numSamples) &&
        (block.getNumChannels() < 2 || EffectMath::allZeroBits (block.getChannelPointer (1), numSamples)))
        return;

    if (block.getNumChannels() < 2)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = dcFilter.processSample (0, left[i]);
            left[i] = toneActive ? toneFilter.processSample (0, x) : x;
        }
    }
    else
    {
        processStereo (left, block.getChannelPointer (1), numSamples);
    }

    // As a JUCE filter's block process does: small states become exact zeros.
   #if JUCE_DSP_ENABLE_SNAP_TO_ZERO && JUCE_INTEL
    dcFilter.snapToZero();
    if (toneActive)
        toneFilter.snapToZero();
   #endif
}

void DcToneFilter::processStereo (float* left, float* right, int numSamples) noexcept
{
    auto dcLeft = dcFilter.getChannel (0);
    auto dcRight = dcFilter.getChannel (1);

   #if defined(__SSE2__)
    // Both channels side by side in one vector (left in lane 0, right in lane 1), with exactly
    // the arithmetic of processSample per lane: half the instructions of two scalar recursions.
    struct Pair
    {
        __m128 g, h, gPlusR2, s1, s2;
        bool lowpass;

        Pair (const TptFilter::Channel& l, const TptFilter::Channel& r) noexcept
            : g (_mm_set1_ps (l.g)), h (_mm_set1_ps (l.h)), gPlusR2 (_mm_set1_ps (l.g + l.R2)),
              s1 (_mm_setr_ps (l.s1, r.s1, 0.0f, 0.0f)), s2 (_mm_setr_ps (l.s2, r.s2, 0.0f, 0.0f)),
              lowpass (l.lowpass)
        {
        }

        __m128 process (__m128 x) noexcept
        {
            const __m128 yHP = _mm_mul_ps (h, _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (s1, gPlusR2)), s2));
            const __m128 yBP = _mm_add_ps (_mm_mul_ps (yHP, g), s1);
            s1 = _mm_add_ps (_mm_mul_ps (yHP, g), yBP);
            const __m128 yLP = _mm_add_ps (_mm_mul_ps (yBP, g), s2);
            s2 = _mm_add_ps (_mm_mul_ps (yBP, g), yLP);
            return lowpass ? yLP : yHP;
        }

        void storeInto (TptFilter::Channel& l, TptFilter::Channel& r) const noexcept
        {
            alignas (16) float a[4], b[4];
            _mm_store_ps (a, s1);
            _mm_store_ps (b, s2);
            l.s1 = a[0];
            r.s1 = a[1];
            l.s2 = b[0];
            r.s2 = b[1];
        }
    };

    const auto run = [left, right, numSamples] (auto&& filterPair)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const __m128 y = filterPair (_mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)));
            _mm_store_ss (left + i, y);
            _mm_store_ss (right + i, _mm_shuffle_ps (y, y, 0x55));
        }
    };

    Pair dc (dcLeft, dcRight);
    if (toneActive)
    {
        auto toneLeft = toneFilter.getChannel (0);
        auto toneRight = toneFilter.getChannel (1);
        Pair tone (toneLeft, toneRight);
        run ([&dc, &tone] (__m128 x) { return tone.process (dc.process (x)); });
        tone.storeInto (toneLeft, toneRight);
        toneFilter.setState (0, toneLeft);
        toneFilter.setState (1, toneRight);
    }
    else
    {
        run ([&dc] (__m128 x) { return dc.process (x); });
    }
    dc.storeInto (dcLeft, dcRight);
   #else
    // The filters run sample by sample with the channels (and the two filters) interleaved, so
    // that their recursions overlap, with their states in locals.
    if (toneActive)
    {
        auto toneLeft = toneFilter.getChannel (0);
        auto toneRight = toneFilter.getChannel (1);
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = toneLeft.process (dcLeft.process (left[i]));
            right[i] = toneRight.process (dcRight.process (right[i]));
        }
        toneFilter.setState (0, toneLeft);
        toneFilter.setState (1, toneRight);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = dcLeft.process (left[i]);
            right[i] = dcRight.process (right[i]);
        }
    }
   #endif

    // The values are those of the filters' block process, which ends by snapping small states
    // to zero (in process).
    dcFilter.setState (0, dcLeft);
    dcFilter.setState (1, dcRight);
}
