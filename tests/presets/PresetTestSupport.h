#pragma once

#include "plugin/OrvaneFMProcessor.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace PresetTestSupport
{
/** A fresh, empty home folder of the test's own for as long as it lives (HOME and XDG_CONFIG_HOME
    point into it), removed without following links and the previous values back when it goes. */
using ScopedTestHome = TestSupport::ScopedHome;

/** A 1 MiB tmpfs mounted on an empty folder while it lives, for tests of a full or read-only
    disk. Mounting needs root; skipReason says why it could not be mounted. */
class ScopedTinyFilesystem
{
public:
    explicit ScopedTinyFilesystem (const juce::File& mountPoint, bool readOnly = false)
        : folder (mountPoint)
    {
        if (::geteuid() != 0)
        {
            skipReason = "mounting a small tmpfs needs root";
            return;
        }

        folder.createDirectory();
        if (::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", readOnly ? MS_RDONLY : 0,
                     "size=1m,mode=0755") != 0)
            skipReason = std::string ("cannot mount a tmpfs here: ") + std::strerror (errno);
        else
            mounted = true;
    }

    ~ScopedTinyFilesystem()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    bool isMounted() const { return mounted; }
    const std::string& getSkipReason() const { return skipReason; }

    /** Mounts it again read-only or writable, keeping what it holds. */
    bool remount (bool readOnly)
    {
        return mounted && ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs",
                                   MS_REMOUNT | (readOnly ? MS_RDONLY : 0), "size=1m") == 0;
    }

private:
    juce::File folder;
    bool mounted = false;
    std::string skipReason;

    JUCE_DECLARE_NON_COPYABLE (ScopedTinyFilesystem)
};

/** Where the preset manager keeps its files, inside the test's temporary home. */
inline juce::File presetRoot()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Quillmere")
        .getChildFile ("Orvane FM")
        .getChildFile ("Presets");
}

/** Every parameter's value in its own units (a switch as 0 or 1), in host order. */
inline std::vector<float> parameterValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (
            dynamic_cast<juce::RangedAudioParameter&> (*parameter).convertFrom0to1 (parameter->getValue()));
    return values;
}

/** A parameter's default in its own units. */
inline float defaultOf (juce::AudioProcessorParameter& parameter)
{
    return dynamic_cast<juce::RangedAudioParameter&> (parameter).convertFrom0to1 (
        parameter.getDefaultValue());
}

/** One value per parameter in its own units, by ID. */
inline float valueOf (OrvaneFMProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

/** Sets every parameter to a value away from its default, the same for the same seed. */
inline void scrambleParameters (juce::AudioProcessor& processor, int seed)
{
    juce::Random random (seed);
    for (auto* parameter : processor.getParameters())
    {
        auto value = random.nextFloat();
        if (std::abs (value - parameter->getDefaultValue()) < 0.1f)
            value = parameter->getDefaultValue() < 0.5f ? 0.9f : 0.1f;
        parameter->setValueNotifyingHost (value);
    }
}

/** A blob in the host-state layout around the given text; the length field can be overridden. */
inline juce::MemoryBlock blobAround (const juce::String& text, std::optional<juce::int32> lengthField = {})
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt (lengthField.value_or ((juce::int32) text.getNumBytesAsUTF8()));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return blob;
}

/** The contents of every file under a folder, by path, skipping one folder inside it. */
inline std::map<juce::String, juce::String> snapshotFiles (const juce::File& folder,
                                                           const juce::File& skip = {})
{
    std::map<juce::String, juce::String> files;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*",
                                                   juce::File::FollowSymlinks::no))
    {
        if (skip != juce::File() && (file == skip || file.isAChildOf (skip)))
            continue;
        files[file.getFullPathName()] = file.isDirectory() ? "<folder>" : file.loadFileAsString();
    }
    return files;
}

/** A processor built in a home folder of the test's own, so every test starts from a fresh
    installation and leaves nothing behind. */
class FreshProcessor : public ::testing::Test
{
protected:
    void SetUp() override { processor = std::make_unique<OrvaneFMProcessor>(); }

    void TearDown() override { processor.reset(); }

    PresetManager& manager() { return processor->getPresetManager(); }

    void set (const juce::String& id, float value)
    {
        TestHelpers::setParameter (processor->parameters, id, value);
    }

    float value (const juce::String& id) { return valueOf (*processor, id); }

    ScopedTestHome home;
    std::unique_ptr<OrvaneFMProcessor> processor;
};
} // namespace PresetTestSupport
