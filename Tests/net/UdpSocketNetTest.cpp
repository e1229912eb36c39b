// The platform's UDP socket and interface list on loopback: the behaviour discovery relies
// on, which each system's socket library reaches differently (an oversize datagram is cut
// silently on Linux but fails on Windows).
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/NetworkInterfaces.h"
#include "Platform/UdpSocket.h"

namespace
{
constexpr std::uint32_t loopback = 0x7F000001u;

// Each test has ports of its own, so tests may run in parallel.
void openBound(UdpSocket& socket, std::uint16_t port)
{
    ASSERT_TRUE(socket.open());
    ASSERT_TRUE(socket.bindAnyAddress(port));
}

// Gives an empty string on a timeout, leaving result untouched, and also when the received size is
// zero or negative.
std::string receiveText(UdpSocket& socket, std::size_t capacity, UdpSocket::Received& result)
{
    std::vector<char> buffer(capacity);
    if (socket.waitReadable(2000) != UdpSocket::Wait::readable)
        return {};
    result = socket.receive(buffer.data(), buffer.size());
    return result.size > 0 ? std::string(buffer.data(), static_cast<std::size_t>(result.size))
                           : std::string();
}
} // namespace

TEST(UdpSocketNetTest, DatagramArrivesWithItsSenderAndThenNothingIsWaiting)
{
    UdpSocket receiver;
    UdpSocket sender;
    openBound(receiver, 47111);
    openBound(sender, 47112);
    const std::string payload = "Ciao Mac ist hier";
    ASSERT_TRUE(sender.sendTo(loopback, 47111, payload.data(), payload.size()));

    UdpSocket::Received result;
    EXPECT_EQ(receiveText(receiver, 512, result), payload);
    EXPECT_EQ(result.size, static_cast<long>(payload.size()));
    EXPECT_FALSE(result.truncated);
    EXPECT_EQ(result.sender, "127.0.0.1");
    EXPECT_EQ(receiver.waitReadable(50), UdpSocket::Wait::timedOut);
}

TEST(UdpSocketNetTest, OversizeDatagramIsReportedAndTheNextOneStillArrivesWhole)
{
    UdpSocket receiver;
    UdpSocket sender;
    openBound(receiver, 47121);
    openBound(sender, 47122);
    std::string large(600, 'x');
    // A repeating alphabet shows which part survived: the last kept byte, index 511, is 'r' (511 %
    // 26 = 17).
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(sender.sendTo(loopback, 47121, large.data(), large.size()));
    ASSERT_TRUE(sender.sendTo(loopback, 47121, "next", 4));

    UdpSocket::Received first;
    EXPECT_EQ(receiveText(receiver, 512, first), large.substr(0, 512));
    EXPECT_TRUE(first.truncated);
    EXPECT_EQ(first.size, 512);
    UdpSocket::Received second;
    // The 88 bytes cut from the first datagram must not turn up here.
    EXPECT_EQ(receiveText(receiver, 512, second), "next");
    EXPECT_FALSE(second.truncated);
}

TEST(UdpSocketNetTest, BoundPortIsNotShared)
{
    UdpSocket first;
    openBound(first, 47131);
    UdpSocket second;
    ASSERT_TRUE(second.open());
    EXPECT_FALSE(second.bindAnyAddress(47131));
    // Closing frees the port, so the same second socket can bind after its refusal.
    first.close();
    EXPECT_TRUE(second.bindAnyAddress(47131));
}

TEST(NetworkInterfacesNetTest, TableIsReadAndLoopbackIsNeverListed)
{
    // Starts with one entry, so a stale zero address left in the list would fail below.
    std::vector<Ipv4Interface> interfaces{Ipv4Interface{}};
    ASSERT_TRUE(listIpv4Interfaces(interfaces));
    for (const auto& item : interfaces)
    {
        EXPECT_NE(item.address >> 24, 127u);
        EXPECT_NE(item.address, 0u);
    }
}
