// Finds this product's units by UDP broadcast on every IPv4 interface, and receives
// the value datagrams of the unit in use.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <juce_core/juce_core.h>

class GlobalData;
class UdpSocket;

class Broadcast
{
public:
    // A sweep records at most this many units (entries 1..maxUnits); further ones are ignored.
    static constexpr int maxUnits = 9;

    Broadcast(std::string deviceName, std::shared_ptr<GlobalData> globalData);
    ~Broadcast();

    // One discovery sweep over all interfaces; always 1. Sweeps in one process run one at a time.
    int BroadcastToAllInterfaces();
    // The sweep on one interface (broadcast address in host byte order): 10 socket set-up
    // failed, -6 no answer (or no unit recorded), -5 receive failed, 1 otherwise.
    int BroadcastOnInterface(std::uint32_t broadcastAddress);
    // The first datagram from the unit in use on the device port within one receive window
    // (about 50 ms), or empty (none came, port busy). Datagrams from other senders, oversize
    // ones and those that are not strict UTF-8 are dropped without ending the window. The
    // port stays bound between calls (datagrams that arrive between two calls wait in the
    // socket) and is bound anew when the port changes. One thread at a time receives.
    std::string ReceiveFromDevice();
    // Frees the device port; the next receive binds it again.
    void CloseDeviceSocket();
    // Ends a receive in progress at once; every later one returns empty. For shutdown.
    void StopDeviceReceive();
    static std::uint32_t ParseIpv4(const std::string& text);

    int GetCount() const;
    std::string GetIpAt(int i) const;
    std::string GetLastIp() const;
    juce::String GetFoundName(int i) const;
    void SetIp(int i, const std::string& text);
    void SetLastIp(const std::string& text);
    void SetFoundName(int i, const juce::String& text);

    // How long one interface may collect answers, however chatty the network is.
    static constexpr int interfaceDeadlineMs = 5000;

private:
    static constexpr int tableSize = maxUnits + 1;
    void recordReply(const juce::String& unitName, const std::string& sender);
    // The bound device socket for port, bound now if needed; null when the port is busy.
    UdpSocket* deviceSocketFor(int port);
    // Waits until a datagram waits in the socket; false at the deadline or once stopped.
    bool waitForDatagram(UdpSocket& socket, std::chrono::steady_clock::time_point deadline);
    // Reads one datagram: its text when it is the unit's and whole, else empty.
    static std::string takeUnitDatagram(UdpSocket& socket, const std::string& unit);

    const std::string deviceName;
    const std::shared_ptr<GlobalData> globalData;

    std::atomic<int> activeSweeps{0};

    // The device socket is replaced only by the receiving thread; the mutex orders that
    // against StopDeviceReceive from another thread.
    std::mutex deviceSocketMutex;
    std::unique_ptr<UdpSocket> deviceSocket;
    int deviceSocketPort = 0;
    std::atomic<bool> deviceReceiveStopped{false};

    mutable std::mutex tableMutex;
    juce::String foundNames[tableSize];
    std::string lastIp;
    std::string ips[tableSize];
    int count = 0;
};
