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
    for (const auto& c : {Case{"192.168.1.20", 0xC0A80114u}, Case{"10.1", 0x0A010000u}, Case{"300.1.1.1", 0x2C010101u},
                          Case{"", 0u}, Case{"a.b.c.d", 0u}, Case{"1.2.3.4.5", 0x01020304u},
                          Case{"99999999999999999999.0.0.1", 0xFF000001u}})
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
        if (taken)
        {
            EXPECT_EQ(name, c.name) << c.reply;
        }
    }
}

TEST(Broadcast, AccessorsIgnoreEntriesOutsideTheTable)
{
    Broadcast broadcast("VELLACOR", nullptr);
    broadcast.SetIp(9, "10.0.0.9");
    broadcast.SetIp(10, "10.0.0.10");
    broadcast.SetFoundName(-1, "x");
    EXPECT_EQ(broadcast.GetIpAt(9), "10.0.0.9");
    EXPECT_EQ(broadcast.GetIpAt(10), "");
    EXPECT_EQ(broadcast.GetFoundName(-1), "");
    EXPECT_EQ(broadcast.GetCount(), 0);
    EXPECT_EQ(broadcast.ReceiveFromDevice(), ""); // no record, no port: nothing to receive
}
