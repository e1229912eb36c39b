/*
 * Runs two separate jobs over UDP. Discovery takes a process-wide turn, sends a request on one
 * interface after another, and files the answering units in a table that is mirrored into
 * GlobalData. Receiving keeps one socket bound to the device port and hands out the text of the
 * chosen unit's datagrams. The table and the device socket have a mutex each, so accessors and a
 * stop from another thread can run beside them. Stopping the receive is final for the object,
 * while closing the socket is not.
 */
#include "Broadcast.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "../../Platform/NetworkInterfaces.h"
#include "../../Platform/UdpSocket.h"
#include "../GlobalData/Clock.h"
#include "../GlobalData/GlobalData.h"
#include "../GlobalData/OutsideText.h"
#include "../GlobalData/WriteLog.h"
#include "../TCPIP/UnitProtocol.h"
#include "DiscoveryReply.h"

namespace
{
constexpr int answerWaitMs = 1000;
constexpr int deviceReceiveTimeoutMs = 50;
constexpr std::size_t deviceDatagramBytes = 2047;

bool validEntry(int i, int size)
{
    return i >= 0 && i < size;
}

// Port 4028 admits one sweep at a time: the instances of a process take turns instead of
// failing to bind while another (perhaps one that is closing) still holds it.
std::mutex& processSweepMutex()
{
    // A function-local static is created on first use, and the language makes that safe when
    // several threads arrive together.
    static std::mutex mutex;
    return mutex;
}

// Waits for the next answer in short slices, so a closing plug-in does not hold the port.
bool answerArrives(UdpSocket& socket, const std::shared_ptr<GlobalData>& data)
{
    constexpr int sliceMs = 100;
    // Ten slices of 100 ms make up the full second, so an exit request is noticed after about one
    // slice instead of at the end.
    for (int waited = 0; waited < answerWaitMs; waited += sliceMs)
    {
        if (data && data->pleaseExit)
            return false;
        const auto result = socket.waitReadable(sliceMs);
        // Anything but a timeout ends the wait at once; a result that is not readable counts as no
        // answer.
        if (result != UdpSocket::Wait::timedOut)
            return result == UdpSocket::Wait::readable;
    }
    return false;
}
} // namespace

Broadcast::Broadcast(std::string name, std::shared_ptr<GlobalData> data)
    : deviceName(std::move(name)), globalData(std::move(data))
{
}

Broadcast::~Broadcast() = default;

int Broadcast::BroadcastToAllInterfaces()
{
    WriteLog(1, "Start Broadcast To All Interfaces", __FILE__, __LINE__, "Dalmoricon");
    // Busy stays raised while any sweep of this object runs or waits for its turn.
    ++activeSweeps;
    if (globalData)
        globalData->broadcastBusy = true;
    {
        const std::lock_guard<std::mutex> sweep(processSweepMutex());
        {
            const std::lock_guard<std::mutex> lock(tableMutex);
            // Only the count is reset. Names and addresses of the previous sweep stay in their
            // entries until overwritten, so readers must go by the count.
            count = 0;
        }
        std::vector<Ipv4Interface> interfaces;
        if (listIpv4Interfaces(interfaces))
            for (const auto& item : interfaces)
            {
                if (globalData && globalData->pleaseExit)
                    break;
                // Clears the host bits, then sets them all if the interface can broadcast: with a
                // mask ending in 0, a last byte of 20 becomes 255.
                std::uint32_t target = item.address & item.mask;
                if (item.broadcast)
                    target |= ~item.mask;
                // The result is not used, so an interface that fails does not keep the remaining
                // ones from being tried.
                BroadcastOnInterface(target);
            }
    }
    WriteLog(1, "Ended Broadcast To All Interfaces", __FILE__, __LINE__, "Dalmoricon");
    // Only the call that brings the counter to zero lowers the flag. If another sweep is already
    // waiting for its turn, the flag stays raised.
    if (--activeSweeps == 0 && globalData)
        globalData->broadcastBusy = false;
    return 1;
}

int Broadcast::BroadcastOnInterface(std::uint32_t broadcastAddress)
{
    UdpSocket socket;
    if (!socket.open() || !socket.enableBroadcast() ||
        !socket.bindAnyAddress(static_cast<std::uint16_t>(UnitProtocol::discoveryLocalPort)))
        return 10;

    const std::string request = UnitProtocol::discoveryRequest;
    socket.sendTo(broadcastAddress, static_cast<std::uint16_t>(UnitProtocol::discoveryPort), request.data(),
                  request.size());
    if (!answerArrives(socket, globalData))
        return -6;

    // The deadline starts after the first answer. With up to one second before it, and a last wait
    // that may begin just before it ends, one interface can take about seven seconds.
    const std::int64_t deadline = steadyMillisNow() + interfaceDeadlineMs;
    bool readAny = false;
    while (true)
    {
        // Reads as (units found or nothing read) ? 1 : -6. So -6 here means datagrams came but the
        // table is still empty. The count covers the whole sweep, so units from an earlier
        // interface also give 1.
        if (steadyMillisNow() >= deadline || !answerArrives(socket, globalData))
            return GetCount() > 0 || !readAny ? 1 : -6;

        char buffer[UnitProtocol::discoveryReplyBytes];
        const auto received = socket.receive(buffer, sizeof(buffer));
        // A failed or cut datagram ends this interface, but units already recorded stay in the
        // table.
        if (received.size < 0 || received.truncated)
            return -5;
        readAny = true;

        const auto name =
            DiscoveredUnitName(std::string_view(buffer, static_cast<std::size_t>(received.size)), deviceName);
        if (name)
            recordReply(*name, received.sender);
    }
}

void Broadcast::recordReply(const juce::String& unitName, const std::string& sender)
{
    const std::lock_guard<std::mutex> lock(tableMutex);
    // Units are told apart by name: the same unit answering on a second interface counts once.
    for (int i = count; i >= 1; --i)
        if (foundNames[i] == unitName)
        {
            // The entry keeps the address it was first seen with, and lastIp does not change
            // either.
            if (globalData)
                globalData->foundCount = count;
            return;
        }
    if (count >= maxUnits)
        return;
    // Raised before storing, so the first unit goes to entry 1 and entry 0 stays unused by sweeps.
    // At most this reaches 9, the last index of the ten entries.
    ++count;
    foundNames[count] = unitName;
    lastIp = sender;
    ips[count] = sender;
    if (globalData)
    {
        // The address is passed on before the new count, so the count does not announce an entry
        // that is still to be filled.
        globalData->SetFoundIp(count, sender);
        globalData->foundCount = count;
    }
}

std::string Broadcast::ReceiveFromDevice()
{
    if (!globalData || deviceReceiveStopped)
        return {};
    const int port = globalData->devicePort;
    // An unusable port also releases the socket, so the old port is not held while none is
    // configured.
    if (port <= 0 || port > 65535)
    {
        CloseDeviceSocket();
        return {};
    }
    UdpSocket* socket = deviceSocketFor(port);
    if (socket == nullptr)
        return {};

    // Another sender's datagram, or a cut one, is dropped and the wait goes on: only the
    // window's time ends it, so a busy port never delays the unit's own datagrams.
    const std::string unit = globalData->GetIp();
    // Fixed once before the loop, so dropped datagrams use up the window instead of renewing it.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(deviceReceiveTimeoutMs);
    std::string text;
    while (text.empty() && waitForDatagram(*socket, deadline))
        text = takeUnitDatagram(*socket, unit);
    return text;
}

bool Broadcast::waitForDatagram(UdpSocket& socket, std::chrono::steady_clock::time_point deadline)
{
    // Rounds up so that the last fraction counts: 0.4 ms left becomes a 1 ms wait, not 0. Once the
    // deadline is reached the value is 0 or less and the wait is refused.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // The stop flag is tested again after the wait, because a stop may come during it and shutting
    // down the socket can wake it.
    return left > 0 && !deviceReceiveStopped &&
           socket.waitReadable(static_cast<int>(left)) == UdpSocket::Wait::readable && !deviceReceiveStopped;
}

std::string Broadcast::takeUnitDatagram(UdpSocket& socket, const std::string& unit)
{
    char buffer[deviceDatagramBytes];
    const auto received = socket.receive(buffer, sizeof(buffer));
    if (received.size <= 0 || received.truncated || received.sender != unit)
        return {};
    const std::string whole(buffer, static_cast<std::size_t>(received.size));
    // Keeps the text before the first zero byte, or all of it if there is none. A datagram that
    // begins with a zero gives empty text and so counts as dropped.
    const std::string text = whole.substr(0, whole.find('\0'));
    return OutsideText::IsValid(text) ? text : std::string();
}

// The returned pointer is used outside the lock. It stays valid until the socket is replaced or
// closed, so those calls belong on the receiving thread.
UdpSocket* Broadcast::deviceSocketFor(int port)
{
    const std::lock_guard<std::mutex> lock(deviceSocketMutex);
    if (deviceSocket != nullptr && deviceSocketPort == port)
        return deviceSocket.get();
    // The old socket goes first and the port is zeroed, so a failed bind leaves a clean "no
    // socket" state and the next call tries again.
    deviceSocket.reset();
    deviceSocketPort = 0;
    auto socket = std::make_unique<UdpSocket>();
    // The flag is read under the mutex. A stop either is seen here or, coming later, finds the
    // stored socket and shuts it down.
    if (deviceReceiveStopped || !socket->open() || !socket->setReceiveTimeout(deviceReceiveTimeoutMs) ||
        !socket->bindAnyAddress(static_cast<std::uint16_t>(port)))
        return nullptr;
    deviceSocket = std::move(socket);
    deviceSocketPort = port;
    return deviceSocket.get();
}

void Broadcast::CloseDeviceSocket()
{
    const std::lock_guard<std::mutex> lock(deviceSocketMutex);
    deviceSocket.reset();
    deviceSocketPort = 0;
}

void Broadcast::StopDeviceReceive()
{
    // Set before taking the lock, so that a socket being bound meanwhile cannot slip past the
    // stop.
    deviceReceiveStopped = true;
    const std::lock_guard<std::mutex> lock(deviceSocketMutex);
    // Shut down but not destroyed, since the receiving thread may still be using the pointer.
    if (deviceSocket != nullptr)
        deviceSocket->shutdownReceive();
}

std::uint32_t Broadcast::ParseIpv4(const std::string& text)
{
    std::uint32_t address = 0;
    std::size_t position = 0;
    for (int part = 0; part < 4 && position <= text.size(); ++part)
    {
        // Each part keeps its low 8 bits, so 300 becomes 44, and text without digits counts as 0.
        // The first part fills the top byte and absent parts stay 0: "1.2" gives 0x01020000.
        const auto value =
            static_cast<std::uint32_t>(std::strtol(text.c_str() + position, nullptr, 10)) & 0xFFu;
        address |= value << (24 - 8 * part);
        const auto stop = text.find('.', position);
        if (stop == std::string::npos)
            break;
        position = stop + 1;
    }
    return address;
}

int Broadcast::GetCount() const
{
    const std::lock_guard<std::mutex> lock(tableMutex);
    return count;
}

std::string Broadcast::GetIpAt(int i) const
{
    const std::lock_guard<std::mutex> lock(tableMutex);
    // Returns a copy made under the lock. Indexes 0 to 9 are accepted whatever the count is;
    // others give an empty string.
    return validEntry(i, tableSize) ? ips[i] : std::string();
}

std::string Broadcast::GetLastIp() const
{
    const std::lock_guard<std::mutex> lock(tableMutex);
    return lastIp;
}

juce::String Broadcast::GetFoundName(int i) const
{
    const std::lock_guard<std::mutex> lock(tableMutex);
    return validEntry(i, tableSize) ? foundNames[i] : juce::String();
}

void Broadcast::SetIp(int i, const std::string& text)
{
    const std::lock_guard<std::mutex> lock(tableMutex);
    // Changes the entry alone: neither the count nor the copy in GlobalData follows, and an index
    // out of range is ignored.
    if (validEntry(i, tableSize))
        ips[i] = text;
}

void Broadcast::SetLastIp(const std::string& text)
{
    const std::lock_guard<std::mutex> lock(tableMutex);
    lastIp = text;
}

void Broadcast::SetFoundName(int i, const juce::String& text)
{
    const std::lock_guard<std::mutex> lock(tableMutex);
    if (validEntry(i, tableSize))
        foundNames[i] = text;
}
