/*
 * Converts a tuning to a state element and back. toValueTree stores the two texts in base64;
 * fromValueTree gets each back through textOf and lets Tuning::fromTexts rebuild the tuning from
 * the pair. File names are not written here: fileNameOf only reads them back, with a length limit.
 */
#include "presets/TuningState.h"

#include <optional>
#include <string>

namespace TuningState
{
namespace
{
/** The text one half of the element holds: decoded from base64, or the plain text of an older
    state; nothing when the base64 is malformed or longer than any file the readers accept. */
std::optional<std::string> textOf (const juce::ValueTree& tree, const juce::Identifier& base64,
                                   const juce::Identifier& plain)
{
    // With neither property present this gives the empty text, which is how a half that was left
    // out reads as standard.
    if (! tree.hasProperty (base64))
        return tree.getProperty (plain).toString().toStdString();

    const auto encoded = tree.getProperty (base64).toString();
    // Checked before decoding, so an oversized text is never decoded. Padding counts: 4 bytes of
    // text take (4 + 2) / 3 * 4 = 8 characters.
    if ((size_t) encoded.length() > base64Bytes (ScalaFiles::maximumFileBytes))
        return std::nullopt;

    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, encoded))
        return std::nullopt;
    return std::string (static_cast<const char*> (decoded.getData()), decoded.getDataSize());
}
} // namespace

juce::String fileNameOf (const juce::ValueTree& tree, const juce::Identifier& property)
{
    const auto name = tree.getProperty (property).toString();
    // Bytes are counted, not characters: 128 letters of two bytes each make 256, and the name is
    // dropped.
    return (size_t) name.getNumBytesAsUTF8() <= maximumFileNameBytes ? name : juce::String();
}

juce::ValueTree toValueTree (const Tuning& tuning)
{
    juce::ValueTree tree (treeType);
    const auto put = [&tree] (const juce::Identifier& property, const std::string& text)
    {
        if (! text.empty())
            tree.setProperty (property, juce::Base64::toBase64 (text.data(), text.size()), nullptr);
    };
    put (scaleBase64Property, tuning.getScaleText());
    put (mappingBase64Property, tuning.getMappingText());
    return tree;
}

ScalaFiles::Result<Tuning> fromValueTree (const juce::ValueTree& tree)
{
    ScalaFiles::Result<Tuning> result;
    if (! tree.hasType (treeType))
    {
        result.error = {0, "Tuning: the saved element is not a tuning"};
        return result;
    }

    auto scale = textOf (tree, scaleBase64Property, scaleProperty);
    auto mapping = textOf (tree, mappingBase64Property, mappingProperty);
    if (! scale || ! mapping)
    {
        // When both halves are bad the message names the scale.
        result.error = {0, std::string ("Tuning: the saved ") + (scale ? "mapping" : "scale") +
                               " is not valid base64"};
        return result;
    }
    return Tuning::fromTexts (std::move (*scale), std::move (*mapping));
}
} // namespace TuningState
