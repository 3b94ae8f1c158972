#include "editor/EditorZoom.h"

#include "files/AtomicFile.h"
#include "presets/StateFormat.h"

#include <cmath>

namespace
{
constexpr int canvasWidth = 1260, canvasHeight = 962;
constexpr juce::int64 largestSettingsFile = 64 * 1024;
const char* const settingsTag = "OrvaneFMSettings";
const char* const zoomAttribute = "zoom";
} // namespace

namespace EditorZoom
{
juce::String text (float zoom) { return juce::String (juce::roundToInt (zoom * 100.0f)) + "%"; }

bool isStep (float zoom) noexcept
{
    for (const auto step : steps)
        if (std::abs (zoom - step) < 0.002f)
            return true;
    return false;
}

float fittingDefault (juce::Rectangle<int> userArea, float hostScale) noexcept
{
    const float scale = hostScale > 0.0f ? hostScale : 1.0f;
    const auto fits = [&] (float zoom)
    {
        return (float) canvasWidth * zoom * scale <= (float) userArea.getWidth() + 0.5f &&
               (float) canvasHeight * zoom * scale <= (float) userArea.getHeight() + 0.5f;
    };

    if (userArea.isEmpty() || fits (1.0f))
        return 1.0f;

    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (*it < 1.0f && fits (*it))
            return *it;

    return smallest;
}
} // namespace EditorZoom

EditorSettings::EditorSettings (juce::File settingsFile)
    : file (std::move (settingsFile))
{
}

juce::File EditorSettings::fileBeside (const juce::File& presetFolder)
{
    return presetFolder.getSiblingFile ("Settings.xml");
}

std::unique_ptr<juce::XmlElement> EditorSettings::read() const
{
    // Read as preset files are: a regular file only, its size checked first, never waiting on a
    // pipe or device, and only text that is safe to parse (bounded nesting among other things).
    juce::MemoryBlock data;
    if (! StateFormat::readPresetFile (file, data, largestSettingsFile))
        return {};

    auto xml = StateFormat::parsePresetText (data.getData(), data.getSize());
    if (xml == nullptr || ! xml->hasTagName (settingsTag))
        return {};
    return xml;
}

std::optional<float> EditorSettings::loadZoom() const
{
    const auto xml = read();
    if (xml == nullptr || ! xml->hasAttribute (zoomAttribute))
        return std::nullopt;

    // Strictly a number: "1.5", not "1.5x" or an empty text.
    const auto text = xml->getStringAttribute (zoomAttribute).trim();
    if (text.isEmpty() || ! text.containsOnly ("0123456789.") ||
        text.indexOfChar ('.') != text.lastIndexOfChar ('.'))
        return std::nullopt;

    const float zoom = text.getFloatValue();
    for (const auto step : EditorZoom::steps)
        if (std::abs (zoom - step) < 0.002f)
            return step;
    return std::nullopt;
}

Result<> EditorSettings::saveZoom (float zoom) const
{
    // Only the settings themselves, the root's attributes, are written back; elements inside it
    // are no setting of any version and are dropped. Should the attributes grow past what is
    // read back, the zoom alone is written.
    juce::XmlElement xml (settingsTag);
    if (const auto old = read())
        for (int i = 0; i < old->getNumAttributes(); ++i)
            xml.setAttribute (old->getAttributeName (i), old->getAttributeValue (i));
    xml.setAttribute (zoomAttribute, juce::String (zoom, 2));

    auto text = xml.toString();
    if ((juce::int64) text.getNumBytesAsUTF8() > largestSettingsFile)
    {
        juce::XmlElement zoomOnly (settingsTag);
        zoomOnly.setAttribute (zoomAttribute, juce::String (zoom, 2));
        text = zoomOnly.toString();
    }

    if (! file.getParentDirectory().isDirectory())
        if (const auto created = file.getParentDirectory().createDirectory(); created.failed())
            return Result<>::fail (created.getErrorMessage());

    return AtomicFile::write (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
