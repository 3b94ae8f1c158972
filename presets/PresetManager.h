#pragma once

#include "files/Result.h"
#include "presets/FactoryBank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** Preset files in a folder tree under the user application-data folder, and the name of the
    current preset. A preset's name is its path below the preset root, "/"-separated, without
    the extension ("Factory/Keys/Tine Piano"). Names are only ever resolved inside the root.
    Message thread (and the constructing thread for the installation), never the audio thread;
    the current name may also be used from the host's state calls on any thread. */
class PresetManager
{
public:
    /** The factory bank version written into, and required of, every factory file. */
    static constexpr int factoryVersion = 2;

    PresetManager (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
                   const juce::String& productName, const juce::String& extension);

    /** The preset root, ".../Quillmere/<product>/Presets", created (with its parents) when it does
        not exist; returned whether or not that succeeded. */
    juce::File getPresetFolder() const;

    /** Every preset below the root, searched recursively, in NameOrder (numbers as numbers). Only
        regular files are listed; folder links are followed while they stay inside the root and
        do not lead back to a folder being searched. */
    juce::StringArray getPresetNames() const;

    /** The distinct folder parts of the preset names, in NameOrder. */
    juce::StringArray getFolderNames() const;

    /** Loads the named preset; false, with nothing changed, when the name is refused (it leads
        out of the root, or the file's real place lies outside it through a link, as for saving),
        the file is missing or not a state document of this plug-in. */
    bool loadPreset (const juce::String& name);

    /** Loads a preset file from anywhere and makes displayName the current name; false, with
        nothing changed, when the file is missing or not a state document of this plug-in. */
    bool loadPresetFile (const juce::File& file, const juce::String& displayName);

    /** The name a factory bank entry has as a preset, "Factory/" and the entry's name. */
    static juce::String factoryPresetName (const FactoryPreset& entry);

    /** Loads a bank entry under its preset name as loadPreset does; when its file cannot be
        loaded (missing, unreadable), the state the installation writes for it is loaded instead,
        so the entry always loads. */
    bool loadFactoryPreset (const FactoryPreset& entry);

    /** Writes the current state under the name, replacing a file of that name atomically and
        creating its folder. The name is tidied first (a backslash and "//" become "/", "." and
        ".." are resolved); a name that is empty, ends in "/", leads out of the root or is too
        long for the file system is refused. A preset that is a link is written through to its
        target when that lies inside the root, and refused otherwise. On success the tidied
        name becomes the current one; on failure nothing changes, and the result says why. */
    Result<> savePreset (const juce::String& name);

    /** Deletes the named preset file permanently (a preset that is a link: the link). Refused,
        with the reason, like a load: when the name leads out of the root, the file's real place
        lies outside it (through a link), or it is missing or not a file; and when the file
        cannot be deleted. The current name stays as it is. */
    Result<> deletePreset (const juce::String& name);

    /** Loads the preset after the current one in getPresetNames(), wrapping; the first one when
        the current name is not listed. Entries that fail to load are stepped over until one
        loads or every entry was tried once; false when none loaded. */
    bool loadNextPreset();

    /** Loads the preset before the current one, wrapping; the last one when the current name is
        not listed. Steps over entries that fail to load like loadNextPreset. */
    bool loadPreviousPreset();

    /** Every parameter to its default through the host-notifying setter; the name becomes "Init". */
    void resetToInit();

    /** Writes the factory bank into the "Factory" folder, one subfolder per category. A file
        already there is replaced only when an older installation wrote it ("factoryVersion"
        below the current one, and no user mark) or when it is not a preset of this plug-in;
        a preset a user saved there is never replaced. */
    void installFactoryPresets (const std::vector<FactoryPreset>& bank);

    /** Called on the loading thread just before a preset load or resetToInit changes the
        parameters (the processor drops MIDI learn moves still waiting, which would override them). */
    void setBeforeStateChange (std::function<void()> callback) { beforeStateChange = std::move (callback); }

    juce::String getCurrentPresetName() const;
    void setCurrentPresetName (const juce::String& name);

    /** Every parameter's normalised value, in host order. */
    using Sound = std::vector<float>;
    using SharedSound = std::shared_ptr<const Sound>;

    Sound currentSound() const;

    /** The sound the current name stands for: as loaded, saved or reset to Init; null when it is
        not known (a host state saved while the sound differed from its preset). */
    SharedSound getPresetSound() const;
    void setPresetSound (SharedSound sound);

    /** The current sound becomes the one the current name stands for. */
    void markSoundAsPreset();

    /** Whether the sound differs from the one the current name stands for (the on-screen
        performance controls aside): the preset bar's modified mark. */
    bool isSoundModified() const;

    /** Is told of each change of the sound the manager makes (a preset load, Init), as one step:
        begin before it, with the step's name ("Load Tine Piano", "Init"), end after it. */
    struct StepRecorder
    {
        virtual ~StepRecorder() = default;
        virtual void beginStep (const juce::String& name) = 0;
        virtual void endStep() = 0;
    };

    void setStepRecorder (StepRecorder* recorder) noexcept { stepRecorder = recorder; }

    /** Called with the new name after every change of the current name, on the thread that made
        it; set once by the owner before the name first changes. */
    std::function<void (const juce::String&)> onCurrentPresetNameChanged;

private:
    juce::ValueTree makeDefaultState() const;
    juce::ValueTree makeFactoryState (const juce::ValueTree& defaults, const FactoryPreset& entry) const;
    bool loadPresetText (const void* data, size_t size, const juce::String& displayName);

    /** The file of a preset to load or delete, or the reason there is none. */
    Result<juce::File> resolvePresetFile (const juce::String& name) const;
    bool mayInstallOver (const juce::File& file) const;
    bool loadStepping (int direction);

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    juce::String productName;
    juce::String extension;
    juce::Identifier stateType;

    std::function<void()> beforeStateChange;

    mutable juce::CriticalSection nameLock;
    juce::String currentPresetName{"Init"};
    SharedSound presetSound; // under nameLock
    StepRecorder* stepRecorder = nullptr;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
