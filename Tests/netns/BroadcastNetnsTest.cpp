// Discovery sweeps and value datagrams on the bench: the test runs in vlc-dut
// (10.77.0.1 and 10.78.0.1), simulated units in vlc-unit1 and vlc-unit2.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/Broadcast/Broadcast.h"
#include "Modules/GlobalData/GlobalData.h"
#include "Modules/GlobalData/ProductDescription.h"
#include "Platform/UdpSocket.h"
#include "SimulatedUnit.h"

namespace
{
constexpr std::uint32_t subnet77Broadcast = 0x0A4D00FFu; // 10.77.0.255

// GoogleTest builds a new fixture for each test, so the found table, foundCount and the flags in
// GlobalData start fresh and no test sees units recorded by another.
class BroadcastNetns : public ::testing::Test
{
protected:
    // Declaration order matters here: data is built from product, and broadcast is built with
    // data. The tests read results both from broadcast and from this shared record.
    ProductDescription product;
    std::shared_ptr<GlobalData> data = std::make_shared<GlobalData>(product);
    Broadcast broadcast{"VELLACOR", data};
};

// Replies of differently named units.
std::vector<std::string> namedUnits(int units)
{
    // The names differ on purpose. Replies are counted by name, so units that all answer from one
    // address still count separately; namedUnits(2) gives "VELLACOR fake 0" and "VELLACOR fake 1".
    std::vector<std::string> replies;
    for (int i = 0; i < units; ++i)
        replies.push_back("{\"name\": \"VELLACOR fake " + std::to_string(i) + "\"}");
    return replies;
}

// Answers discovery requests from inside vlc-dut itself, with the given replies.
class FakeResponders
{
public:
    // With repeatEvery at 0 the replies go out once and the thread ends. Any other value repeats
    // them at that interval until the destructor runs or 15 s have passed.
    FakeResponders(std::vector<std::string> replies,
                   std::chrono::milliseconds repeatEvery = std::chrono::milliseconds(0))
        : thread([this, replies = std::move(replies), repeatEvery] { run(replies, repeatEvery); })
    {
        // The sweep's request must not go out before the responders listen.
        for (int i = 0; i < 200 && !listening; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The thread must be joined before the object goes, since destroying a joinable std::thread
    // terminates the program. The loop sees stop after at most one 50 ms wait or one repeatEvery
    // sleep.
    ~FakeResponders()
    {
        stop = true;
        thread.join();
    }

private:
    void run(const std::vector<std::string>& replies, std::chrono::milliseconds repeatEvery)
    {
        // If the socket can't be set up, listening stays false: the constructor then waits its
        // full 200 x 5 ms = 1 s and goes on without a responder.
        UdpSocket socket;
        if (!socket.open() || !socket.enableBroadcast() || !socket.bindAnyAddress(4029))
            return;
        // Set only after the bind, because from here on a request is queued by the socket even if
        // the loop has not reached its first wait.
        listening = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // Only the first datagram is waited for. Once it has come, repeats go out on the timer
        // alone, whether or not more requests arrive.
        bool answered = false;
        while (!stop && std::chrono::steady_clock::now() < until)
        {
            if (!answered)
            {
                // The short wait lets the loop look at stop and at the 15 s limit even when no
                // request ever comes.
                if (socket.waitReadable(50) != UdpSocket::Wait::readable)
                    continue;
                char buffer[64];
                // Takes the datagram off the queue; its content is not looked at, so whatever
                // arrives on port 4029 counts as a request.
                socket.receive(buffer, sizeof(buffer));
            }
            for (const auto& reply : replies)
                socket.sendTo(0x0A4D0001u, 4028, reply.data(), reply.size());
            answered = true;
            if (repeatEvery.count() == 0)
                return;
            std::this_thread::sleep_for(repeatEvery);
        }
    }

    // Both flags are written by one thread and read by the other, hence atomic. The thread member
    // stays last: members are initialised in declaration order, and run() uses the flags as soon
    // as it starts.
    std::atomic<bool> stop{false};
    std::atomic<bool> listening{false};
    std::thread thread;
};

// Listens on port 4029 inside vlc-dut, which also hears its own broadcasts, and records
// each datagram's sender, the address it was sent to, and its bytes.
class DiscoveryListener
{
public:
    // Waits up to 1 s for the bind, so that a sweep started afterwards is heard from its first
    // request. A failed setup shows up only through ready().
    DiscoveryListener() : thread([this] { run(); })
    {
        for (int i = 0; i < 200 && !listening; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // recvmsg gives up after 50 ms without data, so the thread notices stop soon and the join is
    // short.
    ~DiscoveryListener()
    {
        stop = true;
        thread.join();
    }
    // False when the socket setup failed or did not finish within the constructor's wait. Assert
    // it before sweeping, or an empty record could be mistaken for a sweep that sent nothing.
    bool ready() const { return listening; }
    // "sender -> destination: text (size bytes)", sorted.
    juce::StringArray heard() const
    {
        // The listener thread may still be adding records, so the copy is made under the lock.
        // Sorting the copy makes the result independent of which subnet's request arrived first.
        const std::lock_guard<std::mutex> lock(mutex);
        juce::StringArray sorted(records);
        sorted.sort(false);
        return sorted;
    }

private:
    void run()
    {
        const int handle = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        // Zero initialisation leaves the address at INADDR_ANY. That is needed on Linux: a socket
        // bound to one unicast address would not get datagrams sent to the subnet broadcast
        // addresses.
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(4029);
        // 0 s plus 50000 microseconds, that is 50 ms per receive.
        timeval timeout{0, 50000};
        // IP_PKTINFO makes the kernel attach the destination address to each datagram. Plain
        // recvfrom reports only the sender, which would not show which broadcast address was used.
        if (handle < 0 || ::setsockopt(handle, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on)) != 0 ||
            ::setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0 ||
            ::bind(handle, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0)
        {
            if (handle >= 0)
                ::close(handle);
            return;
        }
        listening = true;
        // The 20 s limit ends the thread even if stop is never set.
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             !stop && std::chrono::steady_clock::now() < until;)
            receiveOne(handle);
        ::close(handle);
    }

    void receiveOne(int handle)
    {
        char data[1024];
        char control[256];
        sockaddr_in sender{};
        iovec part{data, sizeof(data)};
        msghdr message{};
        message.msg_name = &sender;
        message.msg_namelen = sizeof(sender);
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        // A negative size is usually the 50 ms timeout, and the caller's loop simply tries again.
        // An empty datagram gives size 0 and is recorded.
        const auto size = ::recvmsg(handle, &message, 0);
        if (size < 0)
            return;
        std::string destination = "?";
        for (auto* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header))
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO)
            {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(header), sizeof(info));
                destination = ::inet_ntoa(info.ipi_addr);
            }
        // inet_ntoa returns a buffer that its next call overwrites, so each result is copied into
        // a string before another call is made.
        const std::string from =
            std::string(::inet_ntoa(sender.sin_addr)) + ":" + std::to_string(ntohs(sender.sin_port));
        const std::lock_guard<std::mutex> lock(mutex);
        records.add(from + " -> " + destination + ": " + std::string(data, static_cast<size_t>(size)) + " (" +
                    std::to_string(size) + " bytes)");
    }

    // As in FakeResponders, the thread is declared last so that the flags, the mutex and the
    // records exist before run() uses them.
    std::atomic<bool> stop{false};
    std::atomic<bool> listening{false};
    mutable std::mutex mutex;
    juce::StringArray records;
    std::thread thread;
};

// Uses the steady clock, so a change of the system time during a test cannot distort the limits
// checked against it.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST_F(BroadcastNetns, OneUnitPerNameWithTheAddressOfItsFirstAnswer)
{
    SimulatedUnit first("vlc-unit1", Bench::unit1);
    SimulatedUnit second("vlc-unit2", Bench::unit2);
    ASSERT_TRUE(first.running() && second.running());

    // Both units answer on both subnets; each is recorded once, with its 10.77 address.
    EXPECT_EQ(broadcast.BroadcastToAllInterfaces(), 1);
    ASSERT_EQ(broadcast.GetCount(), 2);
    EXPECT_EQ(data->foundCount, 2);
    // Which unit answers first is not fixed, so the addresses are compared sorted. GetIpAt counts
    // from 1.
    juce::StringArray found{broadcast.GetIpAt(1).c_str(), broadcast.GetIpAt(2).c_str()};
    found.sort(false);
    EXPECT_EQ(found, juce::StringArray({Bench::unit1, Bench::unit2}));
    for (int i = 1; i <= 2; ++i)
    {
        EXPECT_EQ(data->GetFoundIp(i), broadcast.GetIpAt(i));
        EXPECT_TRUE(broadcast.GetFoundName(i).startsWith("Vellacor ")) << broadcast.GetFoundName(i);
    }
    // The flag must be down again once the sweep has returned.
    EXPECT_FALSE(data->broadcastBusy);
    EXPECT_EQ(first.events("udp_in").size(), 2u); // one request per subnet
}

TEST_F(BroadcastNetns, TheRequestGoesFromPort4028ToEachSubnetsBroadcastAddress)
{
    SimulatedUnit unit("vlc-unit1", Bench::unit1);
    ASSERT_TRUE(unit.running());
    // Must be listening before the sweep starts, since a broadcast sent earlier is lost to it.
    DiscoveryListener listener;
    ASSERT_TRUE(listener.ready());

    broadcast.BroadcastToAllInterfaces();

    EXPECT_EQ(listener.heard(),
              juce::StringArray({"10.77.0.1:4028 -> 10.77.0.255: Ciao Mac ist hier (17 bytes)",
                                 "10.78.0.1:4028 -> 10.78.0.255: Ciao Mac ist hier (17 bytes)"}));
    // On the unit's side too: one request per subnet, from port 4028.
    juce::StringArray peers;
    // The peer is the sender as the unit saw it, and port is the unit's own receiving port.
    // Together with the listener's record this checks the request at both ends.
    for (const auto& record : unit.events("udp_in"))
    {
        peers.add(record["peer"].toString());
        EXPECT_EQ(record["bytes"].toString().toStdString(), std::string("Ciao Mac ist hier"));
        EXPECT_EQ(static_cast<int>(record["port"]), 4029);
    }
    peers.sort(false);
    EXPECT_EQ(peers, juce::StringArray({"10.77.0.1:4028", "10.78.0.1:4028"}));
}

TEST_F(BroadcastNetns, UnitsWithTheSameNameCountOnce)
{
    // Two addresses with one name: the name decides what counts as a duplicate.
    // AtMostNineUnitsAreRecorded shows the reverse, one address with many names.
    SimulatedUnit first("vlc-unit1", Bench::unit1, {"--name", "Twin"});
    SimulatedUnit second("vlc-unit2", Bench::unit2, {"--name", "Twin"});
    ASSERT_TRUE(first.running() && second.running());
    broadcast.BroadcastOnInterface(subnet77Broadcast);
    EXPECT_EQ(broadcast.GetCount(), 1);
    EXPECT_EQ(data->foundCount, 1);
}

TEST_F(BroadcastNetns, NoAnswerAndOversizeAnswer)
{
    // With no unit running the sweep ends with -6, which keeps silence apart from the -5 for an
    // oversize answer below.
    EXPECT_EQ(broadcast.BroadcastOnInterface(subnet77Broadcast), -6);

    // Sends from a second thread because the sweep blocks this one. The 200 ms delay puts the
    // datagram inside the sweep's listening time rather than before its start.
    std::thread intruder(
        []
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            UdpSocket socket;
            const std::string big(600, 'x');
            if (socket.open())
                socket.sendTo(0x0A4D0001u, 4028, big.data(), big.size());
        });
    EXPECT_EQ(broadcast.BroadcastOnInterface(subnet77Broadcast), -5);
    intruder.join();
    EXPECT_EQ(broadcast.GetCount(), 0);
}

TEST_F(BroadcastNetns, AtMostNineUnitsAreRecorded)
{
    // Twelve valid, differently named replies to one request: nine fill the table and the other
    // three must leave both counts at 9.
    FakeResponders responders(namedUnits(12));
    broadcast.BroadcastOnInterface(subnet77Broadcast);
    EXPECT_EQ(broadcast.GetCount(), 9);
    EXPECT_EQ(data->foundCount, 9);
    EXPECT_EQ(broadcast.GetIpAt(9), "10.77.0.1");
}

TEST_F(BroadcastNetns, RepliesThatAreNotStrictUtf8RecordNothing)
{
    // Each from "another unit": only the last, valid one may be recorded.
    FakeResponders responders({
        "{\"name\":\"A\xC0\x80" + std::string(400, 'A') + " VELLACOR\"}", // overlong NUL
        "x:\"VELLACOR \xE0\x80\x80\"",                                    // overlong three-byte form
        "x:\"VELLACOR \xF0\x80\x80\x80\"",                                // overlong four-byte form
        "x:\"VELLACOR \xED\xA0\x80\"",                                    // surrogate
        "x:\"VELLACOR \xF0\x9F\x98",                                      // four-byte sequence cut at the end
        "x:\"VELLACOR R\xC3\xA9gie\"",
    });
    // The bad replies come first, so the sweep has to skip each of them and keep listening to
    // reach the sixth. The first is 10 + 2 + 400 + 11 = 423 bytes long, below the 600 bytes that
    // give -5 above, so it tests the encoding and not the length.
    broadcast.BroadcastOnInterface(subnet77Broadcast);
    ASSERT_EQ(broadcast.GetCount(), 1);
    EXPECT_EQ(broadcast.GetFoundName(1), juce::String::fromUTF8("VELLACOR R\xC3\xA9gie"));
    EXPECT_EQ(data->foundCount, 1);
    // An index past the count gives an empty name.
    EXPECT_EQ(broadcast.GetFoundName(2), "");
}

TEST_F(BroadcastNetns, AChattyNetworkCannotHoldTheSweepOrTheShutdown)
{
    {
        // The same reply every 200 ms: if each answer extended the wait, the sweep would last as
        // long as the chatter.
        FakeResponders chatty(namedUnits(1), std::chrono::milliseconds(200));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(broadcast.BroadcastOnInterface(subnet77Broadcast), 1);
        // The deadline is in milliseconds, hence the division; 1.5 s on top leave room for a last
        // wait and a slow machine.
        EXPECT_LT(secondsSince(start), Broadcast::interfaceDeadlineMs / 1000.0 + 1.5);
    }
    {
        FakeResponders chatty(namedUnits(1), std::chrono::milliseconds(200));
        std::thread exit(
            [this]
            {
                // Raised while the sweep is under way. The limit of 2.9 s below therefore gives it
                // 1.4 s to notice the flag and return.
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                data->pleaseExit = true;
            });
        const auto start = std::chrono::steady_clock::now();
        broadcast.BroadcastOnInterface(subnet77Broadcast);
        EXPECT_LT(secondsSince(start), 2.9);
        exit.join();
    }
}

TEST_F(BroadcastNetns, ConcurrentSweepsTakeTurnsAndKeepBusyRaised)
{
    SimulatedUnit unit("vlc-unit1", Bench::unit1);
    ASSERT_TRUE(unit.running());
    // Written and read by this thread alone; the sweeps share only finished and the fixture's
    // members.
    std::atomic<bool> sawIdleWhileRunning{false};
    std::atomic<int> finished{0};
    std::thread sweeps[2];
    for (auto& sweep : sweeps)
        sweep = std::thread(
            [this, &finished]
            {
                broadcast.BroadcastToAllInterfaces();
                ++finished;
            });
    while (finished < 2)
    {
        // Looks only at the time when one sweep is done and the other is not: the first one's end
        // must not lower the flag for the one still to finish. Before that, idle is normal, as
        // neither sweep may have started yet.
        if (finished == 1 && !data->broadcastBusy)
            sawIdleWhileRunning = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (auto& sweep : sweeps)
        sweep.join();
    EXPECT_FALSE(sawIdleWhileRunning);
    EXPECT_FALSE(data->broadcastBusy);
    EXPECT_EQ(broadcast.GetCount(), 1); // each sweep found the unit; none saw a half-reset table
}

TEST_F(BroadcastNetns, ReceiveFromDeviceTakesOnlyTheUnitInUse)
{
    SimulatedUnit unit("vlc-unit1", Bench::unit1, {"--device-port", "49152"});
    ASSERT_TRUE(unit.running());
    // The unit's value datagrams are to go to vlc-dut's address on the 10.77 subnet, where this
    // test receives them.
    unit.command("{\"cmd\": \"set\", \"client\": \"10.77.0.1\"}");
    data->devicePort = 49152;

    data->SetIp(Bench::unit1);
    std::string text;
    // A single receive may come back empty when no datagram has arrived yet, so it is tried up to
    // 20 times.
    for (int attempt = 0; attempt < 20 && text.empty(); ++attempt)
        text = broadcast.ReceiveFromDevice();
    // rfind with position 0 matches only at the start, so this checks that the text begins with an
    // opening brace and a quote.
    EXPECT_EQ(text.rfind("{\"", 0), 0u) << text;
    EXPECT_NE(text.find("]],"), std::string::npos) << text;
    // The port stays bound between receives: what arrives meanwhile waits in the socket.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // After the 200 ms pause a datagram is already queued, so the receive must return at once; 15
    // ms would be too short if the port were only bound now.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(broadcast.ReceiveFromDevice().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));

    data->SetIp(Bench::unit2); // datagrams from any other address are not the unit's
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_EQ(broadcast.ReceiveFromDevice(), "");

    data->SetIp(Bench::unit1);
    unit.command("{\"cmd\": \"datagrams\", \"mode\": \"oversize\"}");
    broadcast.CloseDeviceSocket(); // drops the normal datagrams that wait from before the switch
    // Time for the mode switch to take effect. The port is bound again by the next receive, so
    // only datagrams sent after the switch can reach it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_EQ(broadcast.ReceiveFromDevice(), "");

    // Gives the port up first, otherwise the holder could not bind it.
    broadcast.CloseDeviceSocket();
    UdpSocket holder; // the port bound elsewhere: nothing to receive
    ASSERT_TRUE(holder.open() && holder.bindAnyAddress(49152));
    // Back to normal datagrams, so that the empty result comes from the occupied port and not from
    // the oversize mode.
    unit.command("{\"cmd\": \"datagrams\", \"mode\": \"normal\"}");
    EXPECT_EQ(broadcast.ReceiveFromDevice(), "");
}

TEST_F(BroadcastNetns, ReceiveFromDeviceGivesOnlyStrictUtf8)
{
    // The "unit" is vlc-dut's own address, so the test sends the datagrams itself.
    data->SetIp("10.77.0.1");
    data->devicePort = 49153;
    // Without this first call the port would be unbound when the first case is sent, and that
    // datagram would be lost.
    EXPECT_EQ(broadcast.ReceiveFromDevice(), ""); // binds the port
    struct Case
    {
        std::string datagram, text;
    };
    const std::string values = "{\"Vellacor\":[[1, 2, 0, 0, 0]],\"meter\": 99}";
    // The zero byte is added as std::string(1, '\0') because a literal would end there. In that
    // case the 0xFF behind it is outside the text and does no harm, whereas a bad sequence before
    // any zero byte empties the whole result.
    const Case cases[] = {
        {values, values},
        {"{\"R\xC3\xA9gie\":[[1, 2, 0, 0, 0]]}", "{\"R\xC3\xA9gie\":[[1, 2, 0, 0, 0]]}"},
        {values + std::string(1, '\0') + "\xFF", values}, // the text ends at its first zero byte
        {"{\"name\":\"A\xC0\x80" + std::string(400, 'A') + " VELLACOR\"}", ""},
        {values + "\xE0\x80\x80", ""},
        {values + "\xF0\x80\x80\x80", ""},
        {values + "\xED\xA0\x80", ""},
        {values + "\xF0\x9F\x98", ""},
        {"\xFF", ""},
    };
    UdpSocket sender;
    ASSERT_TRUE(sender.open());
    for (const auto& c : cases)
    {
        // One datagram, then one receive: each case is taken off the queue before the next is
        // sent, so a result cannot belong to an earlier case.
        ASSERT_TRUE(sender.sendTo(0x0A4D0001u, 49153, c.datagram.data(), c.datagram.size()));
        EXPECT_EQ(broadcast.ReceiveFromDevice(), c.text) << c.datagram;
    }
}
