/*
 * Tests the HTTP client's handling of its address and of input it must refuse, without any
 * connection. The fixture gives each test a fresh client on an empty settings tree, so files and
 * log entries found afterwards come from that test alone.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/GlobalData/GlobalData.h"
#include "Modules/GlobalData/ProductDescription.h"
#include "Modules/LoadAndSafe/SafeAndLoad.h"
#include "Modules/TCPIP/TCPIP.h"
#include "Platform/TcpSocket.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace
{
using TCPIPTest = InstanceTest;
} // namespace

TEST_F(TCPIPTest, SetIpStoresTheFileTheUsedSlotAndTheAddress)
{
    client.SetIp("192.168.1.20");
    EXPECT_EQ(readWholeFile(testAppData() / "Quorvane" / "Vellacor" / "1" / "IP.txt"), "192.168.1.20");
    EXPECT_EQ(data->GetUsedIp(1), "192.168.1.20");
    // The address goes into slot 1 only; slot 0 must stay empty.
    EXPECT_EQ(data->GetUsedIp(0), "");
    EXPECT_EQ(client.GetIp(), "192.168.1.20");
}

TEST_F(TCPIPTest, SetIpDoesNothingOnceAnExitIsRequested)
{
    data->pleaseExit = true;
    client.SetIp("192.168.1.20");
    EXPECT_FALSE(fs::exists(testAppData() / "Quorvane" / "Vellacor" / "1" / "IP.txt"));
    EXPECT_EQ(data->GetUsedIp(1), "");
    EXPECT_EQ(client.GetIp(), "");
}

TEST_F(TCPIPTest, EmptyPathIsRefusedBeforeAnythingElse)
{
    // Both texts start non-empty to tell clearing from leaving alone: the refusal empties the
    // caller's buffer but keeps the client's stored reply.
    client.SetReply("previous");
    std::string received = "stale";
    EXPECT_EQ(client.GetSite("", true, received), -3);
    EXPECT_EQ(received, "");
    EXPECT_EQ(client.GetReply(), "previous");
    EXPECT_EQ(logEntries("Vellacor"),
              std::vector<std::string>{"202:::Es wurde keine aufzurufende Seite angegeben"});
}

TEST_F(TCPIPTest, SendAllRefusesEmptyTextAndBadLengths)
{
    // Never connected, so a call that passes the text and length checks fails at the send itself
    // with -3.
    TcpSocket unconnected;
    EXPECT_EQ(client.SendAll(unconnected, "", 0), -1);
    EXPECT_EQ(client.SendAll(unconnected, "abc", -1), -2);
    EXPECT_EQ(client.SendAll(unconnected, "abc", 4), -2);
    // Length 0 with a non-empty text counts as success and logs nothing, hence four entries for
    // five calls.
    EXPECT_EQ(client.SendAll(unconnected, "abc", 0), 1);
    EXPECT_EQ(client.SendAll(unconnected, "abc", 3), -3);
    const auto entries = logEntries("Vellacor");
    // Stops the test here on a wrong count, since the indexing below would run past the vector.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], "240:::Send String ist leer");
    EXPECT_EQ(entries[1], "241:::Keine groeßen Angabe vom Send String");
    EXPECT_EQ(entries[2], "241:::Keine groeßen Angabe vom Send String");
    EXPECT_EQ(entries[3].substr(0, 39), "242:::Fehler beim Senden auf den Socket");
}

TEST_F(TCPIPTest, UploadOfNothingSendsNothing)
{
    // Null data or a length of 0 or less returns 1, and the earlier reply survives.
    client.SetReply("previous");
    EXPECT_EQ(client.UploadFile(nullptr, 10, "fware"), 1);
    EXPECT_EQ(client.UploadFile("abc", 0, "fware"), 1);
    EXPECT_EQ(client.UploadFile("abc", -1, "fware"), 1);
    EXPECT_EQ(client.GetReply(), "previous");
}
