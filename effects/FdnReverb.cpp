#include "effects/FdnReverb.h"

#include "effects/EffectMath.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int numLines = FdnReverb::numLines;

constexpr std::array<std::array<float, FdnReverb::numDiffusers>, 2> diffuserMs{{
    {4.77f, 3.59f, 12.73f, 9.30f},
    {5.13f, 3.31f, 11.97f, 9.89f},
}};

constexpr std::array<float, numLines> baseLengthMs{29.7f, 37.1f, 41.1f, 43.7f, 53.3f, 59.9f, 67.7f, 73.1f};
constexpr std::array<double, numLines> lfoRateHz{0.13, 0.19, 0.23, 0.29, 0.31, 0.37, 0.41, 0.47};

constexpr float idleWet = 0.0001f;

// Room for the longest line (1.8 × 73.1 ms) plus the modulation depth.
constexpr double longestLineSeconds = 0.145235;

// A tail whose every state has fallen to this magnitude is cleared to exact zeros. Left alone it
// would take minutes: the flush-to-zero mode stops a decay only near 1e-38, 760 dB below full
// scale (two and a half minutes at the longest decay time), and the input high-passes never get
// there: they end in a limit cycle near 1e-36. At 1e-15 (-300 dB) the cut is far below anything
// a converter can reproduce (the step of 24-bit audio is 6e-8, -144 dB): what it takes out of
// the output is at most a few times the threshold, and a full-scale tail falling at the slowest
// rate (60 dB in 12 s) reaches it within a minute.
constexpr float snapLevel = 1.0e-15f;

/** True when both states of both channels of the filter are of magnitude limit or less. */
bool statesWithin (const TptFilter& filter, float limit) noexcept
{
    for (const int channel : {0, 1})
    {
        const auto state = filter.getChannel (channel);
        if (! (std::abs (state.s1) <= limit && std::abs (state.s2) <= limit))
            return false;
    }
    return true;
}
} // namespace

FdnReverb::FdnReverb()
{
    for (auto& filter : inputHighPass)
    {
        filter.setType (TptFilter::Type::highpass);
        filter.setResonance (0.7071f);
    }
}

void FdnReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    kernels = &DspKernels::chosen();

    for (auto& filter : inputHighPass)
    {
        filter.setSampleRate (sampleRate);
        filter.reset();
        filter.setType (TptFilter::Type::highpass);
        filter.setResonance (0.7071f);
        filter.setCutoffFrequency (lowCut);
    }

    for (auto& ring : predelay)
        ring.prepare ((int) std::ceil (0.04 * sampleRate) + 4);

    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t k = 0; k < (size_t) numDiffusers; ++k)
        {
            const float delay = diffuserMs[channel][k] * 0.001f * (float) sampleRate;
            diffuserDelay[channel][k] = delay;
            diffuser[channel][k].prepare ((int) delay + 4);
        }

    // One ring holds all eight lines, sample by sample: index × 8 + line.
    lines.prepare ((int) std::ceil (longestLineSeconds * sampleRate) + 8);
    counter = 0;

    for (size_t j = 0; j < (size_t) numLines; ++j)
    {
        lineLength[j].reset (sampleRate, 0.25);
        lfoIncrement[j] = lfoRateHz[j] / sampleRate;
        stepSine[j] = std::sin (juce::MathConstants<double>::twoPi * lfoIncrement[j]);
        stepCosine[j] = std::cos (juce::MathConstants<double>::twoPi * lfoIncrement[j]);
        lfoPhase[j] = (double) j * 0.125;
    }

    modDepth = (float) (0.00025 * sampleRate);
    wetLevel.reset (sampleRate, 0.05);

    setSettings ({size, 0.5f, width, wet, lowCut});

    for (auto& length : lineLength)
        length.setCurrentAndTargetValue (length.getTargetValue());
    wetLevel.setCurrentAndTargetValue (wetLevel.getTargetValue());

    stateIsClear = false;
    reset();
}

void FdnReverb::reset() noexcept
{
    silentWrites = longestRing();
    quietWrites = 0;

    if (stateIsClear)
        return;

    for (auto& filter : inputHighPass)
        filter.reset();
    for (auto& ring : predelay)
        ring.clear();
    for (auto& chain : diffuser)
        for (auto& ring : chain)
            ring.clear();
    lines.clear();
    dampState.fill (0.0f);

    stateIsClear = true;
}

void FdnReverb::setSettings (const Settings& settings) noexcept
{
    size = juce::jlimit (0.0f, 1.0f, settings.size);
    width = juce::jlimit (0.0f, 1.0f, settings.width);
    wet = juce::jlimit (0.0f, 1.0f, settings.wet);
    wetLevel.setTargetValue (wet);

    const float newLowCut = juce::jlimit (20.0f, 2000.0f, settings.lowCutHz);
    if (newLowCut != lowCut)
    {
        lowCut = newLowCut;
        for (auto& filter : inputHighPass)
            filter.setCutoffFrequency (lowCut);
    }

    const float decaySeconds = getDecaySeconds();
    const float lengthScale = 1.3f * size + 0.5f;

    for (size_t j = 0; j < (size_t) numLines; ++j)
    {
        const float length = lengthScale * baseLengthMs[j] * 0.001f * (float) sampleRate;
        const float current = lineLength[j].getTargetValue();

        if (std::abs (length - current) > 1.0e-6f * length)
            lineLength[j].setTargetValue (length);

        // Each line loses 60 dB over the decay time, whatever its length.
        lineGain[j] =
            std::pow (10.0f, -3.0f * (lineLength[j].getTargetValue() / (float) sampleRate) / decaySeconds);
    }

    const float dampingAmount = juce::jlimit (0.0f, 1.0f, settings.damping);
    const float dampCutoffHz = 18000.0f * std::pow (1.0f / 12.0f, dampingAmount);
    dampCoefficient = (float) std::exp (-juce::MathConstants<double>::twoPi * dampCutoffHz / sampleRate);

    predelaySamples = (24.0f * size + 8.0f) * 0.001f * (float) sampleRate;
}

float FdnReverb::getDecaySeconds() const noexcept { return 0.5f * std::pow (24.0f, size); }

bool FdnReverb::isIdle() const noexcept { return wet <= idleWet && wetLevel.getCurrentValue() <= idleWet; }

void FdnReverb::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (block.getNumChannels() < 2)
    {
        block.clear();
        return;
    }

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto numSamples = (int) block.getNumSamples();

    if (isIdle())
    {
        juce::FloatVectorOperations::clear (left, numSamples);
        juce::FloatVectorOperations::clear (right, numSamples);
        reset();
        return;
    }

    stateIsClear = false;
    const bool silent =
        EffectMath::allZeroBits (left, numSamples) && EffectMath::allZeroBits (right, numSamples);
    const std::uint32_t first = counter;
    processNetwork (left, right, numSamples);

    // Silence into exact zeros: the silent writes are counted from then on.
    silentWrites = silent && wroteOnlyZeros (first, numSamples)
                       ? juce::jmin (longestRing(), silentWrites + numSamples)
                       : 0;

    // Once silence has rewritten every ring with values no larger than the snap level, and the
    // filter and damping states are as small, the whole tail lies below it: it becomes exact
    // zeros, which silence then keeps and the chain can skip. A quiet input that is not silence
    // keeps the reverb computing anyway, so it is left as it is.
    quietWrites = silent && wroteOnlyQuiet (first, numSamples)
                      ? juce::jmin (longestRing(), quietWrites + numSamples)
                      : 0;
    if (quietWrites >= longestRing())
        reset();
}

int FdnReverb::longestRing() const noexcept
{
    int longest = juce::jmax (lines.getLength(), predelay[0].getLength(), predelay[1].getLength());
    for (const auto& chain : diffuser)
        for (const auto& ring : chain)
            longest = juce::jmax (longest, ring.getLength());
    return longest;
}

bool FdnReverb::wroteOnlyZeros (std::uint32_t first, int numSamples) const noexcept
{
    if (! inputHighPass[0].isClear() || ! inputHighPass[1].isClear() ||
        ! EffectMath::allZeroBits (dampState.data(), numLines))
        return false;

    for (const auto& ring : predelay)
        if (! ring.framesAreClear (first, numSamples))
            return false;
    for (const auto& chain : diffuser)
        for (const auto& ring : chain)
            if (! ring.framesAreClear (first, numSamples))
                return false;
    return lines.framesAreClear (first, numSamples);
}

bool FdnReverb::wroteOnlyQuiet (std::uint32_t first, int numSamples) const noexcept
{
    // The few states first: while the tail is louder they settle it without a look at the rings.
    if (! statesWithin (inputHighPass[0], snapLevel) || ! statesWithin (inputHighPass[1], snapLevel))
        return false;
    for (const float state : dampState)
        if (! (std::abs (state) <= snapLevel))
            return false;

    for (const auto& ring : predelay)
        if (! ring.framesAreWithin (first, numSamples, snapLevel))
            return false;
    for (const auto& chain : diffuser)
        for (const auto& ring : chain)
            if (! ring.framesAreWithin (first, numSamples, snapLevel))
                return false;
    return lines.framesAreWithin (first, numSamples, snapLevel);
}

bool FdnReverb::isClear() const noexcept
{
    if (wetLevel.isSmoothing())
        return false;

    for (const auto& length : lineLength)
        if (length.isSmoothing())
            return false;

    return silentWrites >= longestRing() && inputHighPass[0].isClear() && inputHighPass[1].isClear() &&
           EffectMath::allZeroBits (dampState.data(), numLines);
}

void FdnReverb::advanceSilently (int numSamples) noexcept
{
    if (isIdle())
    {
        reset();
        return;
    }

    // Every read of the rings is +0 whatever the modulation, so only the write position and the
    // modulation phases move, the phases to the values processing would step them to.
    for (size_t j = 0; j < (size_t) numLines; ++j)
        lfoPhase[j] = EffectMath::advancePhase (lfoPhase[j], lfoIncrement[j], numSamples);
    counter += (std::uint32_t) numSamples;
}

void FdnReverb::processNetwork (float* left, float* right, int numSamples) noexcept
{
    kernels->reverbNetwork (*this, left, right, numSamples);

    // The network turns its modulation sines by rotation; the phases they start from in the next
    // block step on here in closed form, to the values stepping them sample by sample gives.
    for (size_t j = 0; j < (size_t) numLines; ++j)
        lfoPhase[j] = EffectMath::advancePhase (lfoPhase[j], lfoIncrement[j], numSamples);
}
