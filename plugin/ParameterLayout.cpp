#include "plugin/ParameterLayout.h"

#include "plugin/ValueText.h"

#include <cmath>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using TextFunction = juce::String (*) (float);

constexpr int parameterVersion = 1;

juce::NormalisableRange<float> linearRange (float start, float end, float step)
{
    return { start, end, step };
}

juce::NormalisableRange<float> centredRange (float start, float end, float centre)
{
    juce::NormalisableRange<float> range (start, end);
    range.setSkewForCentre (centre);
    return range;
}

juce::NormalisableRange<float> skewedRange (float start, float end, double skew)
{
    return { start, end, 0.0f, (float) skew };
}

// start × (end / start)^p, evaluated in double so that p = 0 and p = 1 land exactly on the ends.
juce::NormalisableRange<float> logRange (float start, float end)
{
    return { start, end,
             [] (float s, float e, float p)
             {
                 if (p <= 0.0f)
                     return s;
                 if (p >= 1.0f)
                     return e;
                 return (float) ((double) s * std::pow ((double) e / (double) s, (double) p));
             },
             [] (float s, float e, float x)
             {
                 if (! (x > s))
                     return 0.0f;
                 if (x >= e)
                     return 1.0f;
                 return (float) (std::log ((double) x / (double) s) / std::log ((double) e / (double) s));
             },
             [] (float s, float e, float x) { return juce::jlimit (s, e, x); } };
}

void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
               juce::NormalisableRange<float> range, float defaultValue, TextFunction text)
{
    auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
        [text] (float value, int) { return text (value); });
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersion }, name,
                                                             range, defaultValue, attributes));
}

void addChoice (Layout& layout, const juce::String& id, const juce::String& name,
                const juce::StringArray& choices, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, parameterVersion }, name,
                                                              choices, defaultIndex));
}

void addSwitch (Layout& layout, const juce::String& id, const juce::String& name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, parameterVersion }, name,
                                                            defaultValue));
}

struct OperatorDefaults
{
    float ratio, level, decay, sustain;
};

constexpr OperatorDefaults operatorDefaults[ParameterInfo::numOperators] = {
    { 1.0f, 99.0f, 2.0f, 0.6f },
    { 1.0f, 72.0f, 1.2f, 0.3f },
    { 1.0f, 0.0f, 2.0f, 0.6f },
    { 1.0f, 0.0f, 1.2f, 0.3f },
};

void addOperator (Layout& layout, int n)
{
    const auto& d = operatorDefaults[n - 1];
    const auto id = [n] (const char* suffix) { return ParameterInfo::operatorId (n, suffix); };
    const auto name = [n] (const char* part) { return "Op " + juce::String (n) + " " + part; };

    addChoice (layout, id ("Wave"), name ("Wave"), ParameterInfo::operatorWaveChoices(), 0);
    addFloat (layout, id ("Ratio"), name ("Ratio"), linearRange (0.0f, 16.0f, 1.0f), d.ratio, ValueText::ratio);
    addFloat (layout, id ("Fine"), name ("Fine"), linearRange (0.0f, 0.99f, 0.01f), 0.0f, ValueText::plusPercent);
    addFloat (layout, id ("Detune"), name ("Detune"), linearRange (-7.0f, 7.0f, 1.0f), 0.0f,
              ValueText::signedInteger);
    addFloat (layout, id ("Level"), name ("Level"), linearRange (0.0f, 99.0f, 1.0f), d.level, ValueText::integer);
    addFloat (layout, id ("Velocity"), name ("Velocity"), linearRange (0.0f, 1.0f, 0.0f), 0.4f, ValueText::percent);
    addFloat (layout, id ("Attack"), name ("Attack"), logRange (0.001f, 10.0f), 0.001f, ValueText::seconds);
    addFloat (layout, id ("Decay"), name ("Decay"), logRange (0.01f, 20.0f), d.decay, ValueText::seconds);
    addFloat (layout, id ("Sustain"), name ("Sustain"), linearRange (0.0f, 1.0f, 0.0f), d.sustain,
              ValueText::percent);
    addFloat (layout, id ("Release"), name ("Release"), logRange (0.005f, 10.0f), 0.3f, ValueText::seconds);
    addFloat (layout, id ("RateScale"), name ("Rate Scaling"), linearRange (0.0f, 1.0f, 0.0f), 0.2f,
              ValueText::percent);
    addFloat (layout, id ("LevelScale"), name ("Level Scaling"), linearRange (0.0f, 1.0f, 0.0f), 0.0f,
              ValueText::percent);
    addSwitch (layout, id ("Am"), name ("AM"), false);
}
} // namespace

namespace ParameterInfo
{
juce::String operatorId (int operatorNumber, const char* suffix)
{
    return "op" + juce::String (operatorNumber) + suffix;
}

const juce::StringArray& operatorWaveChoices()
{
    static const juce::StringArray choices { "Sine", "Half Sine", "Abs Sine", "Quarter Sine",
                                             "Saw",  "Square",    "Triangle" };
    return choices;
}

const juce::StringArray& lfoWaveChoices()
{
    static const juce::StringArray choices { "Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Random" };
    return choices;
}

const juce::StringArray& lfoDivisionChoices()
{
    static const juce::StringArray choices { "2 bars", "1 bar", "1/2",  "1/4",  "1/8", "1/16",
                                             "1/4T",   "1/8T",  "1/16T", "1/4D", "1/8D" };
    return choices;
}

const juce::StringArray& arpModeChoices()
{
    static const juce::StringArray choices { "Up", "Down", "Up/Down", "Random", "As Played" };
    return choices;
}

const juce::StringArray& arpRateChoices()
{
    static const juce::StringArray choices { "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32" };
    return choices;
}

const juce::StringArray& chorusChoices()
{
    static const juce::StringArray choices { "Off", "I", "II", "I+II" };
    return choices;
}

const juce::StringArray& delayDivisionChoices()
{
    static const juce::StringArray choices { "1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8",
                                             "1/8D", "1/4T",  "1/4",  "1/4D",  "1/2",  "1 bar" };
    return choices;
}
} // namespace ParameterInfo

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace ValueText;
    Layout layout;

    // Voice core
    addChoice (layout, "algorithm", "Algorithm", { "1", "2", "3", "4", "5", "6", "7", "8" }, 4);
    addFloat (layout, "feedback", "Feedback", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);
    addFloat (layout, "transpose", "Transpose", linearRange (-24.0f, 24.0f, 1.0f), 0.0f, signedSemitones);
    addFloat (layout, "tune", "Fine Tune", linearRange (-50.0f, 50.0f, 0.1f), 0.0f, cents);

    for (int n = 1; n <= ParameterInfo::numOperators; ++n)
        addOperator (layout, n);

    // Brightness and tone
    addFloat (layout, "brightness", "Brightness", linearRange (-1.0f, 1.0f, 0.01f), 0.0f, tilt);
    addFloat (layout, "velBright", "Velocity > Brightness", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);
    addFloat (layout, "wheelBright", "Mod Wheel > Brightness", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);
    addFloat (layout, "tone", "Tone", logRange (500.0f, 20000.0f), 20000.0f, frequency);

    // LFO
    addChoice (layout, "lfoWave", "LFO Wave", ParameterInfo::lfoWaveChoices(), 1);
    addFloat (layout, "lfoRate", "LFO Rate", logRange (0.05f, 30.0f), 5.5f, rate);
    addSwitch (layout, "lfoSync", "LFO Sync", false);
    addChoice (layout, "lfoDivision", "LFO Sync Rate", ParameterInfo::lfoDivisionChoices(), 3);
    addFloat (layout, "lfoDelay", "LFO Delay", skewedRange (0.0f, 5.0f, std::log (0.5) / std::log (0.2)), 0.0f,
              seconds);
    addFloat (layout, "lfoPitch", "LFO > Pitch", skewedRange (0.0f, 2.0f, std::log (0.5) / std::log (0.15)), 0.0f,
              centsOfSemitones);
    addFloat (layout, "lfoAmp", "LFO > AM Operators", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);

    // Voice mode and performance ranges
    addChoice (layout, "voiceMode", "Voice Mode", { "Poly", "Mono" }, 0);
    addSwitch (layout, "legato", "Legato", false);
    addFloat (layout, "glide", "Glide", centredRange (0.0f, 2000.0f, 200.0f), 0.0f, glide);
    addFloat (layout, "spread", "Stereo Spread", linearRange (0.0f, 1.0f, 0.0f), 0.3f, percent);
    addFloat (layout, "bendRange", "Bend Range", linearRange (0.0f, 12.0f, 1.0f), 2.0f, semitones);
    addFloat (layout, "wheelVibrato", "Mod Wheel > Vibrato", linearRange (0.0f, 1.0f, 0.0f), 0.5f, percent);

    // Arpeggiator
    addSwitch (layout, "arpOn", "Arp On", false);
    addChoice (layout, "arpMode", "Arp Mode", ParameterInfo::arpModeChoices(), 0);
    addChoice (layout, "arpOctaves", "Arp Octaves", { "1", "2", "3", "4" }, 0);
    addChoice (layout, "arpRate", "Arp Rate", ParameterInfo::arpRateChoices(), 3);
    addFloat (layout, "arpGate", "Arp Gate", linearRange (0.05f, 1.0f, 0.0f), 0.5f, percent);
    addSwitch (layout, "arpHold", "Arp Hold", false);

    // Master effects and output
    addChoice (layout, "chorus", "Chorus", ParameterInfo::chorusChoices(), 0);
    addSwitch (layout, "delaySync", "Delay Sync", true);
    addChoice (layout, "delayDivision", "Delay Sync Time", ParameterInfo::delayDivisionChoices(), 6);
    addFloat (layout, "delayTime", "Delay Time", centredRange (1.0f, 2000.0f, 350.0f), 375.0f, milliseconds);
    addFloat (layout, "delayFeedback", "Delay Feedback", linearRange (0.0f, 0.95f, 0.0f), 0.35f, percent);
    addFloat (layout, "delayTone", "Delay Tone", logRange (800.0f, 16000.0f), 4500.0f, frequency);
    addSwitch (layout, "delayPingPong", "Delay Ping-Pong", true);
    addFloat (layout, "delayMix", "Delay Mix", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);
    addFloat (layout, "reverbSize", "Reverb Size", linearRange (0.0f, 1.0f, 0.0f), 0.55f, percent);
    addFloat (layout, "reverbDamping", "Reverb Damping", linearRange (0.0f, 1.0f, 0.0f), 0.4f, percent);
    addFloat (layout, "reverbMix", "Reverb Mix", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);
    addFloat (layout, "output", "Output", linearRange (-24.0f, 6.0f, 0.1f), 0.0f, decibels);

    // Voice filter
    addFloat (layout, "filterCutoff", "Filter Cutoff", logRange (20.0f, 20000.0f), 20000.0f, frequency);
    addFloat (layout, "filterReso", "Filter Resonance", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);
    addChoice (layout, "filterSlope", "Filter Slope", { "12 dB", "24 dB" }, 1);
    addFloat (layout, "filterEnv", "Filter Env Amount", linearRange (-1.0f, 1.0f, 0.0f), 0.0f, signedPercent);
    addFloat (layout, "filterKey", "Filter Key Follow", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);
    addFloat (layout, "filterLfo", "LFO > Filter", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);
    addFloat (layout, "filterWheel", "Mod Wheel > Filter", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);
    addFloat (layout, "filterAttack", "Filter Attack", logRange (0.001f, 10.0f), 0.001f, seconds);
    addFloat (layout, "filterDecay", "Filter Decay", logRange (0.005f, 10.0f), 0.4f, seconds);
    addFloat (layout, "filterSustain", "Filter Sustain", linearRange (0.0f, 1.0f, 0.0f), 0.3f, percent);
    addFloat (layout, "filterRelease", "Filter Release", logRange (0.005f, 10.0f), 0.3f, seconds);

    // On-screen performance controls
    addFloat (layout, "modWheel", "Mod Wheel", linearRange (0.0f, 1.0f, 0.0f), 0.0f, percent);
    addFloat (layout, "pitchBend", "Pitch Bend", linearRange (-1.0f, 1.0f, 0.0f), 0.0f, signedPercent);

    return layout;
}
