#include "presets/PresetManager.h"

#include "files/PathInside.h"
#include "parameters/ParameterDescription.h"
#include "plugin/PluginIdentity.h"
#include "presets/NameOrder.h"
#include "presets/StateFormat.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* initName = "Init";
constexpr const char* factoryFolderName = "Factory";

// The longest file or folder name the usual file systems take, in bytes.
constexpr int longestFileName = 255;

using PathInside::canonicalPath;
using PathInside::isSameOrInside;

bool isRegularFile (const juce::File& file)
{
    struct stat info
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool isLink (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

/** The name as saved: a backslash taken as "/", empty and "." parts dropped, ".." resolved.
    Fails when the name has no last part of its own, is a path from elsewhere or climbs out of
    the root. */
Result<juce::String> tidyName (const juce::String& name)
{
    const auto slashed = name.replaceCharacter ('\\', '/');
    if (juce::File::isAbsolutePath (slashed))
        return Result<juce::String>::fail ("the name is a path outside the preset folder");

    auto parts = juce::StringArray::fromTokens (slashed, "/", {});
    const auto last = parts[parts.size() - 1];
    if (last.isEmpty() || last == "." || last == "..")
        return Result<juce::String>::fail ("the name is empty");

    juce::StringArray kept;
    for (const auto& part : parts)
    {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..")
        {
            if (kept.isEmpty())
                return Result<juce::String>::fail ("the name leads out of the preset folder");
            kept.remove (kept.size() - 1);
            continue;
        }
        kept.add (part);
    }

    return Result<juce::String>::ok (kept.joinIntoString ("/"));
}

/** Every preset below folder, named with the prefix. Folders are entered only when their real
    place lies inside the root and is not one of the folders being searched (a link back up). */
void collectPresetNames (const juce::File& folder, const juce::String& prefix, const juce::String& extension,
                         const juce::String& canonicalRoot, juce::StringArray& openFolders,
                         juce::StringArray& names)
{
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        const auto fileName = file.getFileName();

        if (entry.isDirectory())
        {
            const auto real = canonicalPath (file);
            if (! isSameOrInside (real, canonicalRoot) || openFolders.contains (real))
                continue;

            openFolders.add (real);
            collectPresetNames (file, prefix + fileName + "/", extension, canonicalRoot, openFolders, names);
            openFolders.remove (openFolders.size() - 1);
        }
        else if (fileName.endsWith (extension) && fileName.length() > extension.length() &&
                 isRegularFile (file))
        {
            names.add (prefix + fileName.dropLastCharacters (extension.length()));
        }
    }
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& params,
                              const juce::String& product, const juce::String& ext)
    : processor (p)
    , parameters (params)
    , productName (product)
    , extension (ext)
    , stateType (params.state.getType())
{
    markSoundAsPreset(); // the parameters start at their defaults: Init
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
    const auto canonicalRoot = canonicalPath (root);
    juce::StringArray names;

    if (canonicalRoot.isNotEmpty())
    {
        juce::StringArray openFolders (canonicalRoot);
        collectPresetNames (root, {}, extension, canonicalRoot, openFolders, names);
    }

    NameOrder::sort (names);
    return names;
}

juce::StringArray PresetManager::getFolderNames() const
{
    juce::StringArray folders;

    for (const auto& name : getPresetNames())
        if (const auto slash = name.lastIndexOfChar ('/'); slash >= 0)
            folders.addIfNotAlreadyThere (name.substring (0, slash));

    NameOrder::sort (folders);
    return folders;
}

Result<juce::File> PresetManager::resolvePresetFile (const juce::String& name) const
{
    if (name.isEmpty() || juce::File::isAbsolutePath (name))
        return Result<juce::File>::fail (name.isEmpty() ? "the name is empty"
                                                        : "the name is a path outside the preset folder");
    if (name.getNumBytesAsUTF8() > StateFormat::maximumPresetNameBytes)
        return Result<juce::File>::fail ("the name is too long");

    const auto root = getPresetFolder();
    const auto file = root.getChildFile (name + extension);
    if (! file.isAChildOf (root))
        return Result<juce::File>::fail ("the name leads out of the preset folder");

    // As for saving: the file's real place, with every link on the way followed, lies inside the
    // root, and it is a file.
    const auto real = canonicalPath (file);
    if (real.isEmpty())
        return Result<juce::File>::fail (isLink (file) ? "the preset is a link to nothing"
                                                       : "the preset does not exist");
    if (! isSameOrInside (real, canonicalPath (root)))
        return Result<juce::File>::fail ("the preset leads out of the preset folder through a link");
    if (! isRegularFile (juce::File (real)))
        return Result<juce::File>::fail ("the preset is not a file");

    return Result<juce::File>::ok (file);
}

bool PresetManager::loadPreset (const juce::String& name)
{
    const auto file = resolvePresetFile (name);
    return file && loadPresetFile (*file.value, name);
}

bool PresetManager::loadPresetFile (const juce::File& file, const juce::String& displayName)
{
    juce::MemoryBlock data;
    return StateFormat::readPresetFile (file, data) &&
           loadPresetText (data.getData(), data.getSize(), displayName);
}

bool PresetManager::loadPresetText (const void* data, size_t size, const juce::String& displayName)
{
    const auto xml = StateFormat::parsePresetText (data, size);
    if (xml == nullptr)
        return false;

    auto state = StateFormat::makeStateTree (*xml, stateType, processor.getParameters());
    if (! state.isValid())
        return false;

    StateFormat::removeSessionElements (state);
    if (beforeStateChange)
        beforeStateChange();
    if (stepRecorder != nullptr)
        stepRecorder->beginStep ("Load " + displayName.fromLastOccurrenceOf ("/", false, false));
    parameters.replaceState (state);
    setCurrentPresetName (displayName);
    markSoundAsPreset();
    if (stepRecorder != nullptr)
        stepRecorder->endStep();
    return true;
}

Result<> PresetManager::savePreset (const juce::String& name)
{
    const auto tidiedName = tidyName (name);
    if (! tidiedName)
        return Result<>::fail (tidiedName.getErrorMessage());
    const auto tidied = *tidiedName.value;

    for (const auto& part : juce::StringArray::fromTokens (tidied + extension, "/", {}))
        if (part.getNumBytesAsUTF8() > (size_t) longestFileName)
            return Result<>::fail ("the name is too long");

    const auto root = getPresetFolder();
    const auto canonicalRoot = canonicalPath (root);
    auto file = root.getChildFile (tidied + extension);
    if (canonicalRoot.isEmpty() || ! file.isAChildOf (root))
        return Result<>::fail ("the preset folder cannot be used");
    if (file.getFullPathName().getNumBytesAsUTF8() >= (size_t) PATH_MAX)
        return Result<>::fail ("the name is too long");

    // A folder on the way may be a link; its real place must lie inside the root, and is checked
    // before any missing folder is created in it.
    const auto existingFolder = PathInside::deepestExisting (file.getParentDirectory(), root);
    if (! isSameOrInside (canonicalPath (existingFolder), canonicalRoot) || ! existingFolder.isDirectory())
        return Result<>::fail ("the folder leads out of the preset folder");

    // A preset that is a link is replaced through the link, so the link stays.
    if (isLink (file))
    {
        const auto target = canonicalPath (file);
        if (! isSameOrInside (target, canonicalRoot))
            return Result<>::fail ("the preset is a link that leads out of the preset folder");
        if (! isRegularFile (juce::File (target)))
            return Result<>::fail ("the preset is a link to something that is not a file");
        file = juce::File (target);
    }

    if (const auto created = file.getParentDirectory().createDirectory(); created.failed())
        return Result<>::fail ("cannot create the folder: " + created.getErrorMessage());

    auto state = parameters.copyState();
    state.setProperty (StateFormat::rootUserSaved, 1, nullptr);
    if (const auto written = StateFormat::writeFileAtomically (file, StateFormat::toPresetFileText (state));
        written.failed())
        return written;

    setCurrentPresetName (tidied);
    markSoundAsPreset();
    return Result<>::ok();
}

Result<> PresetManager::deletePreset (const juce::String& name)
{
    const auto resolved = resolvePresetFile (name);
    if (! resolved)
        return Result<>::fail (resolved.getErrorMessage());
    const auto file = resolved.value;

    // A preset that is a link goes as a link; its target stays.
    if (::unlink (file->getFullPathName().toRawUTF8()) != 0)
        return Result<>::fail ("the file cannot be deleted: " +
                               juce::String::fromUTF8 (std::strerror (errno)));
    return Result<>::ok();
}

bool PresetManager::loadStepping (int direction)
{
    const auto names = getPresetNames();
    const auto count = names.size();
    if (count == 0)
        return false;

    // From the current entry one step on; from outside the list the first step lands on the first
    // (forward) or the last (backward) entry. Every entry is tried at most once.
    const auto index = names.indexOf (getCurrentPresetName());
    const auto start = index >= 0 ? index : (direction > 0 ? -1 : 0);

    for (int step = 1; step <= count; ++step)
        if (loadPreset (names[((start + direction * step) % count + count) % count]))
            return true;

    return false;
}

bool PresetManager::loadNextPreset() { return loadStepping (1); }

bool PresetManager::loadPreviousPreset() { return loadStepping (-1); }

void PresetManager::resetToInit()
{
    if (beforeStateChange)
        beforeStateChange();
    if (stepRecorder != nullptr)
        stepRecorder->beginStep (initName);

    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    setCurrentPresetName (initName);
    markSoundAsPreset();

    if (stepRecorder != nullptr)
        stepRecorder->endStep();
}

bool PresetManager::mayInstallOver (const juce::File& file) const
{
    juce::MemoryBlock data;
    if (! StateFormat::readPresetFile (file, data))
        return ! file.isDirectory();

    const auto xml = StateFormat::parsePresetText (data.getData(), data.getSize());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType.toString()))
        return true;

    // A file of this plug-in: only one an older installation wrote is replaced. A file without a
    // version, or with the mark of a user's save, is a user's preset.
    return ! xml->hasAttribute (StateFormat::rootUserSaved) &&
           xml->hasAttribute (StateFormat::rootFactoryVersion) &&
           xml->getIntAttribute (StateFormat::rootFactoryVersion) < factoryVersion;
}

juce::ValueTree PresetManager::makeDefaultState() const
{
    // The full default state; root properties a restore may have left on the live tree stay out.
    auto defaults = parameters.copyState();
    defaults.removeAllProperties (nullptr);

    for (auto* parameter : processor.getParameters())
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            if (auto child = defaults.getChildWithProperty ("id", ranged->paramID); child.isValid())
                child.setProperty ("value", StateFormat::floatToText (StateFormat::defaultValueOf (*ranged)),
                                   nullptr);
    return defaults;
}

juce::ValueTree PresetManager::makeFactoryState (const juce::ValueTree& defaults,
                                                 const FactoryPreset& entry) const
{
    auto state = defaults.createCopy();
    for (int i = 0; i < ParameterSet::numParameters; ++i)
    {
        const auto id = static_cast<ParamId> (i);
        if (auto child = state.getChildWithProperty ("id", ParameterSet::idOf (id)); child.isValid())
            child.setProperty ("value", StateFormat::floatToText (entry.values.get (id)), nullptr);
    }

    state.setProperty (StateFormat::rootFactoryVersion, factoryVersion, nullptr);
    return state;
}

namespace
{
/** The factory files this process has already checked or written, each with the size and
    modification time it had then. Every instance installs the bank as it is constructed, and a
    host scan constructs several; a file found unchanged since is not read and parsed again,
    while one deleted, replaced or edited meanwhile is checked in full. */
class CheckedFactoryFiles
{
public:
    static CheckedFactoryFiles& instance()
    {
        static CheckedFactoryFiles files;
        return files;
    }

    bool isUnchanged (const juce::File& file)
    {
        const auto stamp = stampOf (file);
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = stamps.find (file.getFullPathName());
        return stamp.has_value() && found != stamps.end() && found->second == *stamp;
    }

    void remember (const juce::File& file)
    {
        const auto stamp = stampOf (file);
        const std::lock_guard<std::mutex> lock (mutex);
        if (stamp.has_value())
            stamps[file.getFullPathName()] = *stamp;
        else
            stamps.erase (file.getFullPathName());
    }

private:
    struct Stamp
    {
        juce::int64 size = 0, modified = 0, inode = 0;
        bool operator== (const Stamp& other) const
        {
            return size == other.size && modified == other.modified && inode == other.inode;
        }
    };

    // A regular file's size, modification time (ns) and inode; none for anything else.
    static std::optional<Stamp> stampOf (const juce::File& file)
    {
        struct stat info
        {
        };
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            return std::nullopt;
        return Stamp{(juce::int64) info.st_size,
                     (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec,
                     (juce::int64) info.st_ino};
    }

    std::mutex mutex;
    std::map<juce::String, Stamp> stamps;
};
} // namespace

void PresetManager::installFactoryPresets (const std::vector<FactoryPreset>& bank)
{
    auto& checked = CheckedFactoryFiles::instance();
    std::optional<juce::ValueTree> defaults;
    const auto factoryFolder = getPresetFolder().getChildFile (factoryFolderName);
    factoryFolder.createDirectory();

    for (const auto& entry : bank)
    {
        const auto file = factoryFolder.getChildFile (entry.name + extension);
        if (checked.isUnchanged (file))
            continue;

        if (! (file.exists() && ! mayInstallOver (file)))
        {
            if (! defaults.has_value())
                defaults = makeDefaultState();

            file.getParentDirectory().createDirectory();
            // A file that could not be written is tried again by the next instance.
            if (StateFormat::writeFileAtomically (
                    file, StateFormat::toPresetFileText (makeFactoryState (*defaults, entry)))
                    .failed())
                continue;
        }
        checked.remember (file);
    }
}

juce::String PresetManager::factoryPresetName (const FactoryPreset& entry)
{
    return juce::String (factoryFolderName) + "/" + entry.name;
}

bool PresetManager::loadFactoryPreset (const FactoryPreset& entry)
{
    const auto name = factoryPresetName (entry);
    if (loadPreset (name))
        return true;

    // The text the installation would have written, read as the file would be.
    const auto text = StateFormat::toPresetFileText (makeFactoryState (makeDefaultState(), entry));
    return loadPresetText (text.toRawUTF8(), text.getNumBytesAsUTF8(), name);
}

juce::String PresetManager::getCurrentPresetName() const
{
    const juce::ScopedLock lock (nameLock);
    return currentPresetName;
}

void PresetManager::setCurrentPresetName (const juce::String& name)
{
    {
        const juce::ScopedLock lock (nameLock);
        currentPresetName = name;
    }

    if (onCurrentPresetNameChanged)
        onCurrentPresetNameChanged (name);
}

PresetManager::Sound PresetManager::currentSound() const
{
    Sound sound;
    sound.reserve ((size_t) processor.getParameters().size());
    for (const auto* parameter : processor.getParameters())
        sound.push_back (parameter->getValue());
    return sound;
}

PresetManager::SharedSound PresetManager::getPresetSound() const
{
    const juce::ScopedLock lock (nameLock);
    return presetSound;
}

void PresetManager::setPresetSound (SharedSound sound)
{
    const juce::ScopedLock lock (nameLock);
    presetSound = std::move (sound);
}

void PresetManager::markSoundAsPreset() { setPresetSound (std::make_shared<const Sound> (currentSound())); }

bool PresetManager::isSoundModified() const
{
    const auto preset = getPresetSound();
    if (preset == nullptr)
        return true;

    const auto& list = processor.getParameters();
    if ((int) preset->size() != list.size())
        return true;

    // A value read back from the parameter may differ from the one stored in its last bits.
    constexpr float sameValue = 1.0e-6f;
    for (int i = 0; i < list.size(); ++i)
        if (! ParameterSet::isPerformanceControl (static_cast<ParamId> (i)) &&
            std::abs (list[i]->getValue() - (*preset)[(size_t) i]) > sameValue)
            return true;
    return false;
}
