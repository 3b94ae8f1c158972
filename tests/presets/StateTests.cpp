// The host's saved state: layout, round trip, the acceptance rules and the replacement rules.

#include "presets/StateFormat.h"
#include "tests/presets/PresetTestSupport.h"

#include <gmock/gmock.h>

using namespace PresetTestSupport;

namespace
{
juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

void restore (juce::AudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

// The body goes in without any escaping, which lets the tests pass whole elements as well as
// broken or forbidden markup.
juce::String stateText (const juce::String& root, const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">" + body + "</" + root + ">";
}

// The value is not escaped either, so "&e;" reaches the reader as an entity reference and a raw
// tab stays a raw tab.
juce::String param (const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

class HostState : public FreshProcessor
{
};

TEST_F (HostState, RoundTripRestoresEveryParameterAndTheName)
{
    scrambleParameters (*processor, 7);
    // The name mixes accented letters, XML special characters and a character outside the 16-bit
    // range. The literal is split because a hex escape takes in all hex digits that follow:
    // without the break, the "c" of "code" would become part of \xaf.
    const juce::String name (juce::CharPointer_UTF8 ("Pads/\xc3\x9c"
                                                     "n\xc3\xaf"
                                                     "code & <Friends> \xf0\x9f\x8e\xb9"));
    manager().setCurrentPresetName (name);
    const auto blob = stateOf (*processor);

    // The name is added to the copy, never to the live tree.
    EXPECT_FALSE (processor->parameters.copyState().hasProperty ("presetName"));

    OrvaneFMProcessor fresh;
    // If a new processor already had these values, the comparison after the restore would prove
    // nothing.
    ASSERT_NE (parameterValues (fresh), parameterValues (*processor));
    restore (fresh, blob);

    EXPECT_EQ (parameterValues (fresh), parameterValues (*processor));
    EXPECT_EQ (fresh.getPresetManager().getCurrentPresetName(), name);

    // A second trip gives the same bytes: nothing drifts.
    EXPECT_EQ (stateOf (fresh), blob);
}

TEST_F (HostState, BlobHasTheBinaryXmlLayout)
{
    const auto blob = stateOf (*processor);
    const auto* bytes = static_cast<const char*> (blob.getData());

    // Nine bytes are the frame alone: four of magic, four of length and the closing zero. The
    // check comes first because the lines below index into the blob.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The length counts only the text, without header or closing zero: a text of 100 bytes makes a
    // blob of 109 and a length field of 100.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (bytes + 8, (int) blob.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // The saved state is a single line, unlike a preset file, which is laid out with line breaks.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OrvaneFM");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Init");
    EXPECT_EQ (xml->getNumChildElements(), 104);
}

TEST_F (HostState, ABlobWithoutPresetNameNamesThePresetInit)
{
    // A name other than "Init" is set first, so that the restore has something to replace.
    manager().setCurrentPresetName ("Something");
    restore (*processor, blobAround (stateText ("OrvaneFM", param ("algorithm", "2"))));

    EXPECT_EQ (manager().getCurrentPresetName(), "Init");
    EXPECT_EQ (value ("algorithm"), 2.0f);
}

// Builds one blob for each way in which a state can be unacceptable, then feeds them one by one to
// a processor with known values and a known name. Both must be the same afterwards, so a refusal
// has to be decided before anything is written.
TEST_F (HostState, RefusedBlobsChangeNothing)
{
    const auto valid = stateText ("OrvaneFM", param ("algorithm", "1"));
    const auto validBlob = blobAround (valid);

    juce::MemoryOutputStream deep;
    // 100 000 open tags take only 300 000 bytes, which is within the text limit, so size is not
    // what gets this one refused. A parser that calls itself for each level could run out of stack
    // on it.
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";

    juce::MemoryOutputStream huge;
    huge << "<OrvaneFM>";
    // Growing the text until it passes the constant keeps the case valid if the limit is changed.
    while (huge.getDataSize() <= StateFormat::maximumStateBytes)
        huge << "<X v=\"0123456789012345678901234567890123456789\"/>";
    huge << "</OrvaneFM>";

    // Within the size limit, but more character references than any state written holds.
    const auto references = stateText (
        "OrvaneFM", "<X v=\"" +
                        juce::String::repeatedString ("&amp;", (int) StateFormat::maximumReferences + 1) +
                        "\"/>");

    // Makes a blob from bare bytes with no header added, for input that ends before any text
    // begins.
    const auto rawBlob = [] (std::initializer_list<unsigned char> bytes)
    {
        juce::MemoryBlock block;
        for (auto b : bytes)
            block.append (&b, 1);
        return block;
    };

    // Text with bytes that are not UTF-8, placed in an attribute of a valid state.
    const auto notUtf8 = [&] (std::initializer_list<unsigned char> bytes)
    {
        juce::MemoryBlock text;
        // The start and end of the document are valid, so the bytes placed between them are the
        // only fault.
        const auto head = juce::String ("<OrvaneFM presetName=\"");
        text.append (head.toRawUTF8(), head.getNumBytesAsUTF8());
        for (auto b : bytes)
            text.append (&b, 1);
        const auto tail = juce::String ("\">") + param ("algorithm", "1") + "</OrvaneFM>";
        text.append (tail.toRawUTF8(), tail.getNumBytesAsUTF8());

        // The blob is put together by hand because these bytes would not survive a trip through a
        // juce::String.
        juce::MemoryBlock blob;
        juce::MemoryOutputStream out (blob, false);
        // Integers are written lowest byte first, so this one comes out as 0x56 0x43 0x32 0x21,
        // the characters "VC2!".
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getSize());
        out.write (text.getData(), text.getSize());
        out.writeByte (0);
        // The stream may reserve more room than it uses. Flushing trims the block to the bytes
        // written, which has to happen before the block is returned.
        out.flush();
        return blob;
    };

    // Only the first byte differs from a blob that would be accepted, so the magic alone decides.
    auto wrongMagic = validBlob;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    auto truncated = validBlob;
    // Half the blob still has its full header, but the length now points past the data. That alone
    // is tolerated, as TheLengthFieldBoundsWhatIsParsed shows; the refusal comes from the XML that
    // breaks off.
    truncated.setSize (validBlob.getSize() / 2);

    // The eight byte case is a header that announces 16 bytes of text and has none. The length
    // cases carry a valid document and give blobAround a false length, so nothing but the length
    // field is wrong with them.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        {"empty", {}},
        {"eight bytes", rawBlob ({0x56, 0x43, 0x32, 0x21, 0x10, 0, 0, 0})},
        {"wrong magic", wrongMagic},
        {"zero length", blobAround (valid, 0)},
        {"negative length", blobAround (valid, std::numeric_limits<juce::int32>::min())},
        {"truncated", truncated},
        {"not XML", blobAround ("this is not xml")},
        {"another root", blobAround (stateText ("OtherSynth", param ("algorithm", "1")))},
        {"text element root", blobAround ("plain words")},
        {"lone continuation byte", notUtf8 ({0x80})},
        {"cut multi-byte character", notUtf8 ({0xe2, 0x82})},
        {"overlong slash", notUtf8 ({0xc0, 0xaf})},
        {"surrogate", notUtf8 ({0xed, 0xa0, 0x80})},
        {"beyond unicode", notUtf8 ({0xf4, 0x90, 0x80, 0x80})},
        {"latin-1", notUtf8 ({0xe9})},
        {"deeply nested", blobAround ("<OrvaneFM>" + deep.toString())},
        {"entity declaration", blobAround ("<!DOCTYPE OrvaneFM [<!ENTITY e \"1\">]><OrvaneFM>" +
                                           param ("algorithm", "&e;") + "</OrvaneFM>")},
        {"unknown entity", blobAround (stateText ("OrvaneFM", param ("algorithm", "&e;")))},
        {"mismatched end tag", blobAround ("<OrvaneFM>" + param ("algorithm", "1") + "</Other>")},
        {"instruction before text",
         blobAround ("<OrvaneFM>" + param ("algorithm", "1") + "<?x?>text</OrvaneFM>")},
        {"huge", blobAround (huge.toString())},
        {"too many references", blobAround (references)},
    };

    for (const auto& [what, blob] : cases)
    {
        SCOPED_TRACE (what);
        // Values and name are set again for each case, so a failure in one case doesn't spoil the
        // next.
        scrambleParameters (*processor, 3);
        manager().setCurrentPresetName ("Kept");
        const auto before = parameterValues (*processor);

        processor->setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (parameterValues (*processor), before);
        EXPECT_EQ (manager().getCurrentPresetName(), "Kept");
    }

    // A null pointer has to be refused even though the size given with it is not zero.
    processor->setStateInformation (nullptr, 100);
    EXPECT_EQ (manager().getCurrentPresetName(), "Kept");
}

TEST_F (HostState, TheLengthFieldBoundsWhatIsParsed)
{
    const auto text = stateText ("OrvaneFM", param ("algorithm", "6"));

    // A length beyond the data is cut to the data that is present.
    restore (*processor, blobAround (text, 1 << 30));
    EXPECT_EQ (value ("algorithm"), 6.0f);

    // Bytes after the stated length are never read.
    const auto withTrailer = text + "<garbage";
    // Changing "6" to "3" keeps the byte count, so the length of the shorter text still ends
    // exactly before "<garbage". If the trailer were parsed, the document would be refused and the
    // value would stay 6.
    restore (*processor,
             blobAround (withTrailer.replace ("\"6\"", "\"3\""), (juce::int32) text.getNumBytesAsUTF8()));
    EXPECT_EQ (value ("algorithm"), 3.0f);
}

TEST_F (HostState, RootTagIsComparedWithoutCaseAndKeepsItsOwnType)
{
    restore (*processor, blobAround (stateText ("orvanefm", param ("algorithm", "5"))));
    EXPECT_EQ (value ("algorithm"), 5.0f);
    // The incoming tag is lower case, yet the live tree keeps its own spelling, so the next save
    // writes "OrvaneFM" again.
    EXPECT_EQ (processor->parameters.copyState().getType().toString(), "OrvaneFM");
}

TEST_F (HostState, APartialTreeSetsTheRestToDefaults)
{
    // Scrambling first means that a default found below was set by the restore and was not there
    // from the start.
    scrambleParameters (*processor, 11);
    restore (*processor,
             blobAround (stateText ("OrvaneFM", param ("algorithm", "2") + param ("reverbMix", "0.25"))));

    for (auto* parameter : processor->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID;
        if (id == "algorithm" || id == "reverbMix")
            continue;
        // parameterValues has one entry per parameter, in the order of the parameter index.
        EXPECT_EQ (parameterValues (*processor)[(size_t) parameter->getParameterIndex()],
                   defaultOf (*parameter))
            << id;
    }

    EXPECT_EQ (value ("algorithm"), 2.0f);
    EXPECT_FLOAT_EQ (value ("reverbMix"), 0.25f);
    // The state came in with two PARAM children. The full 104 show that entries for the missing
    // parameters are put back into the tree.
    EXPECT_EQ (processor->parameters.copyState().getNumChildren(), 104);
}

TEST_F (HostState, ValuesAreLimitedToTheirRanges)
{
    // The stored value is text, not a number, because reading the text is part of what is tested
    // and some of these values don't fit in a float.
    struct Case
    {
        const char* id;
        const char* stored;
        float expected;
    };

    // A number outside the range goes to the nearest end, even one that overflows: 1e999 counts as
    // infinity and gives the top, 20000. Underflow gives zero, which the range of filterCutoff
    // lifts to 20 but that of output allows. Only text that is no number, such as "nan" or an
    // empty string, takes the default.
    const Case cases[] = {
        {"output", "7", 6.0f},      // above the range: its top
        {"output", "-100", -24.0f}, // below: its bottom
        {"algorithm", "12", 7.0f},  // a choice index beyond the last
        {"algorithm", "-3", 0.0f},
        {"op1Ratio", "3.4", 3.0f},  // a stepped value snaps to its step
        {"op1Attack", "0", 0.001f}, // logarithmic range, below its start
        {"filterCutoff", "1e9", 20000.0f},
        {"filterCutoff", "1e999", 20000.0f}, // overflows to infinity
        {"tone", "-1e999", 500.0f},
        {"filterCutoff", "1e99999999999", 20000.0f}, // an exponent past any integer type
        {"tone", "-0.00001e99999999999999999999", 500.0f},
        {"filterCutoff", "1e-99999999999", 20.0f}, // underflows to zero
        {"output", "-123.45e-400", -0.0f},
        {"filterCutoff", "0.000e99999999999", 20.0f},
        {"arpOn", "5", 1.0f},    // a switch
        {"output", "nan", 0.0f}, // not a number: the default
        {"delayTime", "NaN", 375.0f},
        {"output", "", 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + c.stored);
        scrambleParameters (*processor, 5);
        restore (*processor, blobAround (stateText ("OrvaneFM", param (c.id, c.stored))));
        EXPECT_FLOAT_EQ (value (c.id), c.expected);

        // The tree holds the value the parameter took, so the next save stores it.
        const auto child = processor->parameters.copyState().getChildWithProperty ("id", c.id);
        // Without this check a parameter could be limited correctly while the tree still held the
        // text that came in, and a later save would write that out again.
        EXPECT_FLOAT_EQ ((float) child.getProperty ("value"), c.expected);
    }
}

TEST_F (HostState, ValuesThatAreNotPlainNumbersTakeTheDefault)
{
    // Several of these begin with something that a lenient parser would take: "12abc" would give
    // 12, "1,5" would give 1, and the C library also reads "0x10" and "inf". The whole text has to
    // be a plain decimal number.
    const char* notNumbers[] = {"",      " ",  "abc", "0x10", "1,5", "true", "inf", "-infinity",
                                "12abc", "1e", "1e+", "--1",  ".",   "+",    "4 4", "\t"};

    for (const auto* id : {"filterCutoff", "op1Level"})
    {
        auto& parameter = *processor->parameters.getParameter (id);
        for (const auto* text : notNumbers)
        {
            SCOPED_TRACE (juce::String (id) + " = \"" + text + "\"");
            const auto document = stateText ("OrvaneFM", param (id, text));

            scrambleParameters (*processor, 3);
            restore (*processor, blobAround (document));
            EXPECT_EQ (value (id), defaultOf (parameter)) << "host state";

            // Scrambled a second time, because the host state just set the default and a preset
            // load that did nothing would pass otherwise.
            scrambleParameters (*processor, 3);
            // The same document goes through the preset loader, so both ways in must treat odd
            // values alike. The file as a whole is still accepted; only the value falls back.
            ASSERT_TRUE (presetRoot().getChildFile ("Odd.ovfmpreset").replaceWithText (document));
            ASSERT_TRUE (manager().loadPreset ("Odd"));
            EXPECT_EQ (value (id), defaultOf (parameter)) << "preset file";
        }
    }

    // What files hold: plain decimals, with an exponent, with white space around them.
    const std::pair<const char*, float> numbers[] = {
        {"440", 440.0f},    {" 440 ", 440.0f}, {"\t440\r\n", 440.0f}, {"440.0", 440.0f},
        {"+440.", 440.0f},  {"4.4e2", 440.0f}, {"4400E-1", 440.0f},   {"0.44e+3", 440.0f},
        {"1.0e-05", 20.0f}, {"-0", 20.0f},     {".5e4", 5000.0f},
    };
    // "1.0e-05" and "-0" are proper numbers below the range, so they end at its bottom, 20, and
    // not at the default.
    for (const auto& [text, expected] : numbers)
    {
        SCOPED_TRACE (text);
        restore (*processor, blobAround (stateText ("OrvaneFM", param ("filterCutoff", text))));
        EXPECT_FLOAT_EQ (value ("filterCutoff"), expected);
    }
}

TEST_F (HostState, AStateThatWouldGrowPastTheLimitWhenWrittenIsStillSavedAndReadBack)
{
    // Raw tabs are written as "&#9;": 300 000 of them pass the reader but would be written as
    // 1.2 MB, more than the reader takes.
    const auto tabs = juce::String::repeatedString ("\t", 300000);
    // The tabs appear twice, in a root attribute and in an unknown child, so the text is a little
    // over 600 000 bytes before it is written again.
    const auto text = "<OrvaneFM future=\"" + tabs + "\">" + param ("algorithm", "4") + "<NOTE text=\"" +
                      tabs + "\"/></OrvaneFM>";
    // Guards the fixture: if the limit fell below this size, the restore would be refused and the
    // test would no longer cover growth on writing.
    ASSERT_LT ((size_t) text.getNumBytesAsUTF8(), StateFormat::maximumTextBytes);

    restore (*processor, blobAround (text));
    ASSERT_EQ (value ("algorithm"), 4.0f) << "accepted";

    const auto saved = stateOf (*processor);
    // The test asks that the saved state fits the limit and still carries the parameter. It leaves
    // open what becomes of the long attributes.
    EXPECT_LE (saved.getSize(), StateFormat::maximumTextBytes);
    OrvaneFMProcessor fresh;
    restore (fresh, saved);
    EXPECT_EQ (valueOf (fresh, "algorithm"), 4.0f) << "the saved state is read back";

    ASSERT_TRUE (manager().savePreset ("Grown").wasOk());
    // One processor's manager saves and the other's loads, which works because both use the same
    // preset folder.
    ASSERT_TRUE (fresh.getPresetManager().loadPreset ("Grown"));
    EXPECT_EQ (valueOf (fresh, "algorithm"), 4.0f);

    // The same through a preset file, whose layout adds indentation and line breaks.
    ASSERT_TRUE (presetRoot().getChildFile ("Near.ovfmpreset").replaceWithText (text));
    // Moves the value away from 4, so that a 4 read later comes from a load.
    set ("algorithm", 1);
    ASSERT_TRUE (manager().loadPreset ("Near"));
    ASSERT_TRUE (manager().savePreset ("Near Again").wasOk());
    // Reset once more, because the first load has already brought back the 4 that is expected at
    // the end.
    set ("algorithm", 1);
    EXPECT_TRUE (manager().loadPreset ("Near Again"));
    EXPECT_EQ (value ("algorithm"), 4.0f);
}

TEST_F (HostState, UnknownChildrenAndRootAttributesAreKept)
{
    // The state mixes one known parameter with three things this version has no use for: a root
    // attribute, a PARAM with an unknown id and a nested element.
    restore (*processor,
             blobAround ("<OrvaneFM presetName=\"P\" mood=\"blue\">" + param ("algorithm", "3") +
                         param ("fromTheFuture", "1") + "<EXTRA a=\"1\"><DEEPER/></EXTRA></OrvaneFM>"));

    const auto live = processor->parameters.copyState();
    EXPECT_EQ (live.getProperty ("mood").toString(), "blue");
    EXPECT_EQ (live.getProperty ("presetName").toString(), "P");
    EXPECT_TRUE (live.getChildWithProperty ("id", "fromTheFuture").isValid());
    EXPECT_TRUE (live.getChildWithName ("EXTRA").getChildWithName ("DEEPER").isValid());
    EXPECT_EQ (value ("algorithm"), 3.0f);

    // They travel on in the next saved state, and the next restore replaces them.
    OrvaneFMProcessor fresh;
    restore (fresh, stateOf (*processor));
    EXPECT_EQ (fresh.parameters.copyState().getProperty ("mood").toString(), "blue");

    // An empty state is still a valid one. It replaces the tree instead of merging into it, so the
    // attribute kept from the earlier state goes away.
    restore (*processor, blobAround (stateText ("OrvaneFM", "")));
    EXPECT_FALSE (processor->parameters.copyState().hasProperty ("mood"));
}

TEST (StateText, SafeXmlGateAcceptsWhatTheWriterProducesAndRefusesTheRest)
{
    // The attribute and the text contain characters that the writer has to escape, so the gate is
    // tried on real references and multi-byte characters, in both the indented and the single-line
    // layout.
    juce::XmlElement written ("OrvaneFM");
    written.setAttribute (
        "presetName", juce::CharPointer_UTF8 ("Tab\tNew\nline \"q\" 'a' <&> \xe2\x82\xac \xf0\x9f\x8e\xb9"));
    written.createNewChildElement ("PARAM")->setAttribute ("id", "algorithm");
    written.addTextElement ("text & <more>");

    for (const auto& text :
         {written.toString(), written.toString (juce::XmlElement::TextFormat().singleLine())})
        EXPECT_TRUE (StateFormat::isSafeXmlText (text.toRawUTF8(), text.getNumBytesAsUTF8())) << text;

    // Most entries break a single rule of XML, such as a missing quote, a missing space between
    // attributes or a reference to a character that XML does not allow. A document type is well
    // formed XML but is refused here as well.
    const char* refused[] = {
        "",
        "   ",
        "<a>",
        "<a></b>",
        "<a/><b/>",
        "<a x=1/>",
        "<a x=\"1\"y=\"2\"/>",
        "<a x=\"<\"/>",
        "<a>&#0;</a>",
        "<a>&#xD800;</a>",
        "<a>&#x110000;</a>",
        "<a>&amp</a>",
        "<!DOCTYPE a><a/>",
        "<a><!DOCTYPE b></a>",
        "<a><!-- unterminated </a>",
        "<a><![CDATA[ unterminated </a>",
        "<?xml unterminated <a/>",
        "< a/>",
        "<a/>trailing",
        "<a><?pi?>text</a>", // JUCE's parser never returns from this one
    };

    for (const auto* text : refused)
        EXPECT_FALSE (StateFormat::isSafeXmlText (text, std::strlen (text))) << text;

    // The second text puts "<x>" in a CDATA section and "<y>" in a comment. Neither may count as
    // an open tag, or the document would look unclosed. White space and an instruction after the
    // root are allowed, unlike plain text there.
    const char* accepted[] = {
        "<a/>",
        "<!-- c --><?pi x?><a b='1' c=\"&amp;&#65;&#x42;\">t<![CDATA[<x>]]><!--<y>-->t<b/></a>\r\n<?pi?>",
    };

    for (const auto* text : accepted)
        EXPECT_TRUE (StateFormat::isSafeXmlText (text, std::strlen (text))) << text;

    // Each text is closed properly, so depth alone decides. The loop runs one level past the
    // limit: the limit itself must still be accepted and the next level refused.
    for (int depth = 1; depth <= StateFormat::maximumNestingDepth + 1; ++depth)
    {
        juce::String text;
        for (int i = 0; i < depth; ++i)
            text << "<e>";
        for (int i = 0; i < depth; ++i)
            text << "</e>";
        EXPECT_EQ (StateFormat::isSafeXmlText (text.toRawUTF8(), text.getNumBytesAsUTF8()),
                   depth <= StateFormat::maximumNestingDepth)
            << depth;
    }
}
} // namespace
