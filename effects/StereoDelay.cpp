#include "effects/StereoDelay.h"

#include "effects/EffectMath.h"

#include <cmath>

namespace
{
constexpr float idleMix = 0.0001f;
constexpr float maximumFeedback = 0.95f;
constexpr float lowestToneHz = 200.0f;
constexpr int maximumPiece = 256;
// Echoes whose every sample and loop state has fallen to this magnitude are cleared to exact
// zeros. Left alone they would ring on for a minute or more at the usual feedback (flush to zero
// stops a decay only near 1e-38) and practically for ever at 0.95. At 1e-15 (-300 dB) the cut is
// far below anything a converter can reproduce (the step of 24-bit audio is 6e-8, -144 dB).
constexpr float clearingLevel = 1.0e-15f;

float toneCoefficientFor (double cutoffHz, double sampleRate)
{
    return (float) std::exp (-juce::MathConstants<double>::twoPi * cutoffHz / sampleRate);
}
} // namespace

void StereoDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    bufferSize = (int) std::ceil (4.0 * sampleRate) + 8;
    bufferLeft.prepare (bufferSize);
    bufferRight.prepare (bufferSize);

    delaySamples.reset (sampleRate, 0.15);
    dryGain.reset (sampleRate, 0.05);
    wetGain.reset (sampleRate, 0.05);

    toneCoefficient = toneCoefficientFor (7000.0, sampleRate);
    clear();
}

void StereoDelay::reset() noexcept
{
    delaySamples.setCurrentAndTargetValue (delaySamples.getTargetValue());
    dryGain.setCurrentAndTargetValue (dryGain.getTargetValue());
    wetGain.setCurrentAndTargetValue (wetGain.getTargetValue());
    clear();
}

void StereoDelay::clear() noexcept
{
    bufferLeft.clear();
    bufferRight.clear();
    loopLeft = loopRight = 0.0f;
    writePos = 0;
    active = false;
    silentWrites = bufferLeft.getLength();
    quietWrites = 0;
}

// Only the echoes go: the delay stays active with its glides and write position, in the state
// that flush to zero would have brought it to in the end.
void StereoDelay::clearTail() noexcept
{
    bufferLeft.clear();
    bufferRight.clear();
    loopLeft = loopRight = 0.0f;
    silentWrites = bufferLeft.getLength();
}

bool StereoDelay::wroteOnlyQuiet (std::uint32_t first, int numSamples) const noexcept
{
    // The loop states first: while the echoes are louder they settle it without a look at the rings.
    return std::abs (loopLeft) <= clearingLevel && std::abs (loopRight) <= clearingLevel &&
           bufferLeft.framesAreWithin (first, numSamples, clearingLevel) &&
           bufferRight.framesAreWithin (first, numSamples, clearingLevel);
}

bool StereoDelay::isClear() const noexcept
{
    if (! active)
        return true;

    const bool steady = ! delaySamples.isSmoothing() && ! dryGain.isSmoothing() && ! wetGain.isSmoothing();
    const float loops[] = {loopLeft, loopRight};
    return steady && silentWrites >= bufferLeft.getLength() && EffectMath::allZeroBits (loops, 2);
}

void StereoDelay::setSettings (const Settings& settings) noexcept
{
    const double tempoBpm = settings.tempoBpm;
    float length = 0.0f;

    if (settings.sync)
    {
        length = (float) (beatsOf (settings.division) * 60.0 / tempoBpm * sampleRate);
    }
    else
    {
        length = (float) (settings.timeMs * 0.001 * sampleRate);
    }

    // Written so that a length that is not a number (no tempo) also ends up at one sample.
    length = length >= 1.0f ? juce::jmin (length, (float) (bufferSize - 4)) : 1.0f;

    const double toneHz = juce::jlimit ((double) lowestToneHz, 0.45 * sampleRate, (double) settings.toneHz);
    toneCoefficient = toneCoefficientFor (toneHz, sampleRate);

    const float mix = juce::jlimit (0.0f, 1.0f, settings.mix);
    dryGain.setTargetValue (juce::jmin (1.0f, 2.0f * (1.0f - mix)));
    wetGain.setTargetValue (juce::jmin (1.0f, 2.0f * mix));

    pingPong = settings.pingPong;
    feedback = juce::jlimit (0.0f, maximumFeedback, settings.feedback);

    if (mix <= idleMix && ! wetGain.isSmoothing())
    {
        // Clearing on the way to idle means old echoes never come back when the mix is raised again.
        if (active)
            clear();

        delaySamples.setCurrentAndTargetValue (length);
        dryGain.setCurrentAndTargetValue (1.0f);
        return;
    }

    // A delay that starts from idle begins at its length; a running one glides to a new length.
    if (! active)
        delaySamples.setCurrentAndTargetValue (length);

    active = true;
    delaySamples.setTargetValue (length);
}

void StereoDelay::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! active || block.getNumChannels() < 2)
        return;

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto numSamples = (int) block.getNumSamples();
    const bool silent =
        EffectMath::allZeroBits (left, numSamples) && EffectMath::allZeroBits (right, numSamples);
    const bool steady = ! delaySamples.isSmoothing() && ! dryGain.isSmoothing() && ! wetGain.isSmoothing();
    const std::uint32_t firstWritten = writePos;

    if (steady && delaySamples.getTargetValue() >= 2.0f)
        processSteady (left, right, numSamples);
    else
        processGliding (left, right, numSamples);

    // The echoes of a silent block decay towards zero; the flush-to-zero mode of the audio thread
    // makes them exact zeros in the end, and from then on the writes are counted.
    const float loops[] = {loopLeft, loopRight};
    const bool wroteSilence = silent && EffectMath::allZeroBits (loops, 2) &&
                              bufferLeft.framesAreClear (firstWritten, numSamples) &&
                              bufferRight.framesAreClear (firstWritten, numSamples);
    silentWrites = wroteSilence ? juce::jmin (bufferLeft.getLength(), silentWrites + numSamples) : 0;

    // Once silence has rewritten both rings with values no larger than the clearing level, and the
    // loop filters are as small, nothing louder can come out again: feedback at most 0.95 and the
    // loop low-pass only lower it, and the ping-pong routing only swaps the rings. Whatever the read
    // position, a glide included, it reads from these rings, so they become exact zeros, which
    // silence then keeps and the chain can skip. A quiet input that is not silence keeps them.
    quietWrites = silent && (wroteSilence || wroteOnlyQuiet (firstWritten, numSamples))
                      ? juce::jmin (bufferLeft.getLength(), quietWrites + numSamples)
                      : 0;
    if (quietWrites >= bufferLeft.getLength() && silentWrites < bufferLeft.getLength())
        clearTail();
}

void StereoDelay::processGliding (float* left, float* right, int numSamples) noexcept
{
    const float a = toneCoefficient;
    const float g = feedback;
    auto& ringLeft = bufferLeft;
    auto& ringRight = bufferRight;

    for (int n = 0; n < numSamples; ++n)
    {
        const float inLeft = left[n];
        const float inRight = right[n];

        const float t = delaySamples.getNextValue();
        const float tapLeft = ringLeft.readFromOlder (writePos, t);
        const float tapRight = ringRight.readFromOlder (writePos, t);

        loopLeft = (1.0f - a) * tapLeft + a * loopLeft;
        loopRight = (1.0f - a) * tapRight + a * loopRight;

        if (pingPong)
        {
            // The mono sum enters the left ring only; each ring feeds the other.
            ringLeft[writePos] = g * loopRight + 0.5f * (inLeft + inRight);
            ringRight[writePos] = g * loopLeft;
        }
        else
        {
            ringLeft[writePos] = inLeft + g * loopLeft;
            ringRight[writePos] = inRight + g * loopRight;
        }

        ++writePos;

        const float dry = dryGain.getNextValue();
        const float wet = wetGain.getNextValue();
        left[n] = dry * inLeft + wet * tapLeft;
        right[n] = dry * inRight + wet * tapRight;
    }
}

// With the length and the gains standing still, the block runs in pieces shorter than the delay:
// the taps of a piece then read only samples written before it, so they can all be read first,
// then the loop filters and writes run, then the mix. The same values as the loop above.
void StereoDelay::processSteady (float* left, float* right, int numSamples) noexcept
{
    const float t = delaySamples.getTargetValue();
    const float dry = dryGain.getTargetValue();
    const float wet = wetGain.getTargetValue();
    const float a = toneCoefficient;
    const float g = feedback;
    auto& ringLeft = bufferLeft;
    auto& ringRight = bufferRight;

    // The read position of DelayRing::readFromOlder relative to the write position: the first of the
    // two samples is `behind` samples back, weighted 1 - frac against the one after it.
    const int whole = (int) t;
    const float fraction = t - (float) whole;
    const int behind = fraction > 0.0f ? whole + 1 : whole;
    const float frac = fraction > 0.0f ? 1.0f - fraction : 0.0f;
    // The later of the two samples read lies behind - 1 samples back, so a piece of up to that
    // many samples reads nothing it writes itself.
    const int longestPiece = juce::jlimit (1, maximumPiece, behind - 1);

    alignas (16) float tapLeft[maximumPiece], tapRight[maximumPiece];
    alignas (16) float runLeft[maximumPiece + 1], runRight[maximumPiece + 1];

    for (int start = 0; start < numSamples; start += longestPiece)
    {
        const int piece = juce::jmin (longestPiece, numSamples - start);
        float* const inLeft = left + start;
        float* const inRight = right + start;

        const std::uint32_t first = writePos - (std::uint32_t) behind;
        const float* const l = ringLeft.run (first, piece + 1, runLeft);
        const float* const r = ringRight.run (first, piece + 1, runRight);
        for (int k = 0; k < piece; ++k)
        {
            tapLeft[k] = l[k] + frac * (l[k + 1] - l[k]);
            tapRight[k] = r[k] + frac * (r[k + 1] - r[k]);
        }

        float stateLeft = loopLeft;
        float stateRight = loopRight;
        std::uint32_t at = writePos;

        for (int k = 0; k < piece; ++k)
        {
            stateLeft = (1.0f - a) * tapLeft[k] + a * stateLeft;
            stateRight = (1.0f - a) * tapRight[k] + a * stateRight;

            if (pingPong)
            {
                ringLeft[at] = g * stateRight + 0.5f * (inLeft[k] + inRight[k]);
                ringRight[at] = g * stateLeft;
            }
            else
            {
                ringLeft[at] = inLeft[k] + g * stateLeft;
                ringRight[at] = inRight[k] + g * stateRight;
            }

            ++at;
        }

        loopLeft = stateLeft;
        loopRight = stateRight;
        writePos = at;

        for (int k = 0; k < piece; ++k)
        {
            inLeft[k] = dry * inLeft[k] + wet * tapLeft[k];
            inRight[k] = dry * inRight[k] + wet * tapRight[k];
        }
    }
}
