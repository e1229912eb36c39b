/*
 * Sends and receives single IPv4 datagrams through Winsock. open starts the library on demand,
 * creates the socket and asks for its reset reports to be off; the other calls check the handle
 * first and fail or do nothing while it is -1. waitReadable waits in select with a limit of its
 * own, while receive is bounded by what setReceiveTimeout has put on the socket.
 */
#include "UdpSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mswsock.h>

#include "Ipv4Endpoint.h"
#include "TcpSocket.h"

// The header keeps the handle in an int: Windows keeps kernel handles, sockets included,
// within 32 bits so that 32- and 64-bit processes can share them.
namespace
{
// Callers check for a negative handle first, since -1 would turn into INVALID_SOCKET.
SOCKET socketOf(int handle)
{
    return static_cast<SOCKET>(handle);
}
} // namespace

UdpSocket::~UdpSocket()
{
    close();
}

bool UdpSocket::open()
{
    close();
    // Winsock creates no socket before WSAStartup, which this runs once per process; a later open
    // just gets the stored result.
    if (!TcpSocket::startNetworking())
        return false;
    const SOCKET created =
        WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (created == INVALID_SOCKET)
        return false;
    handle = static_cast<int>(created);
    // Otherwise an ICMP "port unreachable" for an earlier datagram makes the next receive fail.
    BOOL reportReset = FALSE;
    // WSAIoctl needs a place for the byte count when no overlapped structure is passed.
    DWORD returned = 0;
    WSAIoctl(created, SIO_UDP_CONNRESET, &reportReset, sizeof(reportReset), nullptr, 0, &returned, nullptr,
             nullptr);
    return true;
}

bool UdpSocket::enableBroadcast()
{
    const BOOL on = TRUE;
    return handle >= 0 && setsockopt(socketOf(handle), SOL_SOCKET, SO_BROADCAST,
                                     reinterpret_cast<const char*>(&on), sizeof(on)) == 0;
}

bool UdpSocket::bindAnyAddress(std::uint16_t port)
{
    if (handle < 0)
        return false;
    const sockaddr_in local = ipv4Endpoint(INADDR_ANY, port);
    return bind(socketOf(handle), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0;
}

bool UdpSocket::setReceiveTimeout(int milliseconds)
{
    // Winsock takes this option as a DWORD of milliseconds, not as a timeval; 0 means no limit.
    const DWORD timeout = static_cast<DWORD>(milliseconds);
    return handle >= 0 && setsockopt(socketOf(handle), SOL_SOCKET, SO_RCVTIMEO,
                                     reinterpret_cast<const char*>(&timeout), sizeof(timeout)) == 0;
}

bool UdpSocket::sendTo(std::uint32_t address, std::uint16_t port, const void* data, std::size_t length)
{
    if (handle < 0)
        return false;
    const sockaddr_in target = ipv4Endpoint(address, port);
    const int sent = sendto(socketOf(handle), static_cast<const char*>(data), static_cast<int>(length), 0,
                            reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    return sent == static_cast<int>(length);
}

UdpSocket::Wait UdpSocket::waitReadable(int milliseconds)
{
    if (handle < 0)
        return Wait::failed;
    fd_set readable;
    // select overwrites the set, so it is filled afresh for each wait.
    FD_ZERO(&readable);
    FD_SET(socketOf(handle), &readable);
    // 1500 ms becomes 1 s and 500000 µs.
    timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    const int ready = select(0, &readable, nullptr, nullptr, &limit);
    if (ready < 0)
        return Wait::failed;
    return ready == 0 ? Wait::timedOut : Wait::readable;
}

UdpSocket::Received UdpSocket::receive(void* buffer, std::size_t capacity)
{
    Received result;
    if (handle < 0)
    {
        result.size = -1;
        return result;
    }
    sockaddr_in sender{};
    int senderLength = sizeof(sender);
    const int size = recvfrom(socketOf(handle), static_cast<char*>(buffer), static_cast<int>(capacity), 0,
                              reinterpret_cast<sockaddr*>(&sender), &senderLength);
    // Windows fails an oversize datagram with WSAEMSGSIZE after filling the buffer.
    if (size < 0 && WSAGetLastError() == WSAEMSGSIZE)
    {
        // 2000 bytes arriving for a 1500-byte buffer make recvfrom fail, yet come back as size
        // 1500 with truncated set; the sender is still read below.
        result.truncated = true;
        result.size = static_cast<long>(capacity);
    }
    else if (size < 0)
    {
        result.size = -1;
        return result;
    }
    else
        result.size = size;
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &sender.sin_addr, text, sizeof(text)) != nullptr)
        result.sender = text;
    return result;
}

void UdpSocket::shutdownReceive()
{
    // A recvfrom already waiting runs on until its time-out, so the receiving thread needs
    // setReceiveTimeout beforehand. The handle stays open until close.
    if (handle >= 0)
        ::shutdown(socketOf(handle), SD_RECEIVE);
}

void UdpSocket::close()
{
    if (handle >= 0)
        closesocket(socketOf(handle));
    handle = -1;
}
