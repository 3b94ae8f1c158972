// Importing SysEx banks as presets: the preset state of a patch, the files, their names and
// folders, the factory installer leaving them alone, every imported voice played through the
// processor, bad files, and the renderer's --import.

#include "plugin/PluginIdentity.h"
#include "presets/FactoryBank.h"
#include "presets/StateFormat.h"
#include "presets/SysexImport.h"
#include "tests/presets/PresetTestSupport.h"
#include "tests/presets/SysexTestWriter.h"
#include "tools/render/Renderer.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <sys/statvfs.h>
#include <thread>

using namespace PresetTestSupport;
using namespace SysexTestWriter;
using testing::HasSubstr;

namespace
{
// Starts with the dot (".ovfmpreset"), so a name plus this is a file name and "*" plus this is a
// search pattern.
const juce::String extension (PluginIdentity::presetExtension);

// The bank's voices in slot order, numbered by their place: the numbers keep them apart too.
const juce::StringArray playableBankNames{
    "01 E.PIANO 1", "02 BASS",     "03 BASS",     "04 bass",     "05 Voice",    "06 A-B",      "07 -..-x",
    "08 Brass-1",   "09 VOICE 8",  "10 VOICE 9",  "11 VOICE 10", "12 VOICE 11", "13 VOICE 12", "14 VOICE 13",
    "15 VOICE 14",  "16 VOICE 15", "17 VOICE 16", "18 VOICE 17", "19 VOICE 18", "20 VOICE 19", "21 VOICE 20",
    "22 VOICE 21",  "23 VOICE 22", "24 VOICE 23", "25 VOICE 24", "26 VOICE 25", "27 VOICE 26", "28 VOICE 27",
    "29 VOICE 28",  "30 VOICE 29", "31 VOICE 30", "32 VOICE 31"};

// An empty into lets the import pick Imported/<bank file's name>. The root is the one the
// processor's manager lists presets from, so a test can import here and then load through
// manager().
SysexImport::Result import (const juce::File& bank, const juce::String& into = {})
{
    return SysexImport::importBank (bank, presetRoot(), into, PluginIdentity::stateType, extension);
}

// Looks in this one folder without descending, and a missing folder gives an empty list. The sort
// ignores case and frees the result from the order the disk lists files in; a list compared with
// it has to be sorted with sort (true) as well.
juce::StringArray presetFilesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + extension))
        names.add (file.getFileNameWithoutExtension());
    names.sort (true);
    return names;
}

// One string for the message of a failed check, so that the import's own lines show up in the test
// log.
std::string linesOf (const juce::StringArray& lines) { return lines.joinIntoString ("\n").toStdString(); }

// ---------------------------------------------------------------------------------------------
// The preset state of a patch.

class SysexImportState : public FreshProcessor
{
};

TEST_F (SysexImportState, StoresEveryValueOfThePatch)
{
    // Every parameter away from its default and from the others, so a value written to the wrong
    // parameter shows.
    SysexMapping::ImportedPatch patch;
    std::map<juce::String, float> expected;
    for (int i = 0; i < ParameterSet::numParameters; ++i)
    {
        const auto id = static_cast<ParamId> (i);
        const auto& description = ParameterSet::describe (id);
        const auto& range = description.range;
        // Multiples of 37 modulo the prime 101 do not repeat within 101 parameters, so neighbours
        // get different places in their ranges: i = 0 gives 0.1, i = 1 gives 0.1 + 0.8 * 0.37 =
        // 0.396, i = 3 gives 111 % 101 = 10 and so 0.18. The place stays between 0.1 and 0.9.
        auto value = range.convertFrom0to1 (0.1f + 0.8f * (float) ((i * 37) % 101) / 100.0f);
        // A parameter that was not written at all would still read as its default, so a value
        // landing there moves to the end of the range.
        if (value == description.defaultValue)
            value = range.end;
        patch.values.set (id, value);
        // Read back from the patch instead of taken from value: the state is compared with what
        // the patch really holds after set.
        expected[description.id] = patch.values.get (id);
    }

    const auto state = SysexImport::makePresetState (patch, PluginIdentity::stateType);
    // As many children as parameters: a parameter left out or stored twice changes the count.
    EXPECT_EQ (state.getNumChildren(), ParameterSet::numParameters);
    // An imported voice has to look like something the user saved: it carries the user's mark and
    // no factory version.
    EXPECT_TRUE (state.hasProperty (StateFormat::rootUserSaved));
    EXPECT_FALSE (state.hasProperty (StateFormat::rootFactoryVersion));

    // Loaded as a preset file is.
    const auto file = home.getFolder().getChildFile ("patch" + extension);
    // The state goes through text, disk and the manager's loader, so the values checked below have
    // passed the whole way a real preset takes.
    ASSERT_TRUE (StateFormat::writeFileAtomically (file, StateFormat::toPresetFileText (state)).wasOk());
    ASSERT_TRUE (manager().loadPresetFile (file, "patch"));

    // The tolerance is absolute for small values and relative above 1: a value of 0.5 may be off
    // by 0.0001, one of 8000 by 0.8. Floats lose a little on the way through text and parameter
    // ranges.
    for (const auto& [id, want] : expected)
        EXPECT_NEAR (value (id), want, 1.0e-4f * std::max (1.0f, std::abs (want))) << id;
}

// ---------------------------------------------------------------------------------------------
// The files.

class SysexImportFiles : public FreshProcessor
{
protected:
    // Writes the 32-voice bank outside the preset root. The name matters, because an import with
    // no folder given uses it for the folder: "bank.syx" goes to Imported/bank.
    juce::File bankFile (const juce::String& name = "bank.syx")
    {
        return writeFile (home.getFolder(), name, bankMessage (playableBank()));
    }
};

TEST_F (SysexImportFiles, WritesOneUserPresetPerVoiceNamedAfterItAndLoadsTheFirst)
{
    // A preset already in the folder keeps its name and its bytes; the voice of that name is
    // numbered past it.
    const auto folder = presetRoot().getChildFile ("Imported/my bank");
    ASSERT_TRUE (folder.createDirectory());
    // Differs from the first voice's "01 E.PIANO 1" in case alone, so the import passes here just
    // when it treats names that differ in case as the same.
    const auto existing = folder.getChildFile ("01 e.piano 1" + extension);
    ASSERT_TRUE (existing.replaceWithText ("<OrvaneFM userSaved=\"1\"/>"));

    // The file is named so that the import picks the folder prepared above.
    const auto result = import (bankFile ("my bank.syx"));
    EXPECT_TRUE (result.skipped.isEmpty()) << linesOf (result.skipped);
    EXPECT_TRUE (result.failures.isEmpty()) << linesOf (result.failures);
    EXPECT_EQ (result.folder, folder);
    ASSERT_EQ (result.voices.size(), 32u);

    auto expectedNames = playableBankNames;
    // Just the first voice gives way. "02 BASS", "03 BASS" and "04 bass" share a name too, but
    // their slot numbers already keep them apart.
    expectedNames.set (0, "01 E.PIANO 1 (2)");
    juce::StringArray written;
    for (const auto& voice : result.voices)
    {
        written.add (voice.name);
        // The reported name is the final one, after any numbering, so adding the extension leads
        // straight to the file.
        EXPECT_EQ (voice.file, folder.getChildFile (voice.name + extension));
    }
    EXPECT_EQ (written, expectedNames);
    EXPECT_EQ (existing.loadFileAsString(), "<OrvaneFM userSaved=\"1\"/>");

    // 33 files in all: the 32 written now and the one that was there before, each under its own
    // name.
    auto onDisk = expectedNames;
    onDisk.add ("01 e.piano 1");
    onDisk.sort (true);
    EXPECT_EQ (presetFilesIn (folder), onDisk);

    // Each a user's preset of this plug-in; one line per voice says what was dropped.
    const auto xml = juce::parseXML (result.voices[1].file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OrvaneFM");
    EXPECT_TRUE (xml->hasAttribute (StateFormat::rootUserSaved));
    // Lines follow the order of voices but count from 1 in their text, so index 1 speaks of "voice
    // 2".
    const auto lines = result.voiceLines();
    ASSERT_EQ (lines.size(), 32);
    EXPECT_THAT (lines[1].toStdString(), HasSubstr ("02 BASS (message 1, voice 2): "));
    EXPECT_THAT (lines[1].toStdString(), HasSubstr ("dropped"));
    EXPECT_EQ (result.summary(), "32 voices imported, 0 messages skipped.");

    // The first loads under its name, with the first voice's settings.
    EXPECT_EQ (result.firstPresetName, "Imported/my bank/01 E.PIANO 1 (2)");
    EXPECT_TRUE (manager().getPresetNames().contains (result.firstPresetName));
    ASSERT_TRUE (manager().loadPreset (result.firstPresetName));
    // The expected values come from the mapping itself. What is tested here is that they survive
    // the file and the load, not that the mapping is right.
    const auto first = SysexMapping::mapVoice (playableBank()[0]);
    EXPECT_EQ (value ("algorithm"), first.values.get (ParamId::algorithm));
    // The operator index counts from 0 while the parameter ids count from 1, so operator 0 is
    // "op1".
    EXPECT_EQ (value ("op1Level"), first.values.get (0, ::OperatorField::level));
    EXPECT_EQ (value ("arpOn"), 0.0f);
}

TEST_F (SysexImportFiles, TheFactoryInstallerLeavesImportedPresetsAlone)
{
    // One bank in its own folder, one voice at the very place of a factory preset.
    ASSERT_EQ (import (bankFile()).voices.size(), 32u);
    const auto keys = presetRoot().getChildFile ("Factory/Keys");
    // Frees the name. With the factory file still there the voice would be numbered past it and
    // would not sit at the factory preset's place.
    ASSERT_TRUE (keys.getChildFile ("Tine Piano" + extension).deleteFile());
    // A copy of the bank's fourth voice; the new name is what decides the file it lands in.
    auto tine = playableBank()[3];
    setName (tine, "Tine Piano");
    // A message holding a single voice gets no slot number, so the preset's name matches the
    // factory one exactly.
    const auto placed = import (writeFile (home.getFolder(), "tine.syx", vcedMessage (tine)), "Factory/Keys");
    ASSERT_EQ (placed.voices.size(), 1u) << linesOf (placed.failures);
    EXPECT_EQ (placed.firstPresetName, "Factory/Keys/Tine Piano");

    // Taken after both imports and before either installation, so a difference below can come from
    // the installer alone.
    const auto imported = snapshotFiles (presetRoot().getChildFile ("Imported"));
    const auto tineText = keys.getChildFile ("Tine Piano" + extension).loadFileAsString();

    manager().installFactoryPresets (getFactoryBank());
    // The old processor is destroyed before the new one is built. Assigning straight away would
    // construct the second while the first still existed, with both at work on the same preset
    // folder.
    processor.reset();
    processor = std::make_unique<OrvaneFMProcessor>(); // a start installs the bank too

    EXPECT_EQ (snapshotFiles (presetRoot().getChildFile ("Imported")), imported);
    EXPECT_EQ (keys.getChildFile ("Tine Piano" + extension).loadFileAsString(), tineText);
    EXPECT_TRUE (manager().getPresetNames().contains ("Imported/bank/03 BASS"));
}

// The digests of the files the factory installation and two imports write, recorded from the
// code that wrote them before the bank and the import set parameter values directly: a change
// that moves one byte of a stored preset shows here. FNV-1a over the file's bytes.
std::uint64_t digestOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // A file that could not be read would otherwise pass on the digest of no bytes, which is the
    // start value below.
    EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
    std::uint64_t hash = 14695981039346656037ull;
    // FNV-1a takes the byte in by xor first and multiplies after; the product wraps at 64 bits, as
    // unsigned arithmetic does. The cast is needed because a plain char may be signed: a byte such
    // as 0x80 would be widened with ones and flip the upper bits of the hash too.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        hash = (hash ^ (std::uint8_t) bytes[i]) * 1099511628211ull;
    return hash;
}

TEST_F (SysexImportFiles, FactoryFilesAndImportedPresetsKeepTheirBytes)
{
    // A second bank of 32 seeded voices, next to the playable one, so that the recorded bytes
    // cover more settings than one bank holds.
    std::vector<SysexBank::VoiceData> everyField;
    for (int seed = 0; seed < 32; ++seed)
        everyField.push_back (knownVoice (seed));
    // The factory files need no step of their own here, as starting a processor has installed
    // them. Both banks go into folders named after their files, Imported/bank and Imported/fields.
    ASSERT_EQ (import (bankFile()).voices.size(), 32u);
    ASSERT_EQ (import (writeFile (home.getFolder(), "fields.syx", bankMessage (everyField))).voices.size(),
               32u);

    // Keyed by the path below the root, so the temporary home's place does not matter. Comparing
    // whole maps catches a file that is missing, one that is extra or renamed, and one with
    // changed bytes.
    std::map<juce::String, std::uint64_t> digests;
    for (const auto& file : presetRoot().findChildFiles (juce::File::findFiles, true, "*" + extension))
        digests[file.getRelativePathFrom (presetRoot())] = digestOf (file);

    // clang-format off
    const std::map<juce::String, std::uint64_t> recorded {
        { "Factory/Arps/FM Pluck Arp.ovfmpreset", 0xda22b847c31291f8ull },
        { "Factory/Arps/Saw FM Arp.ovfmpreset", 0x3193577d9f747029ull },
        { "Factory/Bass/Growl Bass.ovfmpreset", 0x54b0b7bc9aa64ad3ull },
        { "Factory/Bass/Slap Bass.ovfmpreset", 0x2f2ccbb0e309a79dull },
        { "Factory/Bass/Solid Bass.ovfmpreset", 0xa3d0bdc613b13b35ull },
        { "Factory/Bass/Triangle Sub FM.ovfmpreset", 0xd24482686bbbebeaull },
        { "Factory/Bass/Wood Bass.ovfmpreset", 0x729a10b6d8e42019ull },
        { "Factory/Bells/Chrome Bells FM.ovfmpreset", 0xc9da22daee52d9adull },
        { "Factory/Bells/Glass Celeste.ovfmpreset", 0xee047be289797af6ull },
        { "Factory/Bells/Tubular Bells.ovfmpreset", 0xacb9698e881f9239ull },
        { "Factory/Brass/Analog FM Brass.ovfmpreset", 0x52b7ff4b08f37469ull },
        { "Factory/Brass/FM Brass.ovfmpreset", 0x33ed1b30a84f2d48ull },
        { "Factory/FX/Metal Hit.ovfmpreset", 0xa9f60dc957d9f17dull },
        { "Factory/Keys/Bright EP.ovfmpreset", 0xf81c4d56b1e6c2a7ull },
        { "Factory/Keys/FM Clav.ovfmpreset", 0xe281b1391833f1ccull },
        { "Factory/Keys/Rock Organ FM.ovfmpreset", 0x2b6e4319ee2b0d06ull },
        { "Factory/Keys/Square FM Keys.ovfmpreset", 0x92a5966081f4f648ull },
        { "Factory/Keys/Tine Piano.ovfmpreset", 0x80d4b1f53c5b70c6ull },
        { "Factory/Leads/FM Flute.ovfmpreset", 0x8cc8080113517839ull },
        { "Factory/Leads/FM Saw Lead.ovfmpreset", 0x7fddf509f68dd2fbull },
        { "Factory/Leads/Saw FM Lead.ovfmpreset", 0x6852e338311d2502ull },
        { "Factory/Mallets/Kalimba.ovfmpreset", 0x7ed55adffa4969fcull },
        { "Factory/Mallets/Marimba.ovfmpreset", 0x246511cb358ad3e1ull },
        { "Factory/Mallets/Vibes.ovfmpreset", 0xd7f719237cc15830ull },
        { "Factory/Pads/Digital Glass.ovfmpreset", 0x35934a5f2332663eull },
        { "Factory/Pads/Saw FM Pad.ovfmpreset", 0x90568da5f196067cull },
        { "Factory/Pads/Warm FM Pad.ovfmpreset", 0x8c5763a2b9ce2380ull },
        { "Imported/bank/01 E.PIANO 1.ovfmpreset", 0xd9ebdc6b78437135ull },
        { "Imported/bank/02 BASS.ovfmpreset", 0x0aff5556caaca26full },
        { "Imported/bank/03 BASS.ovfmpreset", 0xa41e528e03711ca0ull },
        { "Imported/bank/04 bass.ovfmpreset", 0x0e25b56dec45aa1dull },
        { "Imported/bank/05 Voice.ovfmpreset", 0x80207d630f56124cull },
        { "Imported/bank/06 A-B.ovfmpreset", 0xbd9c74eee047c5e5ull },
        { "Imported/bank/07 -..-x.ovfmpreset", 0x6bddc56fe30ade59ull },
        { "Imported/bank/08 Brass-1.ovfmpreset", 0x4ec63e25fd98e58bull },
        { "Imported/bank/09 VOICE 8.ovfmpreset", 0x99867266c6e6b435ull },
        { "Imported/bank/10 VOICE 9.ovfmpreset", 0x2238c7fa1c097017ull },
        { "Imported/bank/11 VOICE 10.ovfmpreset", 0x177fb3b6fe6d0761ull },
        { "Imported/bank/12 VOICE 11.ovfmpreset", 0x69b6da49aee2c451ull },
        { "Imported/bank/13 VOICE 12.ovfmpreset", 0x25eb5fb4d8e84d80ull },
        { "Imported/bank/14 VOICE 13.ovfmpreset", 0xded7e3a7352cb9a8ull },
        { "Imported/bank/15 VOICE 14.ovfmpreset", 0x840cd7c19af4173eull },
        { "Imported/bank/16 VOICE 15.ovfmpreset", 0x91c7041460b066d0ull },
        { "Imported/bank/17 VOICE 16.ovfmpreset", 0x9c53c42b08c475b4ull },
        { "Imported/bank/18 VOICE 17.ovfmpreset", 0x6cc894d0d8c98e45ull },
        { "Imported/bank/19 VOICE 18.ovfmpreset", 0x2d0e287677f53dc3ull },
        { "Imported/bank/20 VOICE 19.ovfmpreset", 0xf1c30bb829190e8full },
        { "Imported/bank/21 VOICE 20.ovfmpreset", 0x745c79bad9ce3792ull },
        { "Imported/bank/22 VOICE 21.ovfmpreset", 0x9410cb38d33781b8ull },
        { "Imported/bank/23 VOICE 22.ovfmpreset", 0x0a6052ed73ca77c0ull },
        { "Imported/bank/24 VOICE 23.ovfmpreset", 0xd7ea970f782fbec0ull },
        { "Imported/bank/25 VOICE 24.ovfmpreset", 0x01099c6b1cddc2ffull },
        { "Imported/bank/26 VOICE 25.ovfmpreset", 0x9c05ba071bdd20ebull },
        { "Imported/bank/27 VOICE 26.ovfmpreset", 0xc0446b9d2d83a59aull },
        { "Imported/bank/28 VOICE 27.ovfmpreset", 0xa6a30e81e1547436ull },
        { "Imported/bank/29 VOICE 28.ovfmpreset", 0x6d723d0d72827ea3ull },
        { "Imported/bank/30 VOICE 29.ovfmpreset", 0x63430cfe637a719full },
        { "Imported/bank/31 VOICE 30.ovfmpreset", 0xc83a39de941f3988ull },
        { "Imported/bank/32 VOICE 31.ovfmpreset", 0x77df2e3a856020c0ull },
        { "Imported/fields/01 VOICE 0.ovfmpreset", 0x154d8aa4d3a46bc4ull },
        { "Imported/fields/02 VOICE 1.ovfmpreset", 0x2a689b91c021ea66ull },
        { "Imported/fields/03 VOICE 2.ovfmpreset", 0xcc54393e8669f1e7ull },
        { "Imported/fields/04 VOICE 3.ovfmpreset", 0x2f0fb2d31ebc1e9eull },
        { "Imported/fields/05 VOICE 4.ovfmpreset", 0x7ac1e7a6448ca5aaull },
        { "Imported/fields/06 VOICE 5.ovfmpreset", 0x386af00a05e1f83eull },
        { "Imported/fields/07 VOICE 6.ovfmpreset", 0x2e3d16b213215937ull },
        { "Imported/fields/08 VOICE 7.ovfmpreset", 0x4735ba99da9bf121ull },
        { "Imported/fields/09 VOICE 8.ovfmpreset", 0x96c62af0a5824ce3ull },
        { "Imported/fields/10 VOICE 9.ovfmpreset", 0xb0c4d8a9dc80d659ull },
        { "Imported/fields/11 VOICE 10.ovfmpreset", 0x8cbefdcacb086fbaull },
        { "Imported/fields/12 VOICE 11.ovfmpreset", 0xabb136a3fa715f6eull },
        { "Imported/fields/13 VOICE 12.ovfmpreset", 0x39e38b36ac26d025ull },
        { "Imported/fields/14 VOICE 13.ovfmpreset", 0xbbede8f19b04d794ull },
        { "Imported/fields/15 VOICE 14.ovfmpreset", 0xe99c056f9b07c137ull },
        { "Imported/fields/16 VOICE 15.ovfmpreset", 0x3e6561b98f409736ull },
        { "Imported/fields/17 VOICE 16.ovfmpreset", 0x822979e5ec590e93ull },
        { "Imported/fields/18 VOICE 17.ovfmpreset", 0x5c6c8e43ad3ef159ull },
        { "Imported/fields/19 VOICE 18.ovfmpreset", 0xf32f74bd1182562full },
        { "Imported/fields/20 VOICE 19.ovfmpreset", 0x84e6c4494142c1d7ull },
        { "Imported/fields/21 VOICE 20.ovfmpreset", 0x226f66c5ef875045ull },
        { "Imported/fields/22 VOICE 21.ovfmpreset", 0xfbadc839dc9f20adull },
        { "Imported/fields/23 VOICE 22.ovfmpreset", 0x05ad89a0dc0a1837ull },
        { "Imported/fields/24 VOICE 23.ovfmpreset", 0x6c3a353df62a9e54ull },
        { "Imported/fields/25 VOICE 24.ovfmpreset", 0x1bce3b11ff3ec1caull },
        { "Imported/fields/26 VOICE 25.ovfmpreset", 0x2231e6bb07565ee7ull },
        { "Imported/fields/27 VOICE 26.ovfmpreset", 0x9d3cfeb3c3cb60c7ull },
        { "Imported/fields/28 VOICE 27.ovfmpreset", 0x3aa3fe067ebf420dull },
        { "Imported/fields/29 VOICE 28.ovfmpreset", 0xe1eb9024dbe457e1ull },
        { "Imported/fields/30 VOICE 29.ovfmpreset", 0x746a7a14e8177b20ull },
        { "Imported/fields/31 VOICE 30.ovfmpreset", 0x5764c479cb9cc240ull },
        { "Imported/fields/32 VOICE 31.ovfmpreset", 0x81708f2d44d61b6dull },
    };
    // clang-format on
    EXPECT_EQ (digests, recorded);
}

TEST_F (SysexImportFiles, EveryImportedVoiceSounds)
{
    const auto result = import (bankFile());
    ASSERT_EQ (result.voices.size(), 32u);

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    // No inputs and two outputs, matching the two-channel buffer handed to processBlock.
    processor->setPlayConfigDetails (0, 2, sampleRate, blockSize);

    for (const auto& voice : result.voices)
    {
        const auto name = "Imported/bank/" + voice.name;
        ASSERT_TRUE (manager().loadPreset (name)) << name;
        // The level checks below mean something just at the default output: a preset that turned
        // it up or down could hide a silent or a clipping voice.
        ASSERT_EQ (value ("output"), 0.0f) << "default output";
        // Done again for each voice after its preset is loaded, and paired with releaseResources
        // below, so each voice starts from a prepared processor and not in the middle of the last
        // one's playing.
        processor->prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        float peak = 0.0f;
        bool finite = true;
        for (int block = 0; block < 60; ++block) // 0.64 s, the key released after 0.43 s
        {
            // A new buffer per block: an event left in it would be played again in the next block.
            // The key goes down in block 0 and up in block 40, at sample 40 * 512 = 20480.
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            if (block == 40)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
            // The audio buffer is not cleared between blocks, so the processor has to overwrite
            // what the last block left there.
            processor->processBlock (buffer, midi);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto sample = buffer.getSample (channel, i);
                    // Kept apart from the peak, since std::max keeps the old peak when the sample
                    // is NaN and the level checks would not notice it.
                    finite = finite && std::isfinite (sample);
                    peak = std::max (peak, std::abs (sample));
                }
        }
        processor->releaseResources();

        EXPECT_TRUE (finite) << name;
        // 0.01 is 40 dB below full scale: low enough for a quiet voice, high enough that leftover
        // noise does not count as sound.
        EXPECT_GT (peak, 0.01f) << name << " is silent";
        EXPECT_LE (peak, 1.0f) << name << " clips";
    }
}

TEST_F (SysexImportFiles, FoldersComeFromTheFileNameOrStayInsideTheRootWhenRelative)
{
    // A bank with one voice, used where a real import is run. Most other file names in the cases
    // are not written, as working out a folder does not need the file to exist.
    const auto bank = writeFile (home.getFolder(), "x.syx", vcedMessage (playableBank()[0]));
    // Beside the preset folders, not below the root, so it can be reached by a full path but must
    // not be reached by a relative one.
    const auto outside = home.getFolder().getChildFile ("elsewhere");
    const auto root = presetRoot();

    struct Case
    {
        // An empty into means the folder comes from the file's name.
        juce::String file, into;
        juce::File folder; // empty: refused
    };
    // From a file name, just the last extension goes, a colon turns into a hyphen, and outer
    // spaces and leading dots are dropped; "..syx" leaves nothing usable and becomes "Bank". In a
    // relative folder a backslash separates as a slash does, so "a\./b/../c" resolves to a/c.
    // Going up is fine while the path stays inside the root, a full path is taken as it is, and a
    // path that climbs above the root is refused.
    const std::vector<Case> cases{
        {"my:bank.v2.syx", {}, root.getChildFile ("Imported/my-bank.v2")},
        {"..syx", {}, root.getChildFile ("Imported/Bank")},
        {" .hidden .syx", {}, root.getChildFile ("Imported/hidden")},
        {"x.syx", "Mine/Banks", root.getChildFile ("Mine/Banks")},
        {"x.syx", "a\\./b/../c", root.getChildFile ("a/c")},
        {"x.syx", outside.getFullPathName(), outside},
        {"x.syx", "..", {}},
        {"x.syx", "a/../../Presets", {}},
    };
    for (const auto& c : cases)
    {
        const auto folder = SysexImport::targetFolder (home.getFolder().getChildFile (c.file), root, c.into);
        if (c.folder == juce::File())
        {
            EXPECT_FALSE (folder) << c.into;
            EXPECT_THAT (folder.error.message, HasSubstr ("leads out of the preset folder")) << c.into;
            // The refusal has to come through the import as well: one failure for the whole bank
            // and no voice written.
            const auto result = import (bank, c.into);
            EXPECT_TRUE (result.voices.empty()) << c.into;
            EXPECT_EQ (result.failures.size(), 1) << c.into;
        }
        else
        {
            // A refused folder turns into an empty File here, so it fails the comparison with its
            // message instead of reading a value that is not there.
            EXPECT_EQ (folder.value.value_or (juce::File()), c.folder)
                << c.file << " " << c.into << ": " << folder.getErrorMessage();
        }
    }

    // An explicit folder outside the root is written; the preset has no name in the list then.
    const auto result = import (bank, outside.getFullPathName());
    ASSERT_EQ (result.voices.size(), 1u) << linesOf (result.failures);
    // One voice alone in its file, so no slot number comes before the name.
    EXPECT_TRUE (outside.getChildFile ("E.PIANO 1" + extension).existsAsFile());
    EXPECT_TRUE (result.firstPresetName.isEmpty());

    // A link inside the root that leads out of it is not followed.
    ASSERT_TRUE (root.getChildFile ("Imported").createDirectory());
    ASSERT_TRUE (home.getFolder().getChildFile ("target").createDirectory());
    // The link sits at Imported/x, the folder that x.syx goes to by default, and points at the
    // folder beside the root. The path looks as if it were inside the root, so comparing path text
    // alone would let it through.
    ASSERT_TRUE (
        home.getFolder().getChildFile ("target").createSymbolicLink (root.getChildFile ("Imported/x"), true));
    const auto linked = import (bank);
    EXPECT_TRUE (linked.voices.empty());
    ASSERT_EQ (linked.failures.size(), 1);
    EXPECT_THAT (linked.failures[0].toStdString(), HasSubstr ("leads out of the preset folder"));
    // Nothing may have been written through the link before the refusal.
    EXPECT_EQ (
        home.getFolder().getChildFile ("target").getNumberOfChildFiles (juce::File::findFilesAndDirectories),
        0);
}

TEST_F (SysexImportFiles, EachBadMessageGetsItsLineAndTheGoodOnesStillImport)
{
    const auto good = playableBank()[1]; // "BASS"
    const auto vced = vcedMessage (good);
    const auto bank = bankMessage (playableBank());
    // Takes the message by value, so the good original stays as it is for the other cases.
    const auto changed = [] (Bytes m, size_t index, uint8_t value)
    {
        m[index] = value;
        return m;
    };

    struct Case
    {
        const char* what;
        // A single-voice message is 101 bytes and a bank 4104. Leaving off the last byte of the
        // first gives "cut off after 100 bytes", and 14 bytes of MIDI header before it give 115.
        // Byte 1 is the manufacturer, byte 3 the format, and the checksum is the last byte but
        // one, before the closing F7; flipping its lowest bit is enough to make it wrong.
        Bytes bytes;
        const char* line; // the one skipped line
        // One where a good message stands beside the bad one, before or after it. None where the
        // file as a whole is refused, as the MIDI file is although a good voice follows its
        // header.
        size_t voices;
    };
    // clang-format off
    const std::vector<Case> cases {
        { "truncated", join ({ Bytes (vced.begin(), vced.end() - 1), vced }), "cut off after 100 bytes with no F7", 1 },
        { "cut by the file's end", join ({ vced, Bytes (bank.begin(), bank.begin() + 500) }), "cut off after 500 bytes", 1 },
        { "wrong checksum", join ({ changed (bank, bank.size() - 2, (uint8_t) (bank[bank.size() - 2] ^ 1)), vced }), "checksum", 1 },
        { "foreign manufacturer", join ({ changed (vced, 1, 0x41), vced }), "manufacturer ID 0x41", 1 },
        { "foreign format", join ({ vced, changed (bank, 3, 0x09) }), "format 0x09 is not a voice format", 1 },
        { "garbage around", join ({ Bytes { 'J', 'U', 'N', 'K' }, vced }), "4 bytes outside any SysEx message", 1 },
        { "text only", Bytes (3000, 0x55), "The file is text, not SysEx (3000 bytes without a SysEx message).", 0 },
        { "other data only", Bytes (20, 0x00), "The file is not SysEx (20 bytes without a SysEx message).", 0 },
        { "a MIDI file", join ({ Bytes { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96 }, vced }), "The file is a standard MIDI file, not SysEx (115 bytes).", 0 },
        { "empty", Bytes {}, "The file is empty.", 0 },
    };
    // clang-format on

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        const auto name = "case " + juce::String ((int) i) + ".syx";
        // Each case has its own file name and so its own folder; in a shared one the second "BASS"
        // would be numbered and the counts would mix.
        const auto result = import (writeFile (home.getFolder(), name, c.bytes));
        ASSERT_EQ (result.skipped.size(), 1) << c.what << "\n" << linesOf (result.skipped);
        EXPECT_THAT (result.skipped[0].toStdString(), HasSubstr (c.line)) << c.what;
        EXPECT_TRUE (result.failures.isEmpty()) << c.what;
        ASSERT_EQ (result.voices.size(), c.voices) << c.what;

        const auto folder = presetRoot().getChildFile ("Imported/case " + juce::String ((int) i));
        // The folder is made when there is something to put in it: a refused file leaves no empty
        // folder behind.
        if (c.voices == 0)
        {
            EXPECT_FALSE (folder.exists()) << c.what << ": nothing written";
            // The summary says what the file is, not that a message was skipped.
            EXPECT_TRUE (result.fileProblem.isNotEmpty()) << c.what;
            EXPECT_EQ (result.summary(), "No voices imported: " + result.fileProblem + ".") << c.what;
            EXPECT_THAT (result.summary().toStdString(), testing::Not (HasSubstr ("skipped"))) << c.what;
        }
        else
        {
            // The plain name shows that the bad message does not count as a voice: one good voice
            // is still a single voice and gets no slot number.
            EXPECT_EQ (presetFilesIn (folder), juce::StringArray ("BASS")) << c.what;
            EXPECT_EQ (result.summary(), "1 voice imported, 1 message skipped.") << c.what;
        }
    }

    // A file over the limit is not read at all, nor a folder or a missing file.
    Bytes big (SysexBank::maximumFileBytes + 1 - vced.size(), 0x00);
    // One byte over the limit in total, with a good voice as its last bytes. Had the file been
    // read, that voice would have been found.
    big.insert (big.end(), vced.begin(), vced.end());
    for (const auto& file : {writeFile (home.getFolder(), "big.syx", big), home.getFolder(),
                             home.getFolder().getChildFile ("missing.syx")})
    {
        const auto result = import (file);
        EXPECT_TRUE (result.voices.empty()) << file.getFullPathName();
        ASSERT_EQ (result.skipped.size(), 1) << file.getFullPathName();
        EXPECT_THAT (result.skipped[0].toStdString(), HasSubstr ("nothing read")) << file.getFullPathName();
        EXPECT_FALSE (result.folder.exists()) << file.getFullPathName();
    }
}

TEST_F (SysexImportFiles, AFolderThatCannotBeWrittenIsReported)
{
    const auto folder = presetRoot().getChildFile ("Imported/locked");
    ASSERT_TRUE (folder.createDirectory());
    // Permissions do not stop root, a read-only file system does.
    std::unique_ptr<ScopedTinyFilesystem> readOnly;
    // The mount lasts as long as its object does, which is why the pointer is declared outside
    // this branch and still holds it during the import.
    if (::geteuid() == 0)
    {
        readOnly = std::make_unique<ScopedTinyFilesystem> (folder, true);
        // Mounting may not be allowed where the tests run; then the case cannot be set up and is
        // skipped with the reason, not failed.
        if (! readOnly->isMounted())
            GTEST_SKIP() << readOnly->getSkipReason();
    }
    else
    {
        ASSERT_TRUE (folder.setReadOnly (true));
    }

    const auto result = import (bankFile ("locked.syx"));
    // Undone before the checks, since a failed ASSERT leaves the test at once and would leave a
    // locked folder for the clean-up of the home.
    folder.setReadOnly (false);
    EXPECT_TRUE (result.voices.empty());
    // The import goes on after a failure and reports each voice by itself, so there are 32 lines
    // and not one for the folder.
    ASSERT_EQ (result.failures.size(), 32);
    EXPECT_THAT (result.failures[0].toStdString(),
                 HasSubstr ("\"01 E.PIANO 1\" not written: cannot create a file"));
    EXPECT_EQ (result.summary(), "0 voices imported, 32 of 32 not written, 0 messages skipped.");
    EXPECT_FALSE (result.complete());
}

TEST_F (SysexImportFiles, ABankIsListedInItsSlotOrder)
{
    ASSERT_EQ (import (bankFile()).voices.size(), 32u);
    juce::StringArray listed;
    // Kept in the order the manager gives, without sorting: the order is what is tested. The
    // two-digit slot numbers put "02" before "10", which plain numbers would not.
    for (const auto& name : manager().getPresetNames())
        if (name.startsWith ("Imported/bank/"))
            listed.add (name.fromFirstOccurrenceOf ("Imported/bank/", false, false));
    EXPECT_EQ (listed, playableBankNames);

    // A single voice keeps its plain name.
    const auto single = import (writeFile (home.getFolder(), "one.syx", vcedMessage (playableBank()[1])));
    ASSERT_EQ (single.voices.size(), 1u);
    EXPECT_EQ (single.voices[0].name, "BASS");
}

TEST_F (SysexImportFiles, TwoImportsIntoOneFolderAtOnceNeverReplaceAReportedPreset)
{
    // Both take the same names from the same empty folder; whichever writes a name second takes
    // the next number instead of replacing the other's preset.
    const auto bank = bankFile();
    for (int round = 0; round < 3; ++round)
    {
        // A new folder per round, so both threads find it empty. The race depends on timing, hence
        // more than one round.
        const auto into = "Race/" + juce::String (round);
        std::atomic<int> ready{0};
        std::array<SysexImport::Result, 2> results;
        std::vector<std::thread> threads;
        // Each thread writes to its own element of the array, so the results need no lock. The
        // captured reference names that element, not the loop variable, and stays good after the
        // loop has moved on.
        for (auto& result : results)
            threads.emplace_back (
                [&ready, &result, &bank, into]
                {
                    // Both threads wait here until the other has started. Without this the first
                    // could be done before the second begins, and the two would not compete for a
                    // name.
                    ++ready;
                    while (ready.load() < 2)
                        std::this_thread::yield();
                    result = import (bank, into);
                });
        // The results may be read just after both threads have ended.
        for (auto& thread : threads)
            thread.join();

        // A set of full paths: if one import replaced a preset the other had reported, both would
        // report the same path and fewer than 2 * 32 = 64 would be left.
        std::set<juce::String> files;
        for (const auto& result : results)
        {
            EXPECT_TRUE (result.complete()) << linesOf (result.failures);
            EXPECT_EQ (result.voices.size(), 32u);
            for (const auto& voice : result.voices)
            {
                files.insert (voice.file.getFullPathName());
                EXPECT_TRUE (voice.file.existsAsFile()) << voice.name;
            }
        }
        EXPECT_EQ (files.size(), 64u) << "round " << round;
        // The disk must agree with the reports: 64 presets, none lost and none left over that
        // nobody reported.
        EXPECT_EQ (presetFilesIn (presetRoot().getChildFile (into)).size(), 64) << "round " << round;
    }
}

TEST_F (SysexImportFiles, VoicesThatDoNotFitOnTheDiskAreCountedAndTheRendererFails)
{
    const auto folder = home.getFolder().getChildFile ("disk");
    ScopedTinyFilesystem disk (folder);
    // Needs the right to mount a file system; without it the test is skipped.
    if (! disk.isMounted())
        GTEST_SKIP() << disk.getSkipReason();

    // Room for a few presets only: the rest of the disk is taken by one file.
    const auto presetBytes = (juce::int64) StateFormat::toPresetFileText (
                                 SysexImport::makePresetState (SysexMapping::mapVoice (playableBank()[0]),
                                                               PluginIdentity::stateType))
                                 .getNumBytesAsUTF8();
    // A function of its own because the disk is filled twice. An ASSERT that fails in here ends
    // just this function, not the test.
    const auto fill = [&folder, presetBytes]
    {
        // The word struct is needed, as the type and the function called below have the same name.
        struct statvfs info
        {
        };
        ASSERT_EQ (::statvfs (folder.getFullPathName().toRawUTF8(), &info), 0);
        // Six presets rounded up to whole 4096-byte blocks, plus half a block. If a preset took
        // 5000 bytes it would fill 2 blocks, so the room would be 8192 * 6 + 2048 = 51200 bytes:
        // enough for some voices, far from enough for 32.
        const auto room = ((presetBytes + 4095) / 4096) * 4096 * 6 + 2048;
        const auto filler = (juce::int64) info.f_bavail * (juce::int64) info.f_bsize - room;
        // The disk has to be larger than the room that is to stay free, or there would be nothing
        // to fill.
        ASSERT_GT (filler, 0);
        std::vector<char> bytes ((size_t) filler, 'x');
        ASSERT_TRUE (folder.getChildFile ("filler").replaceWithData (bytes.data(), bytes.size()));
    };
    fill();

    // The folder is on the small disk and given by its full path. The bank file itself lies in the
    // home, outside that disk, and takes none of the room.
    const auto into = folder.getChildFile ("bank");
    const auto result = import (bankFile(), into.getFullPathName());
    // Some but not all. The exact number depends on what the file system needs for itself, so the
    // checks below work from the number that was written.
    EXPECT_GT (result.voices.size(), 0u);
    EXPECT_LT (result.voices.size(), 32u);
    // Each voice ends up either written or counted as not written, so the two add up to 32.
    EXPECT_EQ (result.voicesNotWritten, 32 - (int) result.voices.size());
    EXPECT_EQ (result.failures.size(), result.voicesNotWritten);
    EXPECT_FALSE (result.complete());
    EXPECT_EQ (result.summary(), juce::String ((int) result.voices.size()) + " voices imported, " +
                                     juce::String (result.voicesNotWritten) +
                                     " of 32 not written, 0 messages skipped.");
    // A write that ran out of room must not leave a cut-off file that counts as imported; a
    // cut-off preset would not parse.
    for (const auto& voice : result.voices)
        EXPECT_TRUE (juce::parseXML (voice.file) != nullptr) << voice.name << " is whole";

    // The renderer says so and fails.
    into.deleteRecursively();
    // The first run's presets and the old filler are both gone before the disk is measured again,
    // so the second run meets the same shortage.
    folder.getChildFile ("filler").deleteFile();
    fill();
    // Parsed and run inside the test, which gives the printed lines and the problems separately.
    const auto run = OfflineRender::parseArguments (
        {"--import", bankFile().getFullPathName(), "--into", into.getFullPathName()});
    ASSERT_TRUE (run) << run.getErrorMessage();
    juce::StringArray lines, problems;
    // Fails even though some voices were written: a partly imported bank is not a success.
    EXPECT_FALSE (OfflineRender::importBank (*run.value, presetRoot(), lines, problems));
    EXPECT_THAT (problems.joinIntoString ("\n").toStdString(),
                 HasSubstr ("not every voice was imported from"));
    EXPECT_THAT (problems.joinIntoString ("\n").toStdString(), HasSubstr (" of 32 not written"));
}

TEST_F (SysexImportFiles, AStopRequestEndsTheImportBetweenTwoVoices)
{
    SysexImport::Progress progress;
    // Stands in for a user who presses stop: it waits until five voices are done and then raises
    // the flag while the import runs on the test's own thread.
    std::thread watcher (
        [&progress]
        {
            while (progress.voicesDone.load() < 5)
                std::this_thread::yield();
            progress.stop = true;
        });
    const auto result = SysexImport::importBank (bankFile(), presetRoot(), {}, PluginIdentity::stateType,
                                                 extension, &progress);
    watcher.join();

    EXPECT_EQ (progress.voicesTotal.load(), 32);
    EXPECT_TRUE (result.stopped);
    EXPECT_FALSE (result.complete());
    // The flag is looked at between voices, so the five that were done stay, and a few more may be
    // finished before it is seen.
    EXPECT_GE (result.voices.size(), 5u);
    EXPECT_LT (result.voices.size(), 32u);
    // The voice at which the import stopped leaves no file behind: the folder holds just what is
    // reported.
    EXPECT_EQ (presetFilesIn (result.folder).size(), (int) result.voices.size());
    // The rest is counted, not listed: with 7 voices written the summary says 25 were left.
    EXPECT_THAT (result.summary().toStdString(), HasSubstr (std::to_string (32 - result.voices.size()) +
                                                            " left when the import was stopped"));
}

// ---------------------------------------------------------------------------------------------
// The renderer's --import.

struct Run
{
    // Stays at -1 when the renderer could not be started, which a test that expects 0 then
    // reports.
    int exitCode = -1;
    juce::String output;
};

Run runRenderer (const juce::StringArray& args)
{
    juce::StringArray command{ORVANE_RENDER_EXE};
    command.addArray (args);
    juce::ChildProcess process;
    Run run;
    // Both streams are collected in one string, so a test sees the voice lines and the error lines
    // together.
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    // The output is read before waiting for the end: a child whose pipe is full stops until
    // someone reads, and waiting first could leave both sides waiting for each other.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

// Uses no processor in the test itself: the renderer runs as a process of its own, and the test
// looks at its output and the files it leaves.
class RendererImport : public ::testing::Test
{
protected:
    ScopedTestHome home; // the renderer inherits it
};

TEST_F (RendererImport, WritesThePresetsAndPrintsALinePerVoice)
{
    // The bank is 4104 bytes long, so the short foreign message after it starts at byte 4104
    // counted from 0, which is the place named in the output.
    auto bytes = join ({bankMessage (playableBank()), Bytes{0xF0, 0x41, 0x10, 0xF7}});
    const auto bank = writeFile (home.getFolder(), "bank.syx", bytes);

    const auto run = runRenderer ({"--import", bank.getFullPathName()});
    // A skipped message alone does not make the renderer fail, as long as the voices were written.
    EXPECT_EQ (run.exitCode, 0) << run.output;
    const auto output = run.output.toStdString();
    EXPECT_THAT (output, HasSubstr ("03 BASS (message 1, voice 3): "));
    EXPECT_THAT (output, HasSubstr ("orvane-render: Message 2 at byte 4104: "));
    EXPECT_THAT (output, HasSubstr ("32 voices imported, 1 message skipped, into "));
    // The trim takes off the last newline, which would otherwise count as an empty line. What
    // remains is 32 voices, one skipped message and the summary.
    auto lines = juce::StringArray::fromLines (run.output.trim());
    EXPECT_EQ (lines.size(), 32 + 2);
    // Slot order and the order of a sort that ignores case need not agree, so the list is sorted
    // the way presetFilesIn sorts.
    auto sorted = playableBankNames;
    sorted.sort (true);
    EXPECT_EQ (presetFilesIn (presetRoot().getChildFile ("Imported/bank")), sorted);

    // Into a folder of the root's, and into one given by its full path.
    EXPECT_EQ (runRenderer ({"--import", bank.getFullPathName(), "--into", "Mine"}).exitCode, 0);
    EXPECT_EQ (presetFilesIn (presetRoot().getChildFile ("Mine")), sorted);
    const auto outside = home.getFolder().getChildFile ("out");
    EXPECT_EQ (
        runRenderer ({"--import", bank.getFullPathName(), "--into", outside.getFullPathName()}).exitCode, 0);
    EXPECT_EQ (presetFilesIn (outside), sorted);
}

TEST_F (RendererImport, FailsWhenNothingWasImported)
{
    // A hundred spaces count as text, so the message is the one for a text file.
    const auto garbage = writeFile (home.getFolder(), "garbage.syx", Bytes (100, 0x20));
    const auto bank = writeFile (home.getFolder(), "bank.syx", bankMessage (playableBank()));

    struct Case
    {
        juce::StringArray args;
        std::string says;
    };
    // The first two fail on the bank file, the third on the target folder although its bank is
    // good, and the last two on the arguments before any file is opened.
    const std::vector<Case> cases{
        {{"--import", garbage.getFullPathName()},
         "nothing imported from " + garbage.getFullPathName().toStdString() +
             ": the file is text, not SysEx (100 bytes"},
        {{"--import", home.getFolder().getChildFile ("none.syx").getFullPathName()}, "not a regular file"},
        {{"--import", bank.getFullPathName(), "--into", "../.."}, "leads out of the preset folder"},
        {{"--into", "Mine"}, "--into needs --import"},
        {{"--import"}, "needs a value"},
    };
    for (const auto& c : cases)
    {
        const auto run = runRenderer (c.args);
        EXPECT_NE (run.exitCode, 0) << c.says;
        // The text matters as much as the exit code: a renderer that did not start also gives a
        // code other than 0, but it prints none of these messages.
        EXPECT_THAT (run.output.toStdString(), HasSubstr (c.says));
    }
    // Checked once after all the runs: none of them may leave the folder behind, not even the one
    // with a good bank.
    EXPECT_FALSE (presetRoot().getChildFile ("Imported").exists());
    EXPECT_TRUE (OfflineRender::usage().contains ("--import FILE.syx"));
}
} // namespace
