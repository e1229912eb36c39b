/*
 * Feeds hand-picked byte strings and XML texts to OutsideText and OutsideXml and compares what
 * comes back with exact expected values. The UTF-8 tests fix which sequences count as valid, how
 * invalid ones are replaced and where a shortened string may end. The XML tests cover malformed
 * markup, the binary chunk form and inputs large or deep enough to expose slow or recursive
 * handling.
 */
#include <string>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "Modules/GlobalData/OutsideText.h"
#include "Modules/GlobalData/OutsideXml.h"

namespace
{
const std::string replacement = "\xEF\xBF\xBD";

struct ValidityCase
{
    const char* name;
    std::string bytes;
    bool valid;
};

TEST(OutsideTextTest, StrictUtf8)
{
    // Some cases sit on both sides of a limit: F4 8F BF BF encodes U+10FFFF, the last code point,
    // and F4 90 80 80 would be one past it. C0 80 would decode to zero, but zero has a one-byte
    // form, so the longer one is refused.
    const ValidityCase cases[] = {
        {"ascii", "Vellacor", true},
        {"two-byte", "R\xC3\xA9gie", true},
        {"four-byte", "\xF0\x9F\x8E\x9B", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"overlong NUL", "A\xC0\x80", false},
        {"overlong three-byte", "\xE0\x80\x80", false},
        {"overlong four-byte", "\xF0\x80\x80\x80", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"five-byte form", "\xF8\x88\x80\x80\x80", false},
        {"lone lead byte", "\xC3", false},
        {"four-byte cut at the end", "ok\xF0\x9F\x8E", false},
        {"lone continuation", "\x80", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutsideText::IsValid(c.bytes), c.valid) << c.name;
}

TEST(OutsideTextTest, ShownReplacesOnlyWhatIsInvalid)
{
    EXPECT_EQ(OutsideText::Shown("R\xC3\xA9gie"), "R\xC3\xA9gie");
    // The invalid pair stands between valid text on both sides; the checks below leave open how
    // many replacement characters it becomes.
    const std::string shown = OutsideText::Shown("A\xC0\x80" + std::string(400, 'A'));
    EXPECT_TRUE(OutsideText::IsValid(shown));
    EXPECT_EQ(shown.substr(0, 1), "A");
    EXPECT_NE(shown.find(replacement), std::string::npos);
    EXPECT_EQ(OutsideText::ToJuce("\xC3").toStdString(), replacement);
    EXPECT_EQ(OutsideText::ToJuce("A\xC0\x80" + std::string(400, 'A')).toStdString(), shown);
}

TEST(OutsideTextTest, CutsKeepWholeCharacters)
{
    // 30 bytes end inside the degree sign (C2 B0), which must go whole.
    const std::string name = "R\xC3\xA9gie principale \xE2\x80\x93 Salle n\xC2\xB0 2";
    // Checks the premise of the next two lines: byte 30 is C2, the first half of the degree sign,
    // so a limit of 30 has to give 29 bytes while 31 keeps the sign.
    ASSERT_EQ(name.substr(0, 30), "R\xC3\xA9gie principale \xE2\x80\x93 Salle n\xC2");
    EXPECT_EQ(OutsideText::CutBytes(name, 30), name.substr(0, 29));
    EXPECT_EQ(OutsideText::CutBytes(name, 31), name.substr(0, 31));
    EXPECT_EQ(OutsideText::CutBytes("abc", 30), "abc");
    // Nothing fits when the first character is longer than the limit, so the result is empty
    // rather than a broken sequence.
    EXPECT_EQ(OutsideText::CutBytes("\xF0\x9F\x8E\x9B", 3), "");

    // Here the limit counts characters, not bytes: the first two take three bytes.
    EXPECT_EQ(OutsideText::CutCharacters(name, 2), "R\xC3\xA9");
    EXPECT_EQ(OutsideText::CutCharacters(name, 40), name);
    EXPECT_EQ(OutsideText::CutCharacters("", 40), "");
}

struct XmlCase
{
    const char* name;
    std::string text;
    bool readable;
};

TEST(OutsideXmlTest, RefusesWhatIsNotStrictXml)
{
    const XmlCase cases[] = {
        {"plain values", "<Root><Knob0>0.5</Knob0><Bypass>1</Bypass></Root>", true},
        {"instruction inside an element", "<Root><Knob0>0.5</Knob0><?x?>a</Root>", true},
        {"cut character reference", "<Root>&#x", false},
        {"surrogate reference", "<Root><Knob0>&#xD800;</Knob0></Root>", false},
        {"overlong form", "<Root>\xC0\x80</Root>", false},
        {"cut sequence", "<a>\xC3", false},
        {"unclosed", "<Root><Knob0>0.5</Knob0>", false},
        {"no element", "just text", false},
        {"empty", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutsideXml::ReadValues(c.text) != nullptr, c.readable) << c.name;
}

TEST(OutsideXmlTest, ChildrenCarryAllTheirText)
{
    const auto root = OutsideXml::ReadValues("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Root>\r\n"
                                             "  <Knob0> 0.5<b>x</b><![CDATA[y]]></Knob0>\r\n  <Knob1/>\r\n"
                                             "  <!-- note -->\r\n  <Hz60>1</Hz60>\r\n</Root>\r\n");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "Root");
    // Neither the indentation nor the comment becomes a child element. ASSERT, because the lines
    // below index into the children.
    ASSERT_EQ(root->getNumChildElements(), 3);
    EXPECT_EQ(root->getChildElement(0)->getTagName(), "Knob0");
    // The leading space survives, and the text of the nested element and the CDATA section is
    // joined in document order: " 0.5", then "x", then "y".
    EXPECT_EQ(root->getChildElement(0)->getAllSubText(), " 0.5xy");
    EXPECT_EQ(root->getChildElement(1)->getAllSubText(), "");
    EXPECT_EQ(root->getChildByName("Hz60")->getAllSubText(), "1");
}

TEST(OutsideXmlTest, ChunkFramingAsTheHostStoresIt)
{
    juce::XmlElement written("Root");
    written.createNewChildElement("Knob0")->addTextElement("0.25");
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary(written, chunk);
    const auto read = OutsideXml::ReadValuesChunk(chunk.getData(), static_cast<int>(chunk.getSize()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getChildByName("Knob0")->getAllSubText(), "0.25");

    // Wrong magic, no length, a cut header, invalid UTF-8, a cut reference.
    const std::string bad[] = {std::string("VC2?\x04\0\0\0<a/>", 12), std::string("VC2!\0\0\0\0<a/>", 12),
                               std::string("VC2!\x04\0\0", 7), std::string("VC2!\x04\0\0\0<a>\xC3", 12),
                               std::string("VC2!\x06\0\0\0<a>&#x", 14)};
    // The explicit lengths in bad keep the zero bytes, at which a plain literal conversion would
    // stop. In the last two the length field matches the text, 4 and 6 bytes, so the text itself
    // is the reason for refusal.
    for (const auto& b : bad)
        EXPECT_EQ(OutsideXml::ReadValuesChunk(b.data(), static_cast<int>(b.size())), nullptr);
    EXPECT_EQ(OutsideXml::ReadValuesChunk(nullptr, 0), nullptr);
}

TEST(OutsideXmlTest, ManyChildrenAreReadInOnePass)
{
    // Appended one by one, juce::XmlElement walks its whole list each time: hours for these.
    std::string many = "<Root>";
    for (int i = 0; i < 1000000; ++i)
        many += "<a/>";
    many += "<Knob0>0.5</Knob0></Root>";
    const auto root = OutsideXml::ReadValues(many);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getNumChildElements(), 1000001);
    EXPECT_EQ(root->getChildElement(0)->getTagName(), "a");
    EXPECT_EQ(root->getChildElement(1000000)->getTagName(), "Knob0");
    EXPECT_EQ(root->getChildElement(1000000)->getAllSubText(), "0.5");
}

// Passes only if reading, getAllSubText and the release of the tree when root leaves scope all get
// by on the thread's stack.
TEST(OutsideXmlTest, DeepNestingIsReadWithoutRecursion)
{
    std::string deep = "<Root><Knob0>";
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    deep += "0.5";
    for (int i = 0; i < 200000; ++i)
        deep += "</a>";
    deep += "</Knob0></Root>";
    const auto root = OutsideXml::ReadValues(deep);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getChildByName("Knob0")->getAllSubText(), "0.5");
}
} // namespace
