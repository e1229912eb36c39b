/*
 * Tests the two text conversions around a unit's address: joining four typed fields into an IPv4
 * address, and picking a MAC out of a device's reply as six labels. Both tables also cover refused
 * input, where the address stays empty or the labels stay untouched.
 */
#include <array>
#include <string>

#include <gtest/gtest.h>

#include "Source/UnitAddressText.h"

namespace
{
TEST(UnitAddressText, AddressFields)
{
    // Leading zeros are dropped and read as decimal, so "010" is 10. badField is the zero-based
    // index of the first octet above 255: with 256 and 300 in the last two fields it is 2. It is
    // -1 for the other kinds.
    const struct
    {
        std::array<std::string, 4> fields;
        AddressEntry::Kind kind;
        int badField;
        std::string address;
    } cases[] = {
        {{"192", "168", "1", "10"}, AddressEntry::complete, -1, "192.168.1.10"},
        {{"010", "000", "0", "255"}, AddressEntry::complete, -1, "10.0.0.255"},
        {{"10", "", "0", "1"}, AddressEntry::incomplete, -1, ""},
        {{"", "", "", ""}, AddressEntry::incomplete, -1, ""},
        {{"1", "2", "256", "300"}, AddressEntry::badOctet, 2, ""},
        {{"1", "2", "3", "999"}, AddressEntry::badOctet, 3, ""},
    };
    for (const auto& c : cases)
    {
        const auto entry = ReadAddressFields(c.fields);
        EXPECT_EQ(entry.kind, c.kind)
            << c.fields[0] << "." << c.fields[1] << "." << c.fields[2] << "." << c.fields[3];
        EXPECT_EQ(entry.badField, c.badField) << c.fields[2];
        EXPECT_EQ(entry.address, c.address);
    }
}

TEST(UnitAddressText, MacFromDeviceInfo)
{
    // Recognisable old labels, one with a line break, show that a failed parse writes none of the
    // six.
    const std::array<std::string, 6> before{"A B", "C D\n", "E F", "G H", "I J", "K L"};
    const struct
    {
        // Quotes are optional, colons and dashes both separate, and letter case is kept: "1a"
        // becomes "1 a".
        const char* reply;
        bool taken;
        std::array<std::string, 6> labels;
    } cases[] = {
        {"name: VELLACOR\nmac: \"00:1a:2B:3c:4d:5E\"\n", true, {"0 0", "1 a", "2 B", "3 c", "4 d", "5 E"}},
        {"mac:  AA-BB-CC-DD-EE-FF", true, {"A A", "B B", "C C", "D D", "E E", "F F"}},
        {"no address here", false, before},
        {"mac: \"00:1a:2b:3c:4d:5", false, before},    // one character short
        {"mac: \"00:1a:2b:3c:4d:zz\"", false, before}, // not hex
    };
    for (const auto& c : cases)
    {
        // A fresh copy for each case, as a successful parse overwrites the labels.
        auto labels = before;
        EXPECT_EQ(ParseDeviceMac(c.reply, labels), c.taken) << c.reply;
        EXPECT_EQ(labels, c.labels) << c.reply;
    }
}
} // namespace
