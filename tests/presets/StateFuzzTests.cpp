// A short, seeded random-mutation run over the two state readers: host blobs through
// setStateInformation and preset texts through the preset loader. Whatever the input, nothing
// crashes, a refused input changes nothing, and every parameter ends finite and in range.

#include "presets/StateFormat.h"
#include "tests/presets/PresetTestSupport.h"

using namespace PresetTestSupport;

namespace
{
// clang-format off
const char* const tokens[] = {
    "<", ">", "/>", "</", "\"", "'", "=", "&", "&#", "&#x", ";", "&amp;", "&#0;", "&#x10FFFF;", "<!--", "-->",
    "<![CDATA[", "]]>", "<?", "?>", "<!DOCTYPE a [<!ENTITY e \"<a><a>\">]>", "&e;", "<a>", "</a>", "<a/>",
    "\xf0", "\xc0\xaf", "\xed\xa0\x80", "\xef\xbb\xbf", "nan", "-1e999", "1e39", "PARAM", "OrvaneFM", "orvanefm",
    " value=\"", " id=\"", "presetName", "factoryVersion", "\r\n", "\t",
};
// clang-format on

class Mutator
{
public:
    // The same seed gives the same sequence of mutants, so the "mutant" number in a failure
    // message is enough to reproduce it.
    explicit Mutator (juce::int64 seed)
        : random (seed)
    {
    }

    // Works on a copy and applies one to four edits in a row, each chosen at random. The original
    // stays as it was, so damage does not build up from one call to the next.
    juce::MemoryBlock mutate (const juce::MemoryBlock& original)
    {
        std::vector<char> bytes (static_cast<const char*> (original.getData()),
                                 static_cast<const char*> (original.getData()) + original.getSize());

        for (int steps = 1 + random.nextInt (4); --steps >= 0;)
        {
            // Size and position are taken anew in each step because the step before may have
            // changed the length. For an empty buffer the position is 0, which is still a valid
            // place to insert at.
            const auto size = (int) bytes.size();
            const auto at = size > 0 ? random.nextInt (size) : 0;

            switch (random.nextInt (7))
            {
            case 0:
                if (size > 0)
                    bytes[(size_t) at] ^= (char) (1 << random.nextInt (8));
                break;
            case 1:
                if (size > 0)
                    bytes[(size_t) at] = (char) random.nextInt (256);
                break;
            case 2:
            {
                // Whole XML fragments and broken UTF-8 sequences go in as one piece, because
                // flipping single bytes would seldom produce them.
                const auto* token = tokens[random.nextInt ((int) std::size (tokens))];
                bytes.insert (bytes.begin() + at, token, token + std::strlen (token));
                break;
            }
            case 3:
                // Removes 1 to 64 bytes, cut off at the end of the buffer. With size 10, position
                // 8 and a draw of 20, the end is min (10, 29) = 10 and two bytes go. An empty
                // buffer gives an empty range.
                bytes.erase (bytes.begin() + at,
                             bytes.begin() + juce::jmin (size, at + 1 + random.nextInt (64)));
                break;
            case 4:
            {
                const auto length = juce::jmin (size - at, 1 + random.nextInt (256));
                // The piece is copied out first, because a vector must not be given a range of its
                // own elements to insert.
                const std::vector<char> copy (bytes.begin() + at, bytes.begin() + at + length);
                // The upper bound of size + 1 lets the copy also land behind the last byte.
                bytes.insert (bytes.begin() + random.nextInt (size + 1), copy.begin(), copy.end());
                break;
            }
            case 5:
                // Cuts the tail off. A buffer that isn't empty loses at least one byte, and
                // position 0 leaves nothing.
                bytes.resize ((size_t) at);
                break;
            default:
                // The blob's length field, when there is one.
                if (size >= 8)
                {
                    // Half of the lengths are any 32-bit value, negative ones included when read
                    // as signed. The others lie below twice the buffer size, so they fall just
                    // short of or just past the real end.
                    const auto length =
                        (juce::uint32) (random.nextBool() ? random.nextInt() : random.nextInt (size * 2));
                    // Writes the length to bytes 4 to 7, lowest byte first: 300 is stored as 0x2c,
                    // 0x01, 0, 0.
                    for (int b = 0; b < 4; ++b)
                        bytes[(size_t) (4 + b)] = (char) ((length >> (8 * b)) & 0xff);
                }
                break;
            }
        }

        return {bytes.data(), bytes.size()};
    }

private:
    juce::Random random;
};

// Holds the checks that both fuzz tests make after each mutant. Their ASSERT macros leave only the
// helper that contains them, so after a failure there the calling loop goes on with the next
// mutant.
class StateFuzz : public FreshProcessor
{
protected:
    // A state that was accepted once stays readable after the next save.
    void expectSavedStateReadable()
    {
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        ASSERT_NE (StateFormat::readStateBlob (saved.getData(), (int) saved.getSize()), nullptr);
    }

    void expectEveryParameterInRange()
    {
        for (auto* parameter : processor->getParameters())
        {
            // Casting to a reference throws if a parameter is not a ranged one, so such a
            // parameter can't be skipped unnoticed.
            const auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
            const auto value = ranged.convertFrom0to1 (parameter->getValue());
            const auto& range = ranged.getNormalisableRange();
            ASSERT_TRUE (std::isfinite (parameter->getValue())) << ranged.paramID;
            ASSERT_GE (value, range.start) << ranged.paramID;
            ASSERT_LE (value, range.end) << ranged.paramID;
            // The raw value is an atomic float kept apart from the normalised value, so it is
            // checked on its own.
            ASSERT_TRUE (std::isfinite (processor->parameters.getRawParameterValue (ranged.paramID)->load()));
        }
    }
};

TEST_F (StateFuzz, MutatedHostBlobsNeverCrashAndRefusalsChangeNothing)
{
    juce::MemoryBlock fullState;
    // Scrambled values give the full state content that differs from a freshly made processor.
    scrambleParameters (*processor, 1);
    processor->getStateInformation (fullState);
    // A tiny state gets its edits in the tags and attributes far more often than the long one. It
    // also holds a value above the top of its range, 7 where output ends at 6, and a child that is
    // no parameter.
    const auto smallState =
        blobAround ("<OrvaneFM presetName=\"x\"><PARAM id=\"output\" value=\"7\"/><X/></OrvaneFM>");

    Mutator mutator (20261230);
    int accepted = 0;

    for (int i = 0; i < 3000; ++i)
    {
        const auto blob = mutator.mutate (i % 2 == 0 ? fullState : smallState);
        const auto before = parameterValues (*processor);
        const auto nameBefore = manager().getCurrentPresetName();

        // The expected outcome is worked out with the format functions before the processor sees
        // the blob. If they refuse it, the processor has to leave the parameters and the preset
        // name alone.
        const auto xml = StateFormat::readStateBlob (blob.getData(), (int) blob.getSize());
        const bool acceptable =
            xml != nullptr &&
            StateFormat::makeStateTree (*xml, "OrvaneFM", processor->getParameters()).isValid();

        processor->setStateInformation (blob.getData(), (int) blob.getSize());

        if (acceptable)
        {
            ++accepted;
            expectSavedStateReadable();
        }
        else
        {
            ASSERT_EQ (parameterValues (*processor), before) << "mutant " << i;
            ASSERT_EQ (manager().getCurrentPresetName(), nameBefore) << "mutant " << i;
        }
        expectEveryParameterInRange();
    }

    // The run reaches both outcomes often enough to mean something.
    EXPECT_GT (accepted, 100);
    EXPECT_LT (accepted, 2900);
}

TEST_F (StateFuzz, MutatedPresetFilesNeverCrashAndRefusalsChangeNothing)
{
    juce::MemoryBlock factoryFile;
    ASSERT_TRUE (
        presetRoot().getChildFile ("Factory/Keys/Tine Piano.ovfmpreset").loadFileAsData (factoryFile));

    Mutator mutator (7);
    const auto file = presetRoot().getChildFile ("Fuzzed.ovfmpreset");
    int loaded = 0;

    for (int i = 0; i < 1500; ++i)
    {
        // Each mutant starts from the intact factory file, not from the mutant before it.
        const auto text = mutator.mutate (factoryFile);
        const auto before = parameterValues (*processor);
        // Setting the name in each round keeps a "Fuzzed" left by an earlier successful load from
        // being taken for the result of this one.
        manager().setCurrentPresetName ("Before");

        ASSERT_TRUE (file.replaceWithData (text.getData(), text.getSize()));
        // Here the loader's own answer picks the branch: success must rename the preset, and
        // failure must leave both name and values as they were.
        if (manager().loadPreset ("Fuzzed"))
        {
            ++loaded;
            ASSERT_EQ (manager().getCurrentPresetName(), "Fuzzed");
            expectSavedStateReadable();
        }
        else
        {
            ASSERT_EQ (parameterValues (*processor), before) << "mutant " << i;
            ASSERT_EQ (manager().getCurrentPresetName(), "Before");
        }
        expectEveryParameterInRange();
    }

    // Bounds on both sides show that the mutations neither ruin nearly all files nor leave nearly
    // all of them loadable.
    EXPECT_GT (loaded, 50);
    EXPECT_LT (loaded, 1450);
}
} // namespace
