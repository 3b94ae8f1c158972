#include "effects/FdnReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

struct Response
{
    std::vector<float> left, right;
};

/** The reverb's wet response to an impulse, at full wet level. */
Response impulseResponse (float size, float damping, double seconds, float leftIn = 1.0f,
                          float rightIn = 1.0f)
{
    FdnReverb reverb;
    reverb.setParameters (size, damping, 1.0f, 1.0f, 150.0f);
    reverb.prepare (rate);
    reverb.setParameters (size, damping, 1.0f, 1.0f, 150.0f);

    Response r{ std::vector<float> ((size_t) (seconds * rate)), {} };
    r.right = r.left;
    r.left[0] = leftIn;
    r.right[0] = rightIn;

    for (size_t start = 0; start < r.left.size(); start += 512)
        reverb.process (r.left.data() + start, r.right.data() + start,
                        (int) std::min<size_t> (512, r.left.size() - start));
    return r;
}

/** Decay time to -60 dB below 1 kHz (where the line damping takes almost nothing) from the energy
    decay curve (backward integration), fitted between -5 dB and -35 dB. */
double measuredT60 (const Response& r)
{
    const double a = std::exp (-juce::MathConstants<double>::twoPi * 1000.0 / rate);
    std::vector<double> energy (r.left.size());
    for (const auto* channel : { &r.left, &r.right })
    {
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = 0; i < channel->size(); ++i)
        {
            s1 = (1.0 - a) * (*channel)[i] + a * s1;
            s2 = (1.0 - a) * s1 + a * s2;
            energy[i] += s2 * s2;
        }
    }

    std::vector<double> curve (r.left.size() + 1, 0.0);
    for (size_t i = r.left.size(); i-- > 0;)
        curve[i] = curve[i + 1] + energy[i];

    const auto timeAt = [&] (double db)
    {
        const double level = curve[0] * std::pow (10.0, db / 10.0);
        size_t i = 0;
        while (curve[i] > level)
            ++i;
        return (double) i / rate;
    };

    return (timeAt (-35.0) - timeAt (-5.0)) * 60.0 / 30.0;
}

TEST (FdnReverb, ImpulseAtSizeZeroArrivesAfterAbout23Ms)
{
    const auto r = impulseResponse (0.0f, 0.0f, 0.1);
    size_t first = 0;
    while (first < r.left.size() && std::abs (r.left[first]) < 1e-7f && std::abs (r.right[first]) < 1e-7f)
        ++first;

    // 8 ms of pre-delay plus the shortest line, 14.85 ms.
    EXPECT_NEAR ((double) first / rate * 1000.0, 22.85, 0.2);
}

TEST (FdnReverb, DecayTimeFollowsSize)
{
    struct DecayCase
    {
        float size;
        double t60;
    };

    for (const auto& c :
         { DecayCase{ 0.0f, 0.5 }, DecayCase{ 0.55f, 0.5 * std::pow (24.0, 0.55) }, DecayCase{ 1.0f, 12.0 } })
    {
        SCOPED_TRACE (c.size);
        const auto r = impulseResponse (c.size, 0.0f, c.t60 + 0.2);
        EXPECT_NEAR (measuredT60 (r), c.t60, 0.1 * c.t60);
    }
}

double spectralCentroidHz (const std::vector<float>& x, size_t from)
{
    constexpr int order = 14;
    constexpr int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * size, 0.0f);
    for (int i = 0; i < size; ++i)
        data[(size_t) i] = x[from + (size_t) i] *
                           (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / size));
    fft.performFrequencyOnlyForwardTransform (data.data());

    double weighted = 0.0, total = 0.0;
    for (int bin = 1; bin < size / 2; ++bin)
    {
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
    const auto from = (size_t) (0.1 * rate);

    const double brightCentroid = spectralCentroidHz (bright.left, from);
    const double darkCentroid = spectralCentroidHz (dark.left, from);
    EXPECT_LT (darkCentroid, 0.5 * brightCentroid);
    EXPECT_LT (darkCentroid, 2500.0);
}

// Lines 4-7 take the right input, but the mixing matrix carries the left signal into them too.
TEST (FdnReverb, LeftOnlyImpulseReachesBothChannels)
{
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
    reverb.prepare (rate);
    reverb.setParameters (1.0f, 0.0f, 1.0f, 1.0f, 150.0f);
    std::vector<float> left (48000), right (left.size());
    juce::Random random (7);
    for (size_t i = 0; i < 4800; ++i)
        left[i] = right[i] = random.nextFloat() - 0.5f;
    reverb.process (left.data(), right.data(), (int) left.size());
    ASSERT_FALSE (reverb.isIdle());

    reverb.setParameters (1.0f, 0.0f, 1.0f, 0.0f, 150.0f);
    std::vector<float> cut (4800), cutRight (cut.size());
    reverb.process (cut.data(), cutRight.data(), (int) cut.size());
    for (size_t i = 2400; i < cut.size(); ++i)
        ASSERT_EQ (cut[i], 0.0f) << i;
    EXPECT_GT (std::abs (cut[100]), 0.0f);
    EXPECT_TRUE (reverb.isIdle());

    std::vector<float> idle (512), idleRight (idle.size(), 0.25f);
    reverb.process (idle.data(), idleRight.data(), (int) idle.size());
    EXPECT_EQ (idleRight, std::vector<float> (idle.size(), 0.0f));

    reverb.setParameters (1.0f, 0.0f, 1.0f, 1.0f, 150.0f);
    std::vector<float> again (48000), againRight (again.size());
    reverb.process (again.data(), againRight.data(), (int) again.size());
    EXPECT_EQ (again, std::vector<float> (again.size(), 0.0f));
    EXPECT_EQ (againRight, std::vector<float> (again.size(), 0.0f));
}

TEST (FdnReverb, SettingsLaws)
{
    FdnReverb reverb;
    reverb.prepare (rate);

    reverb.setParameters (0.0f, 0.4f, 1.0f, 0.5f, 150.0f);
    EXPECT_FLOAT_EQ (reverb.getDecaySeconds(), 0.5f);
    EXPECT_NEAR (reverb.getPredelaySamples(), 0.008 * rate, 1e-3);

    reverb.setParameters (1.0f, 0.4f, 1.0f, 0.5f, 150.0f);
    EXPECT_NEAR (reverb.getDecaySeconds(), 12.0f, 1e-4f);
    EXPECT_NEAR (reverb.getPredelaySamples(), 0.032 * rate, 1e-2);

    reverb.setParameters (7.0f, 0.4f, 1.0f, 0.5f, 150.0f); // limited to 1
    EXPECT_NEAR (reverb.getDecaySeconds(), 12.0f, 1e-4f);
}
} // namespace
