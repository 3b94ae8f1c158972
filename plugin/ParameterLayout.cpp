#include "plugin/ParameterLayout.h"

#include "parameters/ValueText.h"

#include <optional>

namespace
{
/** The value of a typed text in the parameter's own unit; nothing when it is not a value. */
std::optional<float> valueOfText (const ParameterDescription& d, const juce::String& text)
{
    using Kind = ParameterDescription::Kind;
    switch (d.kind)
    {
    case Kind::choice:
        if (const auto index = ValueText::parseChoice (d.choices, text))
            return (float) *index;
        return std::nullopt;
    case Kind::toggle:
        if (const auto on = ValueText::parseSwitch (text))
            return *on ? 1.0f : 0.0f;
        return std::nullopt;
    case Kind::number:
        break;
    }
    return ValueText::parse (d.valueText, text);
}

/** A parameter whose typed texts read through the value texts' parser. The host's text entry and
    the editor's value boxes both set the parameter to the value this gives, so a text that is not
    a value gives the current one and leaves the parameter where it was. */
template <typename Base> class TypedParameter final : public Base
{
public:
    template <typename... Args>
    explicit TypedParameter (const ParameterDescription& d, Args&&... args)
        : Base (std::forward<Args> (args)...)
        , description (d)
    {
    }

private:
    float getValueForText (const juce::String& text) const override
    {
        if (const auto parsed = valueOfText (description, text))
            return this->convertTo0to1 (*parsed);
        return static_cast<const juce::AudioProcessorParameter&> (*this).getValue();
    }

    const ParameterDescription& description; // one of ParameterSet::all(), which lives for the process
};

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterDescription& d)
{
    using Kind = ParameterDescription::Kind;
    const juce::ParameterID id{d.id, ParameterSet::versionHint};

    switch (d.kind)
    {
    case Kind::choice:
        return std::make_unique<TypedParameter<juce::AudioParameterChoice>> (d, id, d.name, d.choices,
                                                                             (int) d.defaultValue);
    case Kind::toggle:
        return std::make_unique<TypedParameter<juce::AudioParameterBool>> (d, id, d.name,
                                                                           d.defaultValue >= 0.5f);
    case Kind::number:
        break;
    }

    auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
        [text = d.valueText] (float value, int) { return text (value); });
    return std::make_unique<TypedParameter<juce::AudioParameterFloat>> (d, id, d.name, d.range,
                                                                        d.defaultValue, attributes);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& description : ParameterSet::all())
        layout.add (makeParameter (description));

    return layout;
}
