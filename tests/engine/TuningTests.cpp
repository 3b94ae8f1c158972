/*
 * Checks how scale and keyboard-mapping texts become a table with one pitch per key, and how that
 * table answers for positions between keys. Accepted texts mostly go through load, which records a
 * failure if they are refused, and the resulting frequencies are compared in cents. Refusals call
 * Tuning::fromTexts directly, since there the error message is the result under test. The lookup
 * and limit tests work on a TuningTable itself, where a pitch is counted in standard keys, so
 * standard tuning stores each key's own number. The file tests read from a temporary folder and
 * cover what is refused before any parsing.
 */
#include "files/ScalaFiles.h"
#include "files/Tuning.h"
#include "tests/engine/TuningTestTexts.h"
#include "tests/support/TempFolderTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#if JUCE_LINUX || JUCE_MAC
#include <sys/stat.h>
#endif

namespace
{
using namespace TuningTestTexts;

// Takes a fractional key too, as every 12 keys double the frequency: 69 gives 440 Hz, 57 gives 220
// Hz.
double standardHz (double key) { return 440.0 * std::exp2 ((key - 69.0) / 12.0); }

// Signed distance, 1200 per doubling, so that one tolerance is equally strict for low and high
// keys: 0.001 cents is about 0.00025 Hz at 440 Hz. A frequency of zero or NaN gives no finite
// distance and so fails EXPECT_NEAR.
double centsBetween (double hz, double referenceHz) { return 1200.0 * std::log2 (hz / referenceHz); }

// The steps are whole hundreds of cents, which lets the test below demand the exact identity and
// not just a close match.
const std::string twelveEqualInCents = "! 12.scl\n!\n12 equal steps\n 12\n!\n"
                                       " 100.0\n 200.0\n 300.0\n 400.0\n 500.0\n 600.0\n"
                                       " 700.0\n 800.0\n 900.0\n 1000.0\n 1100.0\n 1200.0\n";

std::string equalScale (int steps)
{
    std::string text = "equal " + std::to_string (steps) + "\n" + std::to_string (steps) + "\n";
    // Starts at 1 because a scale text does not list degree 0, the unison; its last entry is the
    // period.
    for (int k = 1; k <= steps; ++k)
        text += std::to_string (1200.0 * k / steps) + "\n";
    return text;
}

// The final "2" has no dot, so it is the ratio 2/1, an octave, and not two cents.
const std::string justIntonation = "! ji12.scl\n5-limit just intonation\n12\n!\n"
                                   "16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2\n";
// Seven notes to the octave: laid on consecutive keys without a mapping, the octave of key 60 is
// key 67, not 72.
const std::string justMajor = "just major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";

TEST (Tuning, TwelveEqualAsAScaleFileIsStandardTuning)
{
    // The same scale in two spellings, "100.0" and "100.000000", with and without comment lines
    // and leading spaces.
    for (const auto& scale : {twelveEqualInCents, equalScale (12)})
    {
        const auto tuning = load (scale, "");
        for (int key = 0; key < TuningTable::numKeys; ++key)
        {
            EXPECT_NEAR (centsBetween (tuning.getFrequencyHz (key), standardHz (key)), 0.0, 0.001) << key;
            EXPECT_TRUE (tuning.getTable().isMapped (key));
        }
    }
    // Exact steps give the exact identity, so the engine can skip the lookup.
    EXPECT_TRUE (load (twelveEqualInCents, "").getTable().identity);
    // Key 69 is 440 Hz in this scale as well, but its neighbours differ from standard tuning, so
    // one matching key must not be enough for the flag.
    EXPECT_FALSE (load (equalScale (19), "").getTable().identity);
}

// Each case gives the texts, some keys with the frequency worked out by hand, and keys that must
// be unmapped. In the just major case without a mapping, key 69 is nine degrees above key 60: one
// period of seven plus degree 2, so 2 x 5/4 = 2.5, and key 60 is 440 / 2.5 = 176 Hz. On the white
// keys the same scale puts degree 5, a 5/3, on key 69, which makes key 60 264 Hz.
TEST (Tuning, ScalesAndMappingsGiveTheirFrequencies)
{
    // Standard tuning's key 60, 440 x 2^(-9/12), rounded to the digits that the mapping texts
    // below also use.
    const double middleC = 261.6255653;
    const struct
    {
        const char* name;
        std::string scale, mapping;
        std::vector<std::pair<int, double>> keyHz;
        // Unmapped entries repeat with the pattern in both directions. With only five of twelve
        // entries given, key 65 has none, and neither has key 53, which is the same place in the
        // pattern one octave down.
        std::vector<int> unmappedKeys;
    } cases[] = {
        // Without a mapping, degree 0 is on note 60 and note 69 is 440 Hz.
        {"19 equal",
         equalScale (19),
         "",
         {{69, 440.0},
          {88, 880.0},
          {50, 220.0},
          {60, 440.0 * std::exp2 (-9.0 / 19.0)},
          {70, 440.0 * std::exp2 (1.0 / 19.0)}},
         {}},
        {"just major, standard mapping: note 69 is degree 9 = 2 x 5/4",
         justMajor,
         "",
         {{60, 176.0},
          {61, 198.0},
          {64, 264.0},
          {65, 293.0 + 1.0 / 3.0},
          {66, 330.0},
          {67, 352.0},
          {69, 440.0},
          {53, 88.0}},
         {}},
        {"just intonation on middle C",
         justIntonation,
         mapping (12, 0, 127, 60, 60, "261.6255653", 12,
                  {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}),
         {{60, middleC},
          {61, middleC * 16 / 15},
          {64, middleC * 5 / 4},
          {67, middleC * 3 / 2},
          {69, middleC * 5 / 3},
          {72, middleC * 2},
          {48, middleC / 2},
          {59, middleC * 15 / 16}},
         {}},
        {"the reference note and frequency are honoured",
         twelveEqualInCents,
         mapping (0, 0, 127, 60, 69, "432.0", 12),
         {{69, 432.0}, {81, 864.0}, {60, 432.0 * std::exp2 (-9.0 / 12.0)}},
         {}},
        {"reference on a key that is not degree 0",
         justMajor,
         mapping (0, 0, 127, 62, 64, "300", 7),
         {{64, 300.0}, {62, 300.0 / (5.0 / 4.0)}, {69, 300.0 / (5.0 / 4.0) * 2.0}},
         {}},
        {"a seven-note scale on the white keys",
         justMajor,
         mapping (12, 0, 127, 60, 69, "440", 7, whiteKeys),
         {{69, 440.0}, {60, 264.0}, {62, 297.0}, {64, 330.0}, {72, 528.0}, {48, 132.0}, {71, 495.0}},
         {61, 63, 66, 68, 70, 73, 49}},
        {"entries left out at the end are unmapped",
         twelveEqualInCents,
         mapping (12, 0, 127, 60, 60, "261.6255653", 12,
                  {"0", "1", "2", "3", "4", "", " ", "! blank lines may end it"}),
         {{64, middleC * std::exp2 (4.0 / 12.0)}, {72, middleC * 2.0}},
         {65, 71, 59, 53}},
        {"a short pattern shifted by the octave degree; 0 means the scale's size",
         twelveEqualInCents,
         mapping (7, 0, 127, 60, 60, "261.6255653", 0, {"0", "2", "4", "5", "7", "9", "11"}),
         {{61, middleC * std::exp2 (2.0 / 12.0)},
          {67, middleC * 2.0},
          {59, middleC * std::exp2 (-1.0 / 12.0)},
          {53, middleC / 2.0}},
         {}},
        {"keys outside first..last play nothing",
         twelveEqualInCents,
         mapping (0, 21, 108, 60, 69, "440", 12),
         {{21, 27.5}, {108, standardHz (108)}},
         {0, 20, 109, 127}},
        {"a mapping alone applies to 12 equal",
         "",
         mapping (0, 0, 127, 60, 69, "415.3", 12),
         {{69, 415.3}, {57, 207.65}},
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A refused text is reported by load and leaves a default Tuning, so the remaining cases
        // still run.
        const auto tuning = load (c.scale, c.mapping);
        for (const auto& [key, hz] : c.keyHz)
        {
            // Checked apart from the frequency because an unmapped key also has a pitch in the
            // table, taken from its mapped neighbours.
            EXPECT_TRUE (tuning.getTable().isMapped (key)) << key;
            EXPECT_NEAR (centsBetween (tuning.getFrequencyHz (key), hz), 0.0, 0.001) << key;
        }
        for (const auto key : c.unmappedKeys)
            EXPECT_FALSE (tuning.getTable().isMapped (key)) << key;
    }
}

// A dot decides the form: "5" is the ratio 5/1, about 2786.3 cents, while "-5.0" is five cents
// down. Ratios below one are allowed, so 10/20 is -1200 cents.
TEST (Tuning, ScaleFilesReadEveryPitchForm)
{
    // Comments anywhere, a byte-order mark, CR LF and lone CR line ends, tabs, remarks after values.
    const std::string text = "\xEF\xBB\xBF! forms.scl\r\n!\r\n  Forms of pitch \t\r\n!\r 9 \r\n"
                             "81/64\n408.0\n\t408.\n5\n-5.0\n10/20\n100.0 cents\n 100.0 C#\n 5/4   E\\\n"
                             "extra lines after the last pitch are ignored\n";
    // Parsed without building a tuning, so that the pitches can be compared in cents before any
    // mapping or limit applies to them.
    const auto scale = ScalaFiles::parseScale (text);
    ASSERT_TRUE (scale) << scale.error.message;
    EXPECT_EQ (scale.value->description, "Forms of pitch");

    const double expected[] = {
        1200.0 * std::log2 (81.0 / 64.0), 408.0, 408.0, 1200.0 * std::log2 (5.0), -5.0, -1200.0, 100.0, 100.0,
        1200.0 * std::log2 (1.25)};
    // Must hold before the loop indexes both arrays. It also shows that the line after the ninth
    // pitch was not taken for a tenth.
    ASSERT_EQ (scale.value->pitchCents.size(), std::size (expected));
    for (size_t k = 0; k < std::size (expected); ++k)
        EXPECT_NEAR (scale.value->pitchCents[k], expected[k], 1e-9) << k;

    // The smallest scale: no pitches, the empty description; every key plays the reference.
    const auto unison = load ("\n0\n", "");
    // An empty first line counts as a description; only a text that ends before any such line is
    // refused for lacking one.
    EXPECT_EQ (unison.getDescription(), "");
    EXPECT_NEAR (unison.getFrequencyHz (20), 440.0, 1e-9);
    EXPECT_NEAR (unison.getFrequencyHz (100), 440.0, 1e-9);
}

TEST (Tuning, BadFilesAreRefusedWithTheirLine)
{
    // The comment line alone exceeds the limit and a valid scale follows it, so size is the only
    // ground for refusal.
    const std::string tooLarge =
        "! " + std::string (ScalaFiles::maximumFileBytes, 'a') + "\n" + twelveEqualInCents;
    std::string manyNotes = "many\n1025\n";
    for (int k = 1; k <= 1025; ++k)
        manyNotes += std::to_string (k) + ".0\n";
    // Used for degrees beyond the scale: 6 and 7 are refused, while 5, the period, is accepted in
    // a later test.
    const std::string degreesOf5 = "five\n5\n240.0\n480.0\n720.0\n960.0\n2/1\n";
    // A long value is quoted by its first 40 characters, here the 1 and 39 zeros, followed by
    // dots. The value itself, 1 with 306 zeros, still fits a double, so it is the range check that
    // refuses it.
    const std::string absurd =
        "Scale line 3: the pitch \"1" + std::string (39, '0') + "...\" is outside -38400..38400 cents";

    const struct
    {
        std::string scale, mapping;
        // Only a pointer: the string that absurd holds has to outlive the table, which is why it
        // is a named local.
        const char* message;
    } cases[] = {
        {"! only comments\n!\n", "", "Scale line 3: the description line is missing"},
        {"! no count\ndescription\n", "", "Scale line 3: the note count is missing"},
        {"description\n\n!\n", "", "Scale line 4: the note count is missing"},
        {"description\ntwelve\n", "", "Scale line 2: the note count \"twelve\" is not a whole number"},
        {"description\n12.0\n", "", "Scale line 2: the note count \"12.0\" is not a whole number"},
        {"description\n-3\n", "", "Scale line 2: the note count -3 is negative"},
        {manyNotes, "", "Scale line 2: 1025 notes, more than 1024"},
        {"description\n3\n100.0\n! two of three\n200.0\n", "", "Scale line 6: 3 notes announced, 2 found"},
        {"description\n3\n100.0\n-3/2\n2/1\n", "", "Scale line 4: the ratio \"-3/2\" is not positive"},
        {"description\n2\n0/5\n2/1\n", "", "Scale line 3: the ratio \"0/5\" is not positive"},
        {"description\n2\n3/0\n2/1\n", "", "Scale line 3: the ratio \"3/0\" is not positive"},
        {"description\n1\n0\n", "", "Scale line 3: the ratio \"0\" is not positive"},
        {"description\n1\n3/2/5\n", "",
         "Scale line 3: \"3/2/5\" is not a pitch (cents have a dot, ratios are a/b)"},
        {"description\n1\n.\n", "", "Scale line 3: \".\" is not a pitch (cents have a dot, ratios are a/b)"},
        {"description\n1\nfifth\n", "",
         "Scale line 3: \"fifth\" is not a pitch (cents have a dot, ratios are a/b)"},
        {"description\n1\n99999999999999999999/1\n", "",
         "Scale line 3: the ratio \"99999999999999999999/1\" has a term that is too large"},
        {"caf\xE9 (Latin-1)\n1\n2/1\n", "", "Scale line 1: not UTF-8 text"},
        {"description\n2\n100.0\n\xC0\xAF\n", "", "Scale line 4: not UTF-8 text"}, // an overlong "/"
        {"description\n1\n\xED\xA0\x80\n", "", "Scale line 3: not UTF-8 text"},    // a surrogate
        {"description\r1\r\r\xFF\r", "", "Scale line 4: not UTF-8 text"},          // lone CR line ends
        {"description\r\n2\r\n\r\n-1/2\r\n", "", "Scale line 4: the ratio \"-1/2\" is not positive"},
        {std::string ("description\n1\n2/1\0\n", 19), "", "Scale line 3: control character 0x00 is not text"},
        {tooLarge, "", "Scale file: larger than 1 MB"},
        {"absurd\n1\n1" + std::string (306, '0') + ".0\n", "", absurd.c_str()},
        {"description\n2\n100.0\n38400.01\n", "",
         "Scale line 4: the pitch \"38400.01\" is outside -38400..38400 cents"},
        {"description\n1\n-38400.5 below\n", "",
         "Scale line 3: the pitch \"-38400.5\" is outside -38400..38400 cents"},
        {"description\n1\n999999999999999999/1\n", "",
         "Scale line 3: the pitch \"999999999999999999/1\" is outside -38400..38400 cents"},
        {"description\n1\n1/999999999999999999\n", "",
         "Scale line 3: the pitch \"1/999999999999999999\" is outside -38400..38400 cents"},

        {"", "! no fields\n", "Mapping line 2: the map size is missing"},
        {"", "12\n0\n127\n60\n69\n", "Mapping line 6: the reference frequency is missing"},
        {"", "12\n0\n127\n60\n69\n440.0\n", "Mapping line 7: the octave degree is missing"},
        {"", "-1\n", "Mapping line 1: the map size -1 is negative"},
        {"", "0\n0\n128\n", "Mapping line 3: the last note 128 is outside 0..127"},
        {"", "0\n100\n20\n", "Mapping line 3: the last note 20 is below the first note 100"},
        {"", "0\n0\n127\nC4\n", "Mapping line 4: the middle note \"C4\" is not a whole number"},
        {"", mapping (0, 0, 127, 60, 69, "0.5", 12),
         "Mapping line 7: the reference frequency \"0.5\" Hz is outside 1 Hz..20 kHz"},
        {"", mapping (0, 0, 127, 60, 69, "20000.1", 12),
         "Mapping line 7: the reference frequency \"20000.1\" Hz is outside 1 Hz..20 kHz"},
        {"", mapping (0, 0, 127, 60, 69, "nan", 12),
         "Mapping line 7: the reference frequency \"nan\" is not a number"},
        {"", mapping (3, 0, 127, 60, 60, "440", 12, {"0", "y", "2"}),
         "Mapping line 11: the mapping entry \"y\" is neither a degree nor x"},
        {"", mapping (3, 0, 127, 60, 60, "440", 12, {"0", "-1", "2"}),
         "Mapping line 11: the degree -1 is negative"},
        {degreesOf5, mapping (3, 0, 127, 60, 60, "440", 5, {"0", "7", "2"}),
         "Mapping line 11: the degree 7 is beyond the scale's 5 notes"},
        {degreesOf5, mapping (3, 0, 127, 60, 60, "440", 6, {"0", "1", "2"}),
         "Mapping line 8: the octave degree 6 is beyond the scale's 5 notes"},
        {"", mapping (12, 0, 127, 60, 61, "440", 7, whiteKeys),
         "Mapping line 6: the reference note 61 is unmapped"},
        {"", "\xFF\n", "Mapping line 1: not UTF-8 text"},
        {"", mapping (12, 0, 127, 60, 69, "440", 12, {"0", "1", "2", "", "3"}),
         "Mapping line 13: a blank line inside the mapping entries (use x for an unmapped key)"},
        {"", mapping (3, 0, 127, 60, 60, "440", 12, {"0", " \t", "! a comment", "", "2"}),
         "Mapping line 11: a blank line inside the mapping entries (use x for an unmapped key)"},
    };

    for (const auto& c : cases)
    {
        // The refusal is expected here, whereas load would report it as a failure.
        const auto result = Tuning::fromTexts (c.scale, c.mapping);
        EXPECT_FALSE (result) << c.message;
        EXPECT_EQ (result.error.message, c.message);
        EXPECT_EQ (result.error.message.find ('\n'), std::string::npos);
    }
}

// Compares for equality without a tolerance, since the engine's rendering in standard tuning has
// to stay the same to the last bit.
TEST (Tuning, TheLookupIsTheIdentityForStandardTuning)
{
    const TuningTable standard;
    const auto fromFile = load (twelveEqualInCents, "").getTable();
    // Runs from -2 to 254 in thousandths, so positions below the first key and far above the last
    // must come back unchanged too, not held at the end keys.
    for (int step = -2000; step <= 2 * 127 * 1000; ++step)
    {
        // The small extra term moves positions off the even thousandths: step 60500 leaves
        // remainder 6 and gives 60.5006.
        const float position = (float) step / 1000.0f + (float) (step % 7) * 1.0e-4f;
        ASSERT_EQ (standard.tunedPitch (position), position) << position;
        ASSERT_EQ (fromFile.tunedPitch (position), position) << position;
    }
    // NaN is unequal to itself, so it needs isnan. It has to come back as NaN without being used
    // as a key index.
    EXPECT_TRUE (std::isnan (standard.tunedPitch (std::numeric_limits<float>::quiet_NaN())));
}

// Pitches are logarithmic, so a straight line between them is a geometric path in hertz: keys 64
// and 65 are 330 and 352 Hz here, and halfway lies about 340.8 Hz, not 341.
TEST (Tuning, GlidesMoveInLogFrequencyAcrossUnmappedKeys)
{
    // The range 21 to 108 leaves unmapped keys at both ends as well as between the white keys.
    const auto table = load (justMajor, mapping (12, 21, 108, 60, 69, "440", 7, whiteKeys)).getTable();
    const auto at = [&] (int key) { return table.keyPitch[(size_t) key]; };

    // Between two keys the pitch moves on a straight line, so the frequency is their geometric mean halfway.
    EXPECT_NEAR (table.tunedPitch (64.5f), 0.5f * (at (64) + at (65)), 1e-5f);
    // A quarter of the way up, the lower key keeps three quarters of the weight.
    EXPECT_NEAR (table.tunedPitch (64.25f), 0.75f * at (64) + 0.25f * at (65), 1e-4f);

    // An unmapped key lies on the line between its mapped neighbours, so a glide does not bend there.
    EXPECT_FALSE (table.isMapped (61));
    // Keys 60 and 62 are 264 and 297 Hz, so the unmapped key between them stores about 280.0 Hz.
    EXPECT_NEAR (table.tunedPitch (61.0f), 0.5f * (at (60) + at (62)), 1e-5f);
    // The line spans two keys here, so half a key above 60 is only a quarter of the way to 62.
    EXPECT_NEAR (table.tunedPitch (60.5f), 0.75f * at (60) + 0.25f * at (62), 1e-4f);

    // Past the key range the pitch holds the last mapped key's.
    EXPECT_EQ (at (0), at (21));
    EXPECT_EQ (at (127), at (108));

    // An ascending scale gives a pitch that never falls along a glide.
    float previous = table.tunedPitch (-1.0f);
    // Covers -1.00 to 128.00 in hundredths, past both ends of the keyboard.
    for (int step = -100; step <= 12800; ++step)
    {
        const float pitch = table.tunedPitch ((float) step / 100.0f);
        // Equal pitches are allowed because the pitch is flat below key 21 and above key 108.
        ASSERT_GE (pitch, previous) << step;
        previous = pitch;
    }
}

// The readers limit single pitches, but the steps add up over the keyboard, so the table needs
// limits of its own.
TEST (Tuning, ExtremeScalesStayWithinFinitePitches)
{
    // One step per key, each 38400 cents or 384 standard keys: unlimited, key 127 would be at 69 +
    // 58 x 384 = 22341 and key 0 at 69 - 69 x 384 = -26427.
    const auto wide = load ("huge steps\n1\n38400.0\n", "").getTable();
    // Each key has a thousandth of the frequency of the one below: 20 kHz on key 0, 20 Hz on key
    // 1. Key 127 would be 2e-377 Hz, which a double can only hold as zero, and the logarithm of
    // zero is not finite.
    const auto narrow = load ("shrinking\n1\n1/1000\n", mapping (0, 0, 127, 0, 0, "20000", 1)).getTable();
    for (const auto* table : {&wide, &narrow})
        for (const auto pitch : table->keyPitch)
        {
            // A comparison with NaN is false, so this pair of checks catches NaN as well as values
            // out of range.
            EXPECT_GE (pitch, TuningTable::lowestPitch);
            EXPECT_LE (pitch, TuningTable::highestPitch);
        }
    EXPECT_EQ (wide.keyPitch[127], TuningTable::highestPitch);
    EXPECT_EQ (wide.keyPitch[0], TuningTable::lowestPitch);
}

// However a table was made, what the processor hands to the audio thread holds finite pitches.
TEST (Tuning, LimitedTablesHoldOnlyFinitePitchesInRange)
{
    // Starts as standard tuning, so the keys not overwritten below keep their own numbers.
    TuningTable bad;
    const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            1e30f,
                            -1e30f,
                            300.0f,
                            -200.0f};
    for (size_t k = 0; k < std::size (values); ++k)
        bad.keyPitch[k] = values[k];
    bad.limitPitches();
    // Values that are not finite are replaced by the key's own number, so keys 0, 1 and 2 get 0, 1
    // and 2. Finite values go to the nearer limit, as 300 does to the highest pitch.
    const float expected[] = {0.0f,
                              1.0f,
                              2.0f,
                              TuningTable::highestPitch,
                              TuningTable::lowestPitch,
                              TuningTable::highestPitch,
                              TuningTable::lowestPitch};
    for (size_t k = 0; k < std::size (values); ++k)
        EXPECT_EQ (bad.keyPitch[k], expected[k]) << k;
    // The repaired table still differs from standard tuning from key 3 on, and a set flag would
    // make the lookup skip those pitches.
    EXPECT_FALSE (bad.identity);
    // Halfway between key 3 at the highest pitch and key 4 at the lowest, the widest jump the
    // limits allow.
    EXPECT_TRUE (std::isfinite (bad.tunedPitch (3.5f)));

    TuningTable standard;
    // Limiting must leave a good table alone, flag included, or standard tuning would lose its
    // shortcut.
    standard.limitPitches();
    EXPECT_TRUE (standard.identity);
    EXPECT_EQ (standard.keyPitch, TuningTable().keyPitch);
}

// A folder of each test's own: the tests of this fixture run in parallel processes.
using TuningFiles = TestSupport::TempFolderTest;

// Bytes come back as stored: line ends are not converted and the two-byte character at the end is
// not decoded. Parsing is a separate step.
TEST_F (TuningFiles, AFileIsReadWhole)
{
    const std::string bytes = twelveEqualInCents + "\r\n\xC3\xA9";
    const auto read = ScalaFiles::readFile (write ("a.scl", bytes), ScalaFiles::FileKind::scale);
    ASSERT_TRUE (read) << read.error.message;
    EXPECT_EQ (*read.value, bytes);

    // Exactly the limit is accepted; the next test goes one byte over.
    const std::string largest (ScalaFiles::maximumFileBytes, '!');
    const auto atLimit = ScalaFiles::readFile (write ("limit.kbm", largest), ScalaFiles::FileKind::mapping);
    ASSERT_TRUE (atLimit);
    EXPECT_EQ (atLimit.value->size(), largest.size());
}

// The messages name the file without its folder, and the kind passed in decides whether they begin
// with "Scale file" or "Mapping file".
TEST_F (TuningFiles, WhatIsNotASmallRegularFileIsRefused)
{
    using ScalaFiles::FileKind;
    EXPECT_EQ (ScalaFiles::readFile (write ("big.scl", std::string (ScalaFiles::maximumFileBytes + 1, '!')),
                                     FileKind::scale)
                   .error.message,
               "Scale file \"big.scl\": larger than 1 MB");
    EXPECT_EQ (ScalaFiles::readFile (folder.getChildFile ("none.kbm"), FileKind::mapping).error.message,
               "Mapping file \"none.kbm\": not found");
    EXPECT_EQ (ScalaFiles::readFile (folder, FileKind::scale).error.message,
               "Scale file \"" + folder.getFileName().toStdString() + "\": not a regular file");
#if JUCE_LINUX || JUCE_MAC
    // A pipe would block the reader for ever.
    const auto pipe = folder.getChildFile ("pipe.scl");
    // Nothing writes to this pipe, so an ordinary blocking open would hang the test instead of
    // failing it; its kind has to be found out without such an open.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (ScalaFiles::readFile (pipe, FileKind::scale).error.message,
               "Scale file \"pipe.scl\": not a regular file");
#endif
}
// Degrees past the end of a scale repeat by the scale's own period, its last pitch, whatever
// that is; the readers take what lies exactly at their limits.
TEST (Tuning, DegreesRepeatByTheScalesPeriodAndTheLimitsAreInclusive)
{
    // Degree k is 2^(k/5) times the reference, so degree 2 is 2^0.4. The period is written as a
    // ratio among cents, and both forms may be mixed.
    const std::string fiveSteps = "five\n5\n240.0\n480.0\n720.0\n960.0\n2/1\n";
    // One step is 1200 / 1024 = 1.171875 cents, exactly six decimals, so std::to_string loses
    // nothing.
    std::string mostNotes = "most\n1024\n";
    for (int k = 1; k <= 1024; ++k)
        mostNotes += std::to_string (1200.0 * k / 1024.0) + "\n";

    const struct
    {
        const char* name;
        std::string scale, mapping;
        // Keys below the middle note count degrees downwards. With a period of 3/1, key 59 is
        // degree -1: the last note before the period, 7/4, taken one period down, so 200 x 7/4 / 3
        // = 200 x 7/12 Hz.
        std::vector<std::pair<int, double>> keyHz;
    } cases[] = {
        {"a period of 3/1",
         "thirds\n4\n5/4\n3/2\n7/4\n3/1\n",
         mapping (0, 0, 127, 60, 60, "200", 4),
         {{60, 200.0},
          {61, 250.0},
          {63, 350.0},
          {64, 600.0},
          {65, 750.0},
          {66, 900.0},
          {68, 1800.0},
          {72, 5400.0},
          {59, 200.0 * 7.0 / 12.0},
          {56, 200.0 / 3.0},
          {52, 200.0 / 9.0}}},
        {"a period a little short of an octave, on a repeating pattern",
         "stretched\n2\n500.0\n1190.0\n",
         mapping (2, 0, 127, 60, 60, "300", 0, {"0", "1"}),
         {{61, 300.0 * std::exp2 (500.0 / 1200.0)},
          {62, 300.0 * std::exp2 (1190.0 / 1200.0)},
          {64, 300.0 * std::exp2 (2380.0 / 1200.0)},
          {58, 300.0 * std::exp2 (-1190.0 / 1200.0)}}},
        {"a mapping degree equal to the scale's size is its period",
         fiveSteps,
         mapping (3, 0, 127, 60, 60, "440", 5, {"0", "5", "2"}),
         {{60, 440.0}, {61, 880.0}, {62, 440.0 * std::exp2 (0.4)}, {63, 880.0}, {64, 1760.0}, {57, 220.0}}},
        {"an octave degree equal to the scale's size",
         fiveSteps,
         mapping (5, 0, 127, 60, 60, "440", 5, {"0", "1", "2", "3", "4"}),
         {{65, 880.0}, {61, 440.0 * std::exp2 (0.2)}, {55, 220.0}}},
        {"1024 notes, the most a scale may have",
         mostNotes,
         mapping (0, 0, 127, 60, 60, "440", 1024),
         {{61, 440.0 * std::exp2 (1.0 / 1024.0)},
          {127, 440.0 * std::exp2 (67.0 / 1024.0)},
          {59, 440.0 * std::exp2 (-1.0 / 1024.0)}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = Tuning::fromTexts (c.scale, c.mapping);
        // Leaves the whole test at the first refused text, because there would be no value to read
        // below.
        ASSERT_TRUE (result) << result.error.message;
        for (const auto& [key, hz] : c.keyHz)
        {
            EXPECT_TRUE (result.value->getTable().isMapped (key)) << key;
            EXPECT_NEAR (centsBetween (result.value->getFrequencyHz (key), hz), 0.0, 0.001) << key;
        }
    }

    const auto parsed = ScalaFiles::parseScale (mostNotes);
    ASSERT_TRUE (parsed) << parsed.error.message;
    // The frequencies above reach only 67 steps up from key 60, so the count is what shows that
    // all 1024 pitches were kept.
    EXPECT_EQ (parsed.value->pitchCents.size(), 1024u);
}
} // namespace
