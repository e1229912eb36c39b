/*
 * Checks the discovery code on fixed inputs: reading dotted addresses, taking a unit's name out of
 * a reply, refusing malformed UTF-8, and the limits of the address and name tables. The first
 * three tests walk a table of cases and print the input or its label when one fails. The last one
 * works on a Broadcast object that has neither shared data nor an open port.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Modules/Broadcast/Broadcast.h"
#include "Modules/Broadcast/DiscoveryReply.h"

TEST(Broadcast, ParseIpv4PlacesEachPartInItsByte)
{
    struct Case
    {
        const char* text;
        std::uint32_t address;
    };
    // Parts fill the address from the top byte down, and missing ones stay zero, so "10.1" gives
    // 10.1.0.0. A part above 255 keeps its low byte: 300 is 0x12C and leaves 0x2C. Letters count
    // as 0 and a fifth part is dropped.
    for (const auto& c : {Case{"192.168.1.20", 0xC0A80114u}, Case{"10.1", 0x0A010000u},
                          Case{"300.1.1.1", 0x2C010101u}, Case{"", 0u}, Case{"a.b.c.d", 0u},
                          Case{"1.2.3.4.5", 0x01020304u}, Case{"99999999999999999999.0.0.1", 0xFF000001u}})
        EXPECT_EQ(Broadcast::ParseIpv4(c.text), c.address) << c.text;
}

TEST(Broadcast, ParseReplyTakesTheQuotedNameAfterTheColon)
{
    enum class Reply
    {
        ignored,
        taken
    };
    struct Case
    {
        std::string reply;
        Reply outcome;
        std::string name;
    };
    const Case cases[] = {
        {"x:\"VELLACOR 7\"", Reply::taken, "VELLACOR 7"},
        {"Name: \"VELLACOR 0815\" ready", Reply::taken, "VELLACOR 0815"},
        {"VELLACOR without a colon", Reply::ignored, ""},
        {"x:\"DALMORICON 7\" VELLACOR", Reply::taken, "DALMORICON 7"}, // the key word may follow the name
        {"x:\"vellacor 7\"", Reply::ignored, ""},                      // case-sensitive
        {"VELLACOR:\"other\"", Reply::ignored, ""}, // the key word before the colon does not count
        {"x:VELLACOR no quotes", Reply::taken,
         ":VELLACOR no quotes"}, // no quote: nothing dropped, all of it is the name
        {":\"VELLACOR", Reply::taken, "VELLACOR"},
    };
    for (const auto& c : cases)
    {
        std::string name;
        const bool taken = c.outcome == Reply::taken;
        EXPECT_EQ(ParseDiscoveryReply(c.reply, "VELLACOR", name), taken) << c.reply;
        // The name is compared only for accepted replies; what a refused reply leaves in it is not
        // laid down.
        if (taken)
        {
            EXPECT_EQ(name, c.name) << c.reply;
        }
    }
}

TEST(Broadcast, DiscoveredNamesAreStrictUtf8OrNothing)
{
    struct Case
    {
        const char* what;
        std::string datagram;
        std::optional<juce::String> name;
    };
    // C0 80 is a two-byte spelling of NUL that strict UTF-8 forbids. The literal has to end there,
    // because a following A would be read as one more hex digit of the escape.
    const std::string a1 = "{\"name\":\"A\xC0\x80" + std::string(400, 'A') + " VELLACOR\"}";
    // The zero-byte case passes its length of 16 (14 bytes of text, the zero and FF); without it
    // the string would end at the zero and never carry the bad byte.
    const Case cases[] = {
        {"plain", "x:\"VELLACOR 7\"", juce::String("VELLACOR 7")},
        {"two-byte characters", "x:\"R\xC3\xA9gie VELLACOR\"",
         juce::String::fromUTF8("R\xC3\xA9gie VELLACOR")},
        {"text ends at the zero byte", std::string("x:\"VELLACOR 7\"\0\xFF", 16), juce::String("VELLACOR 7")},
        {"another product", "x:\"DALMORICON 7\"", std::nullopt},
        {"overlong NUL in the name", a1, std::nullopt},
        {"overlong three-byte form", "x:\"VELLACOR \xE0\x80\x80\"", std::nullopt},
        {"overlong four-byte form", "x:\"VELLACOR \xF0\x80\x80\x80\"", std::nullopt},
        {"surrogate", "x:\"VELLACOR \xED\xA0\x80\"", std::nullopt},
        {"four-byte sequence cut at the end", "x:\"VELLACOR \xF0\x9F\x98", std::nullopt},
        {"invalid after the name", "x:\"VELLACOR 7\" \xFF", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiscoveredUnitName(c.datagram, "VELLACOR"), c.name) << c.what;
}

TEST(Broadcast, AccessorsIgnoreEntriesOutsideTheTable)
{
    // The calls below work without shared data, hence the null pointer.
    Broadcast broadcast("VELLACOR", nullptr);
    // Index 9 is the last one that is kept; a write to 10 is dropped and reads back empty. Setting
    // an address does not raise the count, which stays 0.
    broadcast.SetIp(9, "10.0.0.9");
    broadcast.SetIp(10, "10.0.0.10");
    broadcast.SetFoundName(-1, "x");
    EXPECT_EQ(broadcast.GetIpAt(9), "10.0.0.9");
    EXPECT_EQ(broadcast.GetIpAt(10), "");
    EXPECT_EQ(broadcast.GetFoundName(-1), "");
    EXPECT_EQ(broadcast.GetCount(), 0);
    EXPECT_EQ(broadcast.ReceiveFromDevice(), ""); // no record, no port: nothing to receive
}
