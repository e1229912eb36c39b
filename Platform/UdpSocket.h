// One IPv4 UDP socket for discovery sweeps and the unit's value datagrams. Addresses
// are 32-bit numbers in host byte order; senders come back as dotted text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class UdpSocket
{
public:
    enum class Wait
    {
        readable,
        timedOut,
        failed
    };

    struct Received
    {
        long size = 0;          // bytes stored, or -1 when the receive failed
        bool truncated = false; // the datagram was larger than the buffer
        std::string sender;     // dotted IPv4 address of the sender
    };

    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool open();
    bool enableBroadcast();
    // Binds to the port on all local addresses, without address sharing.
    bool bindAnyAddress(std::uint16_t port);
    bool setReceiveTimeout(int milliseconds);
    bool sendTo(std::uint32_t address, std::uint16_t port, const void* data, std::size_t length);
    Wait waitReadable(int milliseconds);
    // Receives one datagram into buffer; an oversize one is reported, not silently cut.
    Received receive(void* buffer, std::size_t capacity);
    // Ends a receive that another thread is waiting in (at once on POSIX; Windows lets the
    // receive time-out run out) and makes later receives return at once.
    void shutdownReceive();
    void close();

private:
    int handle = -1;
};
