/*
 * Pins the text exchanged with the unit over HTTP: the exact bytes of the two kinds of request,
 * and what the readers take out of a reply. Each test hands strings to UnitProtocol and compares
 * the result, so no test depends on another. The serial table builds most of its replies with
 * deviceInfo, while the port table feeds bare fragments. The table loops print the reply on a
 * failure, which tells the cases apart.
 */
#include <string>

#include <gtest/gtest.h>

#include "Modules/TCPIP/UnitProtocol.h"

namespace
{
// A "/dinfo" reply as the unit sends it, padded to at least 200 bytes.
std::string deviceInfo(const std::string& serialField)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
    std::string reply = head + "{SNR: " + serialField + ", dname: \"Studio A\", type: \"VELLACOR\"}";
    // With a twelve-byte field, such as a quoted ten-character serial, the reply has 126 bytes, so
    // 94 blanks follow. The max keeps a longer reply whole, since a plain resize to 220 would cut
    // it.
    reply.resize(std::max<size_t>(reply.size(), 220), ' ');
    return reply;
}
} // namespace

TEST(UnitProtocolTest, GetRequestIsByteExact)
{
    EXPECT_EQ(UnitProtocol::GetRequest("/dinfo", "192.168.1.20"),
              "GET /dinfo HTTP/1.1\r\nHost:192.168.1.20\r\nContent-Length:0\r\nConnection: close\r\n\r\n");
}

TEST(UnitProtocolTest, UploadHeaderIsByteExact)
{
    // One byte from offset 255 of 256: the range ends at 256, one past that byte, and not at 255.
    EXPECT_EQ(UnitProtocol::UploadHeader("10.0.0.2", "fware", 255, 1, 256),
              "POST /up HTTP/1.1\r\nHost: 10.0.0.2\r\nContent-Length: 1\r\nContent-Name: fware\r\n"
              "Content-Range: 255-256/256\r\nConnection: close\r\n\r\n");
}

TEST(UnitProtocolTest, Error404CountsOnlyAfterTheFirstByte)
{
    EXPECT_TRUE(UnitProtocol::ContainsError404("HTTP/1.1 404\r\n\r\nError 404: Not Found"));
    EXPECT_FALSE(UnitProtocol::ContainsError404("Error 404 at the very start"));
    EXPECT_FALSE(UnitProtocol::ContainsError404("Error 40"));
    EXPECT_FALSE(UnitProtocol::ContainsError404(""));
}

TEST(UnitProtocolTest, Error404AnywhereCountsTheFirstByteToo)
{
    constexpr auto anywhere = UnitProtocol::Error404Match::anywhere;
    EXPECT_TRUE(UnitProtocol::ContainsError404("Error 404 at the very start", anywhere));
    EXPECT_TRUE(UnitProtocol::ContainsError404("HTTP/1.1 404\r\n\r\nError 404: Not Found", anywhere));
    EXPECT_FALSE(UnitProtocol::ContainsError404("Error 40", anywhere));
}

TEST(UnitProtocolTest, DevicePortTable)
{
    struct Case
    {
        const char* reply;
        int port;
    };
    // Ports 1 to 65535 are accepted, and 0 stands for no usable port. The number ends at the first
    // character that is no digit, so "80," gives 80; 65536 fits into five characters but lies
    // above the range.
    const Case cases[] = {
        {"{\"x\":[[0]],\"port\": 49152,\"fileBsy\":0}", 49152},
        {"\"port\": 80,\"fileBsy\":0", 80},
        {"\"port\": 1}", 1},
        {"\"port\": 65535", 65535},
        {"\"port\": 65536", 0},
        {"\"port\": 99999", 0},
        {"\"port\": 0,", 0},
        {"\"port\": -1,", 0},
        {"\"port\": abc", 0},
        {"\"port\": 123456", 12345}, // five characters are read
        {"\"port\":", 0},
        {"\"port\"", 0},
        {"no such field", 0},
        {"", 0},
        {"\"report\": 7, \"port\": 9", 7}, // the first "port" is the one read, inside "report"
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnitProtocol::ParseDevicePort(c.reply), c.port) << c.reply;
}

TEST(UnitProtocolTest, SerialTable)
{
    struct Case
    {
        std::string reply;
        std::string serial;
    };
    const std::string error = UnitProtocol::serialError;
    // A serial is the ten characters after the opening quote. The case with 150 blanks holds a
    // good field but has 168 bytes in all, so it fails on length. Two literals are split after
    // \xa4 and \0 because the digits that follow would otherwise join the escape, and the explicit
    // length 12 keeps the zero byte in the string.
    const Case cases[] = {
        {deviceInfo("\"AB12345678\""), "AB12345678"},
        {deviceInfo("\"AB1234567890\""), "AB12345678"}, // taken whole, without looking for its end
        {deviceInfo("\"AB 2345678\""), "AB 2345678"},
        {deviceInfo("\"AB1234567\""), "AB1234567\""}, // a quote is printable: nine characters and the quote
        {deviceInfo("\"AB;2345678\""), error},
        {deviceInfo("\"AB=2345678\""), error},
        {deviceInfo("\"AB/2345678\""), error},
        {deviceInfo("\"AB\\2345678\""), error},
        {deviceInfo("\"AB\r\n345678\""), error},
        {deviceInfo("\"AB\xc3\xa4"
                    "345678\""),
         error},
        {deviceInfo(std::string("\"AB\0"
                                "2345678\"",
                                12)),
         error},
        {std::string(150, ' ') + "{SNR: \"AB12345678\"", error},
        {deviceInfo("\"AB12345678\"") + "Error 404", error},
        {"Error 404" + deviceInfo("\"AB12345678\""), "AB12345678"},
        {std::string(250, ' '), error},
        {std::string(250, ' ') + "{SNR: \"AB1", error},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnitProtocol::ParseSerial(c.reply), c.serial) << c.reply;
}

TEST(UnitProtocolTest, ValidSerials)
{
    EXPECT_TRUE(UnitProtocol::IsValidSerial("AB12345678"));
    EXPECT_TRUE(UnitProtocol::IsValidSerial("~!@#$%^&*("));
    EXPECT_FALSE(UnitProtocol::IsValidSerial(""));
    EXPECT_FALSE(UnitProtocol::IsValidSerial("Error"));
    EXPECT_FALSE(UnitProtocol::IsValidSerial("AB123456789"));
    // Nine characters plus DEL or a tab make ten, so these two fail on the character and not on
    // the length.
    EXPECT_FALSE(UnitProtocol::IsValidSerial(std::string("AB1234567\x7f")));
    EXPECT_FALSE(UnitProtocol::IsValidSerial(std::string("AB1234567\t")));
}
