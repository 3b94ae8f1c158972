/*
 * Measures the reverb from outside and checks it against a reference written out stage by stage.
 * The first group feeds impulses through impulseResponse and derives first arrival, decay time,
 * brightness and channel spread from the returned signals; others follow the wet ramp, the
 * clearing of a tail and the settings laws. ReferenceReverb repeats the whole signal path one
 * sample at a time, so the block-wise reverb can be compared with it for exact equality. The last
 * comparison runs the AVX2 network against the plain one. An exact comparison holds only while
 * both sides get the same settings, in the same order, and the same block boundaries.
 */
#include "effects/EffectMath.h"
#include "effects/FdnReverb.h"
#include "tests/effects/StereoBlock.h"
#include "tests/support/ChosenKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Used by the tests with a fixed rate; the comparison tests loop over rates of their own.
constexpr double rate = 48000.0;

struct Response
{
    std::vector<float> left, right;
};

/** The reverb's wet response to an impulse, at full wet level. */
Response impulseResponse (float size, float damping, double seconds, float leftIn = 1.0f,
                          float rightIn = 1.0f)
{
    // The settings go in before prepare so that the reverb starts at these values and does not
    // glide to them, which would smear the measured impulse.
    FdnReverb reverb;
    reverb.setSettings ({size, damping, 1.0f, 1.0f, 150.0f});
    reverb.prepare ({rate, 512, 2});
    reverb.setSettings ({size, damping, 1.0f, 1.0f, 150.0f});

    Response r{std::vector<float> ((size_t) (seconds * rate)), {}};
    // The copy must come before the impulses are written: it gives the right channel the same
    // length, still all zeros.
    r.right = r.left;
    r.left[0] = leftIn;
    r.right[0] = rightIn;

    // Processing is in place, so the impulse is replaced by the response. The last block takes
    // what is left: 4800 samples make nine blocks of 512 and one of 192.
    for (size_t start = 0; start < r.left.size(); start += 512)
        reverb.process (StereoBlock (r.left.data() + start, r.right.data() + start,
                                     (int) std::min<size_t> (512, r.left.size() - start))
                            .block);
    return r;
}

/** Decay time to -60 dB below 1 kHz (where the line damping takes almost nothing) from the energy
    decay curve (backward integration), fitted between -5 dB and -35 dB. */
double measuredT60 (const Response& r)
{
    // Coefficient of a one-pole low-pass at 1 kHz, about 0.877 at 48 kHz. Two in a row make the
    // fall above 1 kHz steeper.
    const double a = std::exp (-juce::MathConstants<double>::twoPi * 1000.0 / rate);
    std::vector<double> energy (r.left.size());
    for (const auto* channel : {&r.left, &r.right})
    {
        // The filter state starts afresh for each channel, while the energies of both add up in
        // one array.
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = 0; i < channel->size(); ++i)
        {
            s1 = (1.0 - a) * (*channel)[i] + a * s1;
            s2 = (1.0 - a) * s1 + a * s2;
            energy[i] += s2 * s2;
        }
    }

    // One entry more than there are samples: the last one stays 0, so the sum below can read i + 1
    // at the last sample, and the search in timeAt finds an end.
    std::vector<double> curve (r.left.size() + 1, 0.0);
    for (size_t i = r.left.size(); i-- > 0;)
        curve[i] = curve[i + 1] + energy[i];

    const auto timeAt = [&] (double db)
    {
        // The curve holds energy, hence db / 10: -5 dB is 0.316 of the total in curve[0].
        const double level = curve[0] * std::pow (10.0, db / 10.0);
        size_t i = 0;
        // The curve never rises and ends at 0, so the first entry at or below the level is the
        // crossing.
        while (curve[i] > level)
            ++i;
        return (double) i / rate;
    };

    // The 30 dB between the two points are scaled to 60: a tail that needs 6 s from -5 dB to -35
    // dB has a decay time of 12 s.
    return (timeAt (-35.0) - timeAt (-5.0)) * 60.0 / 30.0;
}

TEST (FdnReverb, ImpulseAtSizeZeroArrivesAfterAbout23Ms)
{
    const auto r = impulseResponse (0.0f, 0.0f, 0.1);
    // The diffusers add nothing to the first arrival, because each all-pass passes part of its
    // input at once. At size 0 the lines have half their base length, so the shortest is 0.5 *
    // 29.7 = 14.85 ms. A silent response would end the search at 100 ms and fail the check.
    size_t first = 0;
    while (first < r.left.size() && std::abs (r.left[first]) < 1e-7f && std::abs (r.right[first]) < 1e-7f)
        ++first;

    // 8 ms of pre-delay plus the shortest line, 14.85 ms.
    EXPECT_NEAR ((double) first / rate * 1000.0, 22.85, 0.2);
}

// The expected time is 0.5 * 24^size seconds: 0.5 s at size 0, about 2.87 s at 0.55 and 12 s at 1.
// Each response runs 0.2 s longer than that, so the curve passes -35 dB well before the recording
// ends. Damping is 0 to keep the loss in the lines down to their gain.
TEST (FdnReverb, DecayTimeFollowsSize)
{
    struct DecayCase
    {
        float size;
        double t60;
    };

    for (const auto& c :
         {DecayCase{0.0f, 0.5}, DecayCase{0.55f, 0.5 * std::pow (24.0, 0.55)}, DecayCase{1.0f, 12.0}})
    {
        SCOPED_TRACE (c.size);
        const auto r = impulseResponse (c.size, 0.0f, c.t60 + 0.2);
        EXPECT_NEAR (measuredT60 (r), c.t60, 0.1 * c.t60);
    }
}

// Mean frequency weighted by power, over 16384 Hann-windowed samples beginning at from. The signal
// must hold at least from + 16384 samples: the callers start at 4800 and pass 28800. Total silence
// would give 0 / 0, a NaN that fails the comparisons.
double spectralCentroidHz (const std::vector<float>& x, size_t from)
{
    constexpr int order = 14;
    constexpr int size = 1 << order;
    juce::dsp::FFT fft (order);
    // The transform works in place and needs twice its size as room.
    std::vector<float> data (2 * size, 0.0f);
    for (int i = 0; i < size; ++i)
        data[(size_t) i] = x[from + (size_t) i] *
                           (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / size));
    fft.performFrequencyOnlyForwardTransform (data.data());

    double weighted = 0.0, total = 0.0;
    // Bin 0 is left out, being the constant part. The bins lie 48000 / 16384 = 2.93 Hz apart.
    for (int bin = 1; bin < size / 2; ++bin)
    {
        // The transform leaves magnitudes, so they are squared to get power.
        const double power = (double) data[(size_t) bin] * data[(size_t) bin];
        weighted += power * bin * rate / size;
        total += power;
    }
    return weighted / total;
}

TEST (FdnReverb, FullDampingGivesADarkerTail)
{
    const auto bright = impulseResponse (0.55f, 0.0f, 0.6);
    const auto dark = impulseResponse (0.55f, 1.0f, 0.6);
    // Starting at 0.1 s skips the pre-delay (21.2 ms at this size) and the first arrivals, where
    // the damping has had few passes to act.
    const auto from = (size_t) (0.1 * rate);

    const double brightCentroid = spectralCentroidHz (bright.left, from);
    const double darkCentroid = spectralCentroidHz (dark.left, from);
    EXPECT_LT (darkCentroid, 0.5 * brightCentroid);
    EXPECT_LT (darkCentroid, 2500.0);
}

// Lines 4-7 take the right input, but the mixing matrix carries the left signal into them too.
TEST (FdnReverb, LeftOnlyImpulseReachesBothChannels)
{
    // Both outputs sum all eight lines with different signs, so the right channel must carry a
    // fair share of the energy even though its input is zero throughout.
    const auto r = impulseResponse (0.55f, 0.4f, 1.0, 1.0f, 0.0f);
    double left = 0.0, right = 0.0;
    for (size_t i = 0; i < r.left.size(); ++i)
    {
        left += (double) r.left[i] * r.left[i];
        right += (double) r.right[i] * r.right[i];
    }
    EXPECT_GT (left, 0.0);
    EXPECT_GT (right, 0.3 * left);
}

// From wet 1 to 0: silent within the 50 ms ramp; then idle, so raising it again brings no old tail.
TEST (FdnReverb, WetToZeroCutsTheTailWithin50MsAndClearsIt)
{
    FdnReverb reverb;
    reverb.prepare ({rate, 512, 2});
    reverb.setSettings ({1.0f, 0.0f, 1.0f, 1.0f, 150.0f});
    std::vector<float> left (48000), right (left.size());
    juce::Random random (7);
    for (size_t i = 0; i < 4800; ++i)
        left[i] = right[i] = random.nextFloat() - 0.5f;
    // One call of 48000 samples on a reverb prepared for 512: a longer block is accepted.
    reverb.process (StereoBlock (left.data(), right.data(), (int) left.size()).block);
    ASSERT_FALSE (reverb.isIdle());

    reverb.setSettings ({1.0f, 0.0f, 1.0f, 0.0f, 150.0f});
    // The input is silence from here on, so whatever comes out is the old tail under the falling
    // wet level.
    std::vector<float> cut (4800), cutRight (cut.size());
    reverb.process (StereoBlock (cut.data(), cutRight.data(), (int) cut.size()).block);
    // 50 ms at 48 kHz are 2400 samples; from there on the output must be exactly zero.
    for (size_t i = 2400; i < cut.size(); ++i)
        ASSERT_EQ (cut[i], 0.0f) << i;
    // At sample 100 the ramp has hardly begun to fall, so the tail must still be heard: the cut is
    // a fade, not a jump.
    EXPECT_GT (std::abs (cut[100]), 0.0f);
    EXPECT_TRUE (reverb.isIdle());

    // An idle reverb still overwrites its block, so the 0.25 on the right must come out as zero.
    // That input must not be kept either: the last part below would bring it back as an echo.
    std::vector<float> idle (512), idleRight (idle.size(), 0.25f);
    reverb.process (StereoBlock (idle.data(), idleRight.data(), (int) idle.size()).block);
    EXPECT_EQ (idleRight, std::vector<float> (idle.size(), 0.0f));

    reverb.setSettings ({1.0f, 0.0f, 1.0f, 1.0f, 150.0f});
    std::vector<float> again (48000), againRight (again.size());
    reverb.process (StereoBlock (again.data(), againRight.data(), (int) again.size()).block);
    EXPECT_EQ (again, std::vector<float> (again.size(), 0.0f));
    EXPECT_EQ (againRight, std::vector<float> (again.size(), 0.0f));
}

/** While it lives, reverbs are prepared with the plain network only (when asked to). */
struct PlainNetwork
{
    explicit PlainNetwork (bool plainOnly = true)
        : kernels (plainOnly ? InstructionSet::baseline : InstructionSet::avx2)
    {
    }
    const ChosenKernels kernels;
};

/** The reverb written out one sample at a time through every stage, with its own rings: the
    reference for the reverb's block-wise processing. Same settings laws, same arithmetic. */
struct ReferenceReverb
{
    static constexpr size_t lines = 8;
    double sampleRate = rate;
    // One single-channel filter for each side.
    std::array<juce::dsp::StateVariableTPTFilter<float>, 2> highPass;
    // Rings by channel, by channel and all-pass stage, and by line.
    std::vector<float> predelay[2], diffuser[2][4], network[lines];
    float diffuserDelay[2][4]{};
    std::array<juce::SmoothedValue<float>, lines> lineLength;
    // The gain is applied once per trip through a line; damped is the memory of each line's
    // one-pole low-pass.
    std::array<float, lines> lineGain{}, damped{};
    // In cycles, from 0 up to 1, not in radians.
    std::array<double, lines> phase{}, increment{};
    juce::SmoothedValue<float> wetLevel;
    float size = 0.5f, wet = 0.3f, dampCoefficient = 0.0f, modDepth = 0.0f, predelaySamples = 0.0f;
    int position = 0; // where every ring is written next; the rings are read modulo their size

    static constexpr float diffuserMs[2][4] = {{4.77f, 3.59f, 12.73f, 9.30f}, {5.13f, 3.31f, 11.97f, 9.89f}};
    static constexpr float baseMs[lines] = {29.7f, 37.1f, 41.1f, 43.7f, 53.3f, 59.9f, 67.7f, 73.1f};
    static constexpr double rateHz[lines] = {0.13, 0.19, 0.23, 0.29, 0.31, 0.37, 0.41, 0.47};

    explicit ReferenceReverb (double newRate)
        : sampleRate (newRate)
    {
        for (auto& f : highPass)
        {
            f.prepare ({sampleRate, 1, 1});
            f.setType (juce::dsp::StateVariableTPTFilterType::highpass);
            f.setResonance (0.7071f);
            f.setCutoffFrequency (150.0f);
        }
        for (int c = 0; c < 2; ++c)
        {
            // Room for 40 ms, while the longest pre-delay, at size 1, is 32 ms.
            predelay[c].assign ((size_t) std::ceil (0.04 * sampleRate) + 4, 0.0f);
            for (int k = 0; k < 4; ++k)
            {
                diffuserDelay[c][k] = diffuserMs[c][k] * 0.001f * (float) sampleRate;
                diffuser[c][k].assign ((size_t) diffuserDelay[c][k] + 4, 0.0f);
            }
        }
        for (size_t j = 0; j < lines; ++j)
        {
            // The longest read is 1.8 * 73.1 ms plus 0.25 ms of modulation, about 131.8 ms, so the
            // ring of 145 ms never overwrites a sample still needed.
            network[j].assign ((size_t) std::ceil (0.145235 * sampleRate) + 8, 0.0f);
            lineLength[j].reset (sampleRate, 0.25);
            increment[j] = rateHz[j] / sampleRate;
            // The eight modulators start an eighth of a cycle apart.
            phase[j] = (double) j * 0.125;
        }
        modDepth = (float) (0.00025 * sampleRate);
        wetLevel.reset (sampleRate, 0.05);
    }

    // With jump the line lengths and the wet level take their values at once, matching a reverb
    // that has just been prepared; otherwise they glide, over 250 ms and 50 ms.
    void setParameters (float newSize, float damping, float newWet, bool jump = false)
    {
        size = newSize;
        wet = newWet;
        wetLevel.setTargetValue (wet);
        const float decaySeconds = 0.5f * std::pow (24.0f, size);
        for (size_t j = 0; j < lines; ++j)
        {
            const float length = (1.3f * size + 0.5f) * baseMs[j] * 0.001f * (float) sampleRate;
            // A change within a millionth of the length is ignored, so calling this at every block
            // with the same size does not start the glide again.
            if (std::abs (length - lineLength[j].getTargetValue()) > 1.0e-6f * length)
                lineLength[j].setTargetValue (length);
            if (jump)
                lineLength[j].setCurrentAndTargetValue (length);
            // Each trip loses its share of 60 dB: at size 1 the first line is 53.46 ms long and
            // the decay 12 s, so the gain is 10^(-3 * 0.05346 / 12), about 0.97. It follows the
            // target length, not the gliding one.
            lineGain[j] = std::pow (10.0f, -3.0f * (lineLength[j].getTargetValue() / (float) sampleRate) /
                                               decaySeconds);
        }
        if (jump)
            wetLevel.setCurrentAndTargetValue (wet);
        // From 18 kHz at damping 0 down to 1.5 kHz at damping 1.
        const float cutoffHz = 18000.0f * std::pow (1.0f / 12.0f, damping);
        dampCoefficient = (float) std::exp (-juce::MathConstants<double>::twoPi * cutoffHz / sampleRate);
        predelaySamples = (24.0f * size + 8.0f) * 0.001f * (float) sampleRate;
    }

    /** Linear read delay samples behind the sample stored at index newest. */
    static float readBehind (const std::vector<float>& ring, int newest, float delay)
    {
        const int n = (int) ring.size();
        const int whole = (int) delay;
        const float fraction = delay - (float) whole;
        // The second modulo brings negative indices back into the ring, as % keeps the sign. In a
        // ring of 10 with newest 3 and delay 5.25, the index -2 becomes 8, and the result is a
        // quarter of the way from ring[8] to ring[7].
        const float nearer = ring[(size_t) (((newest - whole) % n + n) % n)];
        const float older = ring[(size_t) (((newest - whole - 1) % n + n) % n)];
        return nearer + fraction * (older - nearer);
    }

    void process (float* left, float* right, int numSamples)
    {
        // Sine and cosine are computed from the phase once per call and then rotated by a fixed
        // step for every sample. The rounding can therefore depend on where a call begins, so the
        // reference must get the same blocks as the reverb.
        std::array<double, lines> sine{}, cosine{}, stepSine{}, stepCosine{};
        for (size_t j = 0; j < lines; ++j)
        {
            sine[j] = std::sin (juce::MathConstants<double>::twoPi * phase[j]);
            cosine[j] = std::cos (juce::MathConstants<double>::twoPi * phase[j]);
            stepSine[j] = std::sin (juce::MathConstants<double>::twoPi * increment[j]);
            stepCosine[j] = std::cos (juce::MathConstants<double>::twoPi * increment[j]);
        }

        for (int n = 0; n < numSamples; ++n)
        {
            float* const io[2] = {left + n, right + n};
            float diffused[2];
            for (int c = 0; c < 2; ++c)
            {
                auto& pre = predelay[c];
                // The sample is stored before the read, so the delay counts from the current one.
                // The diffusers and lines read first, from position - 1, and store afterwards.
                pre[(size_t) (position % (int) pre.size())] = highPass[(size_t) c].processSample (0, *io[c]);
                float x = readBehind (pre, position, predelaySamples);
                for (int k = 0; k < 4; ++k)
                {
                    auto& ring = diffuser[c][k];
                    // An all-pass stage: an impulse of 1 gives -0.62 at once, then 1 - 0.62 * 0.62
                    // = 0.6156 when it leaves the ring.
                    const float v = readBehind (ring, position - 1, diffuserDelay[c][k]);
                    const float u = x + 0.62f * v;
                    ring[(size_t) (position % (int) ring.size())] = u;
                    x = v - 0.62f * u;
                }
                diffused[c] = x;
            }

            std::array<float, lines> taps{}, f{};
            for (size_t j = 0; j < lines; ++j)
            {
                double p = phase[j] + increment[j];
                phase[j] = p >= 1.0 ? p - 1.0 : p;
                // The new sine waits in s because the cosine on the next line still needs the old
                // one.
                const double s = sine[j] * stepCosine[j] + cosine[j] * stepSine[j];
                cosine[j] = cosine[j] * stepCosine[j] - sine[j] * stepSine[j];
                sine[j] = s;
                const float length = lineLength[j].getNextValue();
                taps[j] = readBehind (network[j], position - 1, length + (float) s * modDepth);
                // The low-pass acts only on what goes back into the lines; the output sums below
                // take the undamped taps.
                damped[j] = (1.0f - dampCoefficient) * taps[j] + dampCoefficient * damped[j];
                f[j] = damped[j] * lineGain[j];
            }

            // Sums and differences at distances 1, 2 and 4 make an 8-by-8 Hadamard matrix. The
            // factor 0.35355338 below, 1 / sqrt (8), keeps the energy unchanged, so the decay
            // comes from the gains and the damping alone.
            for (size_t span = 1; span < lines; span *= 2)
                for (size_t j = 0; j < lines; ++j)
                    if ((j & span) == 0)
                    {
                        const float a = f[j], b = f[j + span];
                        f[j] = a + b;
                        f[j + span] = a - b;
                    }

            float sumLeft = 0.0f, sumRight = 0.0f;
            for (size_t j = 0; j < lines; ++j)
            {
                network[j][(size_t) (position % (int) network[j].size())] =
                    f[j] * 0.35355338f + (j % 2 == 0 ? 0.5f : -0.5f) * diffused[j < 4 ? 0 : 1];
                sumLeft += (j % 2 == 0 ? 1.0f : -1.0f) * taps[j];
                sumRight += ((j / 2) % 2 == 0 ? 1.0f : -1.0f) * taps[j];
            }
            // Advances once per sample, after every ring has been written at the same position.
            ++position;

            // The factor 1.0 stands where the reverb has its width setting, which the tests
            // against this reference keep at 1.
            const float mid = 0.5f * (sumLeft + sumRight), side = 0.5f * (sumLeft - sumRight) * 1.0f;
            const float gain = 0.42f * wetLevel.getNextValue();
            left[n] = gain * (mid + side);
            right[n] = gain * (mid - side);
        }
    }
};

// Block by block, through size glides and changes of damping and wet level, at rates from 8 kHz
// to 192 kHz: exactly the samples of the reverb taken one sample at a time through every stage.
TEST (FdnReverb, BlockwiseProcessingMatchesThePerSampleReference)
{
    struct Step
    {
        float size, damping, wet;
        int blockSize, blocks;
    };
    // The steps hold blocks shorter and longer than the prepared 512. At 192 kHz, 200 blocks of 37
    // last only 39 ms, so the next size arrives while the lines are still gliding.
    const std::vector<Step> steps{{0.55f, 0.4f, 0.8f, 512, 20}, {0.0f, 0.0f, 1.0f, 1000, 6},
                                  {1.0f, 1.0f, 0.5f, 37, 200},  {0.3f, 0.7f, 0.2f, 4096, 3},
                                  {0.3f, 0.7f, 0.6f, 1, 500},   {0.9f, 0.2f, 1.0f, 333, 30}};

    for (const bool plainOnly : {false, true})
        for (const double sampleRate : {8000.0, 22050.0, 48000.0, 192000.0})
        {
            SCOPED_TRACE (sampleRate);
            SCOPED_TRACE (plainOnly ? "plain network" : "network the processor runs");
            FdnReverb reverb;
            reverb.setSettings ({0.55f, 0.5f, 1.0f, 0.8f, 150.0f});
            {
                // The choice of network counts while prepare runs, so it can end with these
                // braces, before any processing.
                const PlainNetwork plain (plainOnly);
                reverb.prepare ({sampleRate, 512, 2});
            }
            ReferenceReverb reference (sampleRate);
            // Jumps to the values given to the reverb before its prepare, so both start without a
            // glide.
            reference.setParameters (0.55f, 0.5f, 0.8f, true);
            juce::Random random (9);
            int at = 0;

            for (const auto& step : steps)
            {
                SCOPED_TRACE (step.size);
                for (int b = 0; b < step.blocks; ++b)
                {
                    reverb.setSettings ({step.size, step.damping, 1.0f, step.wet, 150.0f});
                    reference.setParameters (step.size, step.damping, step.wet);
                    std::vector<float> left ((size_t) step.blockSize), right (left.size());
                    for (size_t i = 0; i < left.size(); ++i, ++at)
                    {
                        // Noise bursts of 800 samples in every 5000 on the left, with tails
                        // between them, against a steady sine on the right. The counter at runs on
                        // across blocks and steps.
                        left[i] = at % 5000 < 800 ? random.nextFloat() - 0.5f : 0.0f;
                        right[i] = 0.3f * std::sin (0.003f * (float) at);
                    }
                    auto expectedLeft = left, expectedRight = right;
                    reverb.process (StereoBlock (left.data(), right.data(), step.blockSize).block);
                    reference.process (expectedLeft.data(), expectedRight.data(), step.blockSize);
                    ASSERT_EQ (left, expectedLeft) << "block at " << at;
                    ASSERT_EQ (right, expectedRight) << "block at " << at;
                }
            }
        }
}

// A tail is cleared to exact zeros only far below anything audible: until then it has the samples
// of the reference, which never clears it, and afterwards silence gives +0 and the reverb is
// clear. The slowest decay, at a low rate in long blocks, and a medium one.
TEST (FdnReverb, ATailIsClearedOnlyFarBelowAudibility)
{
    // The tail falls towards the smallest floats; both reverbs must treat denormals alike to stay
    // equal.
    const juce::ScopedNoDenormals noDenormals;
    struct TailCase
    {
        float size;
        double sampleRate;
        int blockSize;
    };

    for (const auto& c : {TailCase{1.0f, 16000.0, 4096}, TailCase{0.6f, 48000.0, 512}})
    {
        SCOPED_TRACE (c.size);
        FdnReverb reverb;
        const FdnReverb::Settings settings{c.size, 0.0f, 1.0f, 1.0f, 150.0f};
        reverb.setSettings (settings);
        reverb.prepare ({c.sampleRate, (juce::uint32) c.blockSize, 2});
        reverb.setSettings (settings);
        ReferenceReverb reference (c.sampleRate);
        reference.setParameters (c.size, 0.0f, 1.0f, true);

        juce::Random random (3);
        // At most 80 s: a fall of 240 dB takes four decay times, 48 s at size 1.
        const auto blockCount = (int) (80.0 * c.sampleRate) / c.blockSize;
        const auto blockSize = (size_t) c.blockSize;
        int clearedAt = -1;
        float matchedDownTo = 1.0f;
        for (int block = 0; block < blockCount && clearedAt < 0; ++block)
        {
            std::vector<float> left (blockSize), right (blockSize);
            // Only the first quarter of the first block carries noise; after that the input is
            // silence.
            if (block == 0)
                for (size_t i = 0; i < blockSize / 4; ++i)
                {
                    left[i] = random.nextFloat() - 0.5f;
                    right[i] = random.nextFloat() - 0.5f;
                }
            auto expectedLeft = left, expectedRight = right;
            reverb.process (StereoBlock (left.data(), right.data(), c.blockSize).block);
            reference.process (expectedLeft.data(), expectedRight.data(), c.blockSize);

            float referencePeak = 0.0f;
            for (size_t i = 0; i < blockSize; ++i)
                referencePeak =
                    std::max ({referencePeak, std::abs (expectedLeft[i]), std::abs (expectedRight[i])});

            if (left == expectedLeft && right == expectedRight)
            {
                matchedDownTo = std::min (matchedDownTo, referencePeak);
                continue;
            }

            // Where they part, the reverb has cleared the tail: nothing but +0 comes out, of a
            // tail that had fallen below -240 dB.
            clearedAt = block;
            EXPECT_LT (referencePeak, 1.0e-12f);
            // Compares bits, because == would also take -0 for zero.
            EXPECT_TRUE (EffectMath::allZeroBits (left.data(), c.blockSize));
            EXPECT_TRUE (EffectMath::allZeroBits (right.data(), c.blockSize));
        }

        ASSERT_GE (clearedAt, 0) << "the tail was never cleared";
        EXPECT_LT (matchedDownTo, 1.0e-12f);
        EXPECT_TRUE (reverb.isClear());

        std::vector<float> left (blockSize), right (blockSize);
        reverb.process (StereoBlock (left.data(), right.data(), c.blockSize).block);
        EXPECT_TRUE (EffectMath::allZeroBits (left.data(), c.blockSize));
        EXPECT_TRUE (reverb.isClear());
    }
}

// The AVX2 network against the plain one on the same input, bit for bit: noise, silence, tails
// and loud peaks in blocks of every length, every setting moving (glides of the line lengths
// started over each other), at several rates.
TEST (FdnReverb, WideAndPlainNetworksGiveTheSameSamples)
{
    // Without AVX2 there would be no second network to compare.
    if (! DspKernels::runsHere (InstructionSet::avx2))
        GTEST_SKIP() << "this processor or build has only the plain reverb network";

    for (const double sampleRate : {8000.0, 44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (sampleRate);
        FdnReverb wide, plain;
        wide.prepare ({sampleRate, 512, 2});
        {
            const PlainNetwork plainOnly;
            plain.prepare ({sampleRate, 512, 2});
        }

        juce::Random random (17);
        const auto randomSettings = [&random]
        {
            // One setting in eight has wet 0, which takes the reverb towards idle and, at the next
            // change, back.
            return FdnReverb::Settings{random.nextFloat(), random.nextFloat(), random.nextFloat(),
                                       random.nextInt (8) == 0 ? 0.0f : random.nextFloat(),
                                       20.0f + 1980.0f * random.nextFloat()};
        };

        std::vector<float> wideLeft (3000), wideRight (wideLeft.size());
        size_t differing = 0;
        bool heard = false;
        for (int block = 0; block < 400; ++block)
        {
            // New settings every seven blocks, the first included. As most blocks have at most 300
            // samples, the next change often falls inside the 250 ms glide of the line lengths.
            if (block % 7 == 0)
            {
                const auto settings = randomSettings();
                wide.setSettings (settings);
                plain.setSettings (settings);
            }

            // At most 3000 samples, the size of the wide buffers.
            const int n = block % 11 == 0 ? 1 + random.nextInt (3000) : 1 + random.nextInt (300);
            const int kind = random.nextInt (4); // noise, silence, a loud burst, a quiet sine
            for (int i = 0; i < n; ++i)
            {
                const float noise = random.nextFloat() - 0.5f;
                wideLeft[(size_t) i] = kind == 1   ? 0.0f
                                       : kind == 2 ? 8.0f * noise
                                       : kind == 3 ? 1.0e-3f * std::sin (0.01f * (float) i)
                                                   : noise;
                wideRight[(size_t) i] = kind == 1 ? 0.0f : random.nextFloat() - 0.5f;
            }
            // The copies are taken before the wide reverb overwrites its input.
            std::vector<float> plainLeft (wideLeft.begin(), wideLeft.begin() + n),
                plainRight (wideRight.begin(), wideRight.begin() + n);

            wide.process (StereoBlock (wideLeft.data(), wideRight.data(), n).block);
            plain.process (StereoBlock (plainLeft.data(), plainRight.data(), n).block);

            for (int i = 0; i < n; ++i)
            {
                // Guards against a comparison that passes because both stay silent.
                heard = heard || wideLeft[(size_t) i] != 0.0f;
                differing += std::memcmp (&wideLeft[(size_t) i], &plainLeft[(size_t) i], sizeof (float)) != 0;
                differing +=
                    std::memcmp (&wideRight[(size_t) i], &plainRight[(size_t) i], sizeof (float)) != 0;
            }
            ASSERT_EQ (differing, 0u) << "block " << block;
            // The modulators must agree too: a drift there could show in the samples only much
            // later.
            ASSERT_EQ (wide.getModulationPhases(), plain.getModulationPhases()) << "block " << block;
        }
        EXPECT_TRUE (heard);
    }
}

// The getters give the new values right after setSettings, with no block processed. The pre-delay
// runs from 8 ms (384 samples at 48 kHz) at size 0 to 32 ms (1536 samples) at size 1.
TEST (FdnReverb, SettingsLaws)
{
    FdnReverb reverb;
    reverb.prepare ({rate, 512, 2});

    reverb.setSettings ({0.0f, 0.4f, 1.0f, 0.5f, 150.0f});
    EXPECT_FLOAT_EQ (reverb.getDecaySeconds(), 0.5f);
    EXPECT_NEAR (reverb.getPredelaySamples(), 0.008 * rate, 1e-3);

    reverb.setSettings ({1.0f, 0.4f, 1.0f, 0.5f, 150.0f});
    EXPECT_NEAR (reverb.getDecaySeconds(), 12.0f, 1e-4f);
    EXPECT_NEAR (reverb.getPredelaySamples(), 0.032 * rate, 1e-2);

    reverb.setSettings ({7.0f, 0.4f, 1.0f, 0.5f, 150.0f}); // limited to 1
    EXPECT_NEAR (reverb.getDecaySeconds(), 12.0f, 1e-4f);
}
} // namespace
