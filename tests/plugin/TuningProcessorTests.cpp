// The processor's tuning: loading texts and files on the message thread, the host state that
// carries it (and the parameter tree and presets that do not), and the notes that play it.

#include "plugin/OrvaneFMProcessor.h"
#include "presets/StateFormat.h"
#include "presets/TuningState.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TempFolderTest.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
std::string equalScale (int steps, const std::string& description)
{
    std::string text = "! tuning.scl\r\n" + description + "\r\n " + std::to_string (steps) + "\r\n!\r\n";
    for (int k = 1; k <= steps; ++k)
        text += std::to_string (1200.0 * k / steps) + " cents\r\n";
    return text;
}

// Texts as files have them: comments, CRLF, a tab, text after the values, a non-ASCII description.
const std::string nineteen = equalScale (19, "19 \xc3\xa9gal\tsteps <&> \"q\"");
const std::string mapping432 = "! 432.kbm\n0\n0\n127\n60\n69\n432.0\n0\n";

// One sine carrier; the chain's effects are off by default.
void singleSine (OrvaneFMProcessor& processor)
{
    auto& p = processor.parameters;
    TestHelpers::setParameter (p, "algorithm", 0.0f);
    for (const auto* id : {"op2Level", "op3Level", "op4Level"})
        TestHelpers::setParameter (p, id, 0.0f);
    TestHelpers::setParameter (p, "op1Level", 99.0f);
    TestHelpers::setParameter (p, "op1Sustain", 1.0f);
    TestHelpers::setParameter (p, "spread", 0.0f);
}

double playedHz (OrvaneFMProcessor& processor, int key)
{
    constexpr int blockSize = 256;
    processor.setPlayConfigDetails (0, 2, 48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    std::vector<float> left;
    for (int b = 0; b < 100; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
        processor.processBlock (buffer, midi);
        if (b >= 20)
            for (int i = 0; i < blockSize; ++i)
                left.push_back (buffer.getSample (0, i));
    }
    return EngineTest::measureFrequency (left, 48000.0);
}

double centsBetween (double hz, double referenceHz) { return 1200.0 * std::log2 (hz / referenceHz); }

juce::MemoryBlock stateOf (OrvaneFMProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

// A folder of each test's own: the tests of this fixture run in parallel processes.
using TuningFiles = TestSupport::TempFolderTest;
} // namespace

TEST (ProcessorTuning, TheHostStateCarriesTheTuningByteForByte)
{
    OrvaneFMProcessor source;
    ASSERT_TRUE (source.getTuningManager().loadTexts (nineteen, mapping432).wasOk());
    TestHelpers::setParameter (source.parameters, "transpose", 3.0f);
    const auto blob = stateOf (source);

    OrvaneFMProcessor restored;
    singleSine (restored);
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (restored.getTuningManager().getTuning().getScaleText(), nineteen);
    EXPECT_EQ (restored.getTuningManager().getTuning().getMappingText(), mapping432);
    EXPECT_EQ (restored.getTuningManager().getDescription(),
               juce::String::fromUTF8 ("19 \xc3\xa9gal\tsteps <&> \"q\""));
    EXPECT_EQ (*restored.parameters.getRawParameterValue ("transpose"), 3.0f) << "the parameters load too";

    // Neither the live tree (and so no preset saved from it) holds the element; the state does.
    EXPECT_FALSE (restored.parameters.copyState().getChildWithName (TuningState::treeType).isValid());
    EXPECT_FALSE (source.parameters.copyState().getChildWithName (TuningState::treeType).isValid());
    const auto again = xmlOf (stateOf (restored));
    ASSERT_NE (again, nullptr);
    EXPECT_NE (again->getChildByName ("Tuning"), nullptr);

    // The restored instance plays it: key 70 one step of 19 above 432 Hz, transposed by 3 st.
    TestHelpers::setParameter (restored.parameters, "transpose", 0.0f);
    EXPECT_NEAR (centsBetween (playedHz (restored, 70), 432.0 * std::exp2 (1.0 / 19.0)), 0.0, 0.1);
}

TEST (ProcessorTuning, StatesWithoutATuningPlayStandardTuning)
{
    OrvaneFMProcessor standard;
    const auto oldState = stateOf (standard);
    const auto xml = xmlOf (oldState);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("Tuning"), nullptr) << "standard tuning adds nothing to the state";

    OrvaneFMProcessor tuned;
    singleSine (tuned);
    ASSERT_TRUE (tuned.getTuningManager().loadTexts (nineteen, "").wasOk());
    tuned.setStateInformation (oldState.getData(), (int) oldState.getSize());
    EXPECT_TRUE (tuned.getTuningManager().isStandard());
    EXPECT_EQ (tuned.getTuningManager().getDescription(), "12 equal");
    singleSine (tuned);
    EXPECT_NEAR (centsBetween (playedHz (tuned, 70), 440.0 * std::exp2 (1.0 / 12.0)), 0.0, 0.1);
}

// A tuning element that came into the live tree some other way (a preset file edited by hand) is
// neither saved nor taken for the current tuning.
TEST (ProcessorTuning, OnlyTheCurrentTuningIsSaved)
{
    OrvaneFMProcessor processor;
    auto live = processor.parameters.copyState();
    live.appendChild (TuningState::toValueTree (*Tuning::fromTexts (nineteen, "").value), nullptr);
    processor.parameters.replaceState (live);

    auto xml = xmlOf (stateOf (processor));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("Tuning"), nullptr);

    ASSERT_TRUE (processor.getTuningManager().loadTexts ("", mapping432).wasOk());
    xml = xmlOf (stateOf (processor));
    ASSERT_NE (xml, nullptr);
    int tunings = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("Tuning"))
    {
        ++tunings;
        const auto saved = TuningState::fromValueTree (juce::ValueTree::fromXml (*child));
        ASSERT_TRUE (saved);
        EXPECT_EQ (saved.value->getScaleText(), "");
        EXPECT_EQ (saved.value->getMappingText(), mapping432);
    }
    EXPECT_EQ (tunings, 1);
}

// The largest state the processor can be made to write: both tuning files at the readers' limit,
// of the text that grows most as XML and with the longest file names, every parameter learnt, a
// preset name as long as a path, and an unknown attribute filling the live tree to its own limit.
// It must all load again.
TEST_F (TuningFiles, TheLargestStateItWritesLoadsAgainWhole)
{
    const auto fill = [] (const std::string& tail)
    {
        std::string text;
        while (text.size() + 6 + tail.size() <= ScalaFiles::maximumFileBytes)
            text += "!\"&<\t\n";
        return text + tail;
    };
    const auto scale = fill ("edge\n1\n2/1\n");
    const auto mapping = fill ("0\n0\n127\n60\n69\n440.0\n0\n");
    ASSERT_GT (scale.size(), ScalaFiles::maximumFileBytes - 6);

    OrvaneFMProcessor source;
    {
        // The live tree at its limit: what the state reader keeps of an unknown attribute.
        auto live = source.parameters.copyState();
        const auto room = (int) StateFormat::maximumWrittenBytes -
                          (int) StateFormat::toPresetFileText (live).getNumBytesAsUTF8();
        live.setProperty ("future", juce::String::repeatedString ("x", room - 100), nullptr);
        ASSERT_LE ((size_t) StateFormat::toPresetFileText (live).getNumBytesAsUTF8(),
                   StateFormat::maximumWrittenBytes);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*live.createXml(), blob);
        source.setStateInformation (blob.getData(), (int) blob.getSize());
        ASSERT_TRUE (source.parameters.copyState().hasProperty ("future"));
    }
    const auto scaleName = std::string (251, '"') + ".scl", mappingName = std::string (251, '&') + ".kbm";
    const auto writeDirectly = [this] (const std::string& name, const std::string& text)
    {
        // Not through a temporary file, whose longer name the file system would refuse.
        const auto file = folder.getChildFile (name);
        std::ofstream (file.getFullPathName().toStdString(), std::ios::binary) << text;
        return file;
    };
    ASSERT_TRUE (source.getTuningManager()
                     .loadFiles (writeDirectly (scaleName, scale), writeDirectly (mappingName, mapping))
                     .wasOk());
    ASSERT_EQ (source.getTuningManager().getFileNames().scale, juce::String (scaleName));
    TestHelpers::setParameter (source.parameters, "transpose", 7.0f);
    const auto name = juce::String::repeatedString ("\"", 4000);
    source.getPresetManager().setCurrentPresetName (name);
    auto& map = source.getMidiLearn();
    int bound = 0;
    for (int controller = 0; controller < MidiLearn::numControllers && bound < map.getNumParameters();
         ++controller)
        if (MidiLearn::isLearnable (controller))
        {
            map.beginLearning (bound++);
            map.handleController (controller, 0);
        }
    ASSERT_EQ (bound, map.getNumParameters());

    const auto blob = stateOf (source);
    EXPECT_LE (blob.getSize() - 9, StateFormat::maximumStateBytes);

    OrvaneFMProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (*restored.parameters.getRawParameterValue ("transpose"), 7.0f);
    EXPECT_EQ (restored.getPresetManager().getCurrentPresetName(), name);
    EXPECT_TRUE (restored.getTuningManager().getTuning().getScaleText() == scale) << "the scale";
    EXPECT_TRUE (restored.getTuningManager().getTuning().getMappingText() == mapping) << "the mapping";
    EXPECT_EQ (restored.getTuningManager().getFileNames().scale, juce::String (scaleName));
    EXPECT_EQ (restored.getTuningManager().getFileNames().mapping, juce::String (mappingName));
    for (int i = 0; i < map.getNumParameters(); ++i)
        EXPECT_EQ (restored.getMidiLearn().getControllerFor (i), map.getControllerFor (i)) << i;
    EXPECT_TRUE (restored.parameters.copyState().hasProperty ("future"));
}

// Earlier builds saved the texts themselves; such a state still brings its tuning. A saved text
// that is not valid base64 is refused like a bad file, and the tuning stays.
TEST (ProcessorTuning, StatesOfEarlierBuildsKeepTheirTuning)
{
    OrvaneFMProcessor source;
    auto xml = xmlOf (stateOf (source));
    ASSERT_NE (xml, nullptr);
    auto* element = xml->createNewChildElement ("Tuning");
    element->setAttribute ("scale", juce::String::fromUTF8 (nineteen.c_str()));
    element->setAttribute ("mapping", juce::String (mapping432));
    element->setAttribute ("scaleFile", "19.scl");
    element->setAttribute ("mappingFile", juce::String::repeatedString ("m", 256)); // longer than a file name
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);

    OrvaneFMProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (restored.getTuningManager().getTuning().getScaleText(), nineteen);
    EXPECT_EQ (restored.getTuningManager().getTuning().getMappingText(), mapping432);
    EXPECT_EQ (restored.getTuningManager().getFileNames().scale, "19.scl");
    EXPECT_EQ (restored.getTuningManager().getFileNames().mapping, "")
        << "a name no file can have is dropped";

    for (const auto* bad : {"not base64!", "QUJD=", "QQ"})
    {
        SCOPED_TRACE (bad);
        auto broken = xmlOf (stateOf (source));
        broken->createNewChildElement ("Tuning")->setAttribute ("scaleBase64", bad);
        juce::AudioProcessor::copyXmlToBinary (*broken, blob);
        restored.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (restored.getTuningManager().getTuning().getScaleText(), nineteen);
    }
}

TEST (ProcessorTuning, ABadTuningIsRefusedWithItsLineAndChangesNothing)
{
    OrvaneFMProcessor processor;
    ASSERT_TRUE (processor.getTuningManager().loadTexts (nineteen, mapping432).wasOk());

    struct Case
    {
        const char* name;
        std::string scale, mapping;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"negative ratio", "bad\n2\n3/2\n-2/1\n", "", 4, "Scale line 4"},
        {"note count", "bad\nmany\n", "", 2, "Scale line 2"},
        {"reference frequency", "", "0\n0\n127\n60\n69\nloud\n0\n", 6, "Mapping line 6"},
        {"degree beyond the scale", "", "1\n0\n127\n60\n60\n440\n1\n13\n", 8, "Mapping line 8"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = processor.getTuningManager().loadTexts (c.scale, c.mapping);
        EXPECT_FALSE (result.wasOk());
        EXPECT_EQ (result.error.line, c.line);
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.says)) << result.getErrorMessage();
        EXPECT_EQ (processor.getTuningManager().getTuning().getScaleText(), nineteen);
        EXPECT_EQ (processor.getTuningManager().getTuning().getMappingText(), mapping432);
    }

    // A state whose saved tuning does not parse loads its parameters and keeps the tuning.
    OrvaneFMProcessor other;
    TestHelpers::setParameter (other.parameters, "transpose", -5.0f);
    auto xml = xmlOf (stateOf (other));
    ASSERT_NE (xml, nullptr);
    xml->createNewChildElement ("Tuning")->setAttribute ("scale", "broken\n1\n0/0\n");
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (*processor.parameters.getRawParameterValue ("transpose"), -5.0f);
    EXPECT_EQ (processor.getTuningManager().getTuning().getScaleText(), nineteen);

    processor.getTuningManager().reset();
    EXPECT_TRUE (processor.getTuningManager().isStandard());
    EXPECT_EQ (processor.getTuningManager().getDescription(), "12 equal");
}

TEST_F (TuningFiles, FilesLoadWholeOrEachHalfAlone)
{
    OrvaneFMProcessor processor;
    const auto scale = write ("19.scl", nineteen);
    const auto mapping = write ("432.kbm", mapping432);

    ASSERT_TRUE (processor.getTuningManager().loadScaleFile (scale).wasOk());
    EXPECT_EQ (processor.getTuningManager().getTuning().getMappingText(), "");
    ASSERT_TRUE (processor.getTuningManager().loadMappingFile (mapping).wasOk());
    EXPECT_EQ (processor.getTuningManager().getTuning().getScaleText(), nineteen)
        << "a new mapping keeps the scale";
    ASSERT_TRUE (processor.getTuningManager().loadFiles ({}, mapping).wasOk());
    EXPECT_EQ (processor.getTuningManager().getTuning().getScaleText(), "")
        << "no scale file is the standard scale";

    const auto missing = processor.getTuningManager().loadFiles (folder.getChildFile ("none.scl"), mapping);
    EXPECT_FALSE (missing.wasOk());
    EXPECT_TRUE (missing.getErrorMessage().contains ("none.scl")) << missing.getErrorMessage();
    const auto bad =
        processor.getTuningManager().loadMappingFile (write ("bad.kbm", "0\n0\n127\n60\n69\n440\n"));
    EXPECT_FALSE (bad.wasOk());
    EXPECT_EQ (bad.error.line, 7) << bad.getErrorMessage(); // the octave degree is missing after line 6
    EXPECT_EQ (processor.getTuningManager().getTuning().getMappingText(), mapping432);
}

// The names of the loaded files, for the editor to show: each load keeps the other file's name,
// the host state carries them, and states saved before they existed still load.
TEST_F (TuningFiles, TheLoadedFilesAreNamedAndTheNamesTravelWithTheState)
{
    OrvaneFMProcessor processor;
    const auto names = [&processor]
    {
        const auto n = processor.getTuningManager().getFileNames();
        return std::pair (n.scale, n.mapping);
    };
    using Names = std::pair<juce::String, juce::String>;
    EXPECT_EQ (names(), Names());

    const auto changesBefore = processor.getTuningManager().getChangeCount();
    ASSERT_TRUE (processor.getTuningManager().loadMappingFile (write ("432.kbm", mapping432)).wasOk());
    EXPECT_EQ (names(), Names ("", "432.kbm")) << "the standard scale has no file";
    ASSERT_TRUE (processor.getTuningManager().loadScaleFile (write ("19-equal.scl", nineteen)).wasOk());
    EXPECT_EQ (names(), Names ("19-equal.scl", "432.kbm"));
    EXPECT_EQ (processor.getTuningManager().getChangeCount(), changesBefore + 2);

    // A file that does not load changes neither the tuning nor the names.
    EXPECT_FALSE (processor.getTuningManager().loadScaleFile (write ("bad.scl", "! bad\nbad\nx\n")).wasOk());
    EXPECT_EQ (names(), Names ("19-equal.scl", "432.kbm"));
    EXPECT_EQ (processor.getTuningManager().getChangeCount(), changesBefore + 2);

    const auto blob = stateOf (processor);
    OrvaneFMProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (restored.getTuningManager().getFileNames().scale, "19-equal.scl");
    EXPECT_EQ (restored.getTuningManager().getFileNames().mapping, "432.kbm");

    // A state from before: the texts without names.
    auto xml = xmlOf (blob);
    auto* element = xml->getChildByName (TuningState::treeType);
    ASSERT_NE (element, nullptr);
    element->removeAttribute (TuningState::scaleFileProperty);
    element->removeAttribute (TuningState::mappingFileProperty);
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (*xml, old);
    OrvaneFMProcessor fromOld;
    fromOld.setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_FALSE (fromOld.getTuningManager().isStandard());
    EXPECT_EQ (fromOld.getTuningManager().getTuning().getScaleText(), nineteen);
    EXPECT_EQ (fromOld.getTuningManager().getFileNames().scale, "");

    // Standard tuning, or texts given without files, name nothing.
    processor.getTuningManager().reset();
    EXPECT_EQ (names(), Names());
    ASSERT_TRUE (processor.getTuningManager().loadTexts (nineteen, "").wasOk());
    EXPECT_EQ (names(), Names());
    ASSERT_TRUE (
        processor.getTuningManager().loadFiles (juce::File(), write ("432.kbm", mapping432)).wasOk());
    EXPECT_EQ (names(), Names ("", "432.kbm"));
}
