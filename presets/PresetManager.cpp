#include "presets/PresetManager.h"

#include "plugin/PluginIdentity.h"
#include "presets/StateFormat.h"

namespace
{
constexpr const char* initName = "Init";
constexpr const char* factoryFolderName = "Factory";
} // namespace

PresetManager::PresetManager (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& params,
                              const juce::String& product, const juce::String& ext)
    : processor (p)
    , parameters (params)
    , productName (product)
    , extension (ext)
    , stateType (params.state.getType())
{
}

juce::File PresetManager::getPresetFolder() const
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile (PluginIdentity::vendor)
                            .getChildFile (productName)
                            .getChildFile ("Presets");

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::StringArray PresetManager::getPresetNames() const
{
    const auto root = getPresetFolder();
    juce::StringArray names;

    for (const auto& file : root.findChildFiles (juce::File::findFiles, true, "*" + extension,
                                                 juce::File::FollowSymlinks::noCycles))
    {
        const auto folder = file.getParentDirectory().getRelativePathFrom (root).replaceCharacter ('\\', '/');
        const auto base = file.getFileNameWithoutExtension();
        names.add (folder.isEmpty() || folder == "." ? base : folder + "/" + base);
    }

    names.sort (true);
    return names;
}

juce::StringArray PresetManager::getFolderNames() const
{
    juce::StringArray folders;

    for (const auto& name : getPresetNames())
        if (const auto slash = name.lastIndexOfChar ('/'); slash >= 0)
            folders.addIfNotAlreadyThere (name.substring (0, slash));

    folders.sort (true);
    return folders;
}

std::optional<juce::File> PresetManager::resolvePresetFile (const juce::String& name) const
{
    if (name.isEmpty() || juce::File::isAbsolutePath (name))
        return {};

    const auto root = getPresetFolder();
    const auto file = root.getChildFile (name + extension);

    if (! file.isAChildOf (root))
        return {};

    return file;
}

bool PresetManager::loadPreset (const juce::String& name)
{
    const auto file = resolvePresetFile (name);
    return file.has_value() && loadPresetFile (*file, name);
}

bool PresetManager::loadPresetFile (const juce::File& file, const juce::String& displayName)
{
    juce::MemoryBlock data;
    if (! StateFormat::readPresetFile (file, data))
        return false;

    const auto xml = StateFormat::parsePresetText (data.getData(), data.getSize());
    if (xml == nullptr)
        return false;

    const auto state = StateFormat::makeStateTree (*xml, stateType, processor.getParameters());
    if (! state.isValid())
        return false;

    parameters.replaceState (state);
    setCurrentPresetName (displayName);
    return true;
}

void PresetManager::savePreset (const juce::String& name)
{
    const auto file = resolvePresetFile (name);
    if (! file.has_value())
        return;

    file->getParentDirectory().createDirectory();
    StateFormat::writeFileAtomically (*file, StateFormat::toPresetFileText (parameters.copyState()));
    setCurrentPresetName (name);
}

bool PresetManager::deletePreset (const juce::String& name)
{
    const auto file = resolvePresetFile (name);
    return file.has_value() && file->existsAsFile() && file->deleteFile();
}

void PresetManager::loadNextPreset()
{
    const auto names = getPresetNames();
    if (names.isEmpty())
        return;

    const auto index = names.indexOf (getCurrentPresetName());
    loadPreset (names[index < 0 ? 0 : (index + 1) % names.size()]);
}

void PresetManager::loadPreviousPreset()
{
    const auto names = getPresetNames();
    if (names.isEmpty())
        return;

    const auto index = names.indexOf (getCurrentPresetName());
    loadPreset (names[index < 0 ? names.size() - 1 : (index + names.size() - 1) % names.size()]);
}

void PresetManager::resetToInit()
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    setCurrentPresetName (initName);
}

bool PresetManager::isCurrentFactoryFile (const juce::File& file) const
{
    juce::MemoryBlock data;
    if (! StateFormat::readPresetFile (file, data))
        return false;

    const auto xml = StateFormat::parsePresetText (data.getData(), data.getSize());
    return xml != nullptr && xml->hasAttribute ("factoryVersion")
           && xml->getIntAttribute ("factoryVersion") >= factoryVersion;
}

void PresetManager::installFactoryPresets (const std::vector<FactoryPreset>& bank)
{
    // The full default state; root properties a restore may have left on the live tree stay out.
    auto defaults = parameters.copyState();
    defaults.removeAllProperties (nullptr);

    for (auto* parameter : processor.getParameters())
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            if (auto child = defaults.getChildWithProperty ("id", ranged->paramID); child.isValid())
                child.setProperty ("value", StateFormat::floatToText (StateFormat::defaultValueOf (*ranged)),
                                   nullptr);

    const auto factoryFolder = getPresetFolder().getChildFile (factoryFolderName);
    factoryFolder.createDirectory();

    for (const auto& entry : bank)
    {
        const auto file = factoryFolder.getChildFile (entry.name + extension);
        if (isCurrentFactoryFile (file))
            continue;

        auto state = defaults.createCopy();
        for (const auto& [id, value] : entry.values)
            if (auto child = state.getChildWithProperty ("id", id); child.isValid())
                child.setProperty ("value", StateFormat::floatToText (value), nullptr);

        state.setProperty ("factoryVersion", factoryVersion, nullptr);

        file.getParentDirectory().createDirectory();
        StateFormat::writeFileAtomically (file, StateFormat::toPresetFileText (state));
    }
}

juce::String PresetManager::getCurrentPresetName() const
{
    const juce::ScopedLock lock (nameLock);
    return currentPresetName;
}

void PresetManager::setCurrentPresetName (const juce::String& name)
{
    const juce::ScopedLock lock (nameLock);
    currentPresetName = name;
}
