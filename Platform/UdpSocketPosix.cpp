/*
 * Sends and receives single datagrams over one IPv4 descriptor, with -1 standing for no socket.
 * open comes first, since the other calls fail or do nothing without it. Binding, broadcast and
 * the receive time-out belong to that descriptor and have to be set again after a further open.
 * Failures come back as plain results, and no error number is kept.
 */
#include "UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "Ipv4Endpoint.h"

UdpSocket::~UdpSocket()
{
    close();
}

bool UdpSocket::open()
{
    close();
    handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return handle >= 0;
}

bool UdpSocket::enableBroadcast()
{
    const int on = 1;
    return handle >= 0 && ::setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) == 0;
}

bool UdpSocket::bindAnyAddress(std::uint16_t port)
{
    if (handle < 0)
        return false;
    const sockaddr_in local = ipv4Endpoint(INADDR_ANY, port);
    return ::bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0;
}

bool UdpSocket::setReceiveTimeout(int milliseconds)
{
    timeval timeout{};
    // 1500 ms becomes 1 s and 500000 µs; 0 switches the time-out off, so that receive waits
    // without limit.
    timeout.tv_sec = milliseconds / 1000;
    timeout.tv_usec = (milliseconds % 1000) * 1000;
    return handle >= 0 && ::setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) == 0;
}

bool UdpSocket::sendTo(std::uint32_t address, std::uint16_t port, const void* data, std::size_t length)
{
    if (handle < 0)
        return false;
    const sockaddr_in target = ipv4Endpoint(address, port);
    const auto sent = ::sendto(handle, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&target),
                               sizeof(target));
    // A datagram goes out whole or not at all, so a different count is a failure.
    return sent == static_cast<ssize_t>(length);
}

UdpSocket::Wait UdpSocket::waitReadable(int milliseconds)
{
    if (handle < 0)
        return Wait::failed;
    pollfd entry{handle, POLLIN, 0};
    const int ready = ::poll(&entry, 1, milliseconds);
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
    socklen_t senderLength = sizeof(sender);
    // MSG_TRUNC makes Linux report the datagram's real length instead of cutting it silently.
    const auto size = ::recvfrom(handle, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sender),
                                 &senderLength);
    if (size < 0)
    {
        result.size = -1;
        return result;
    }
    result.truncated = static_cast<std::size_t>(size) > capacity;
    // 2000 bytes arriving for a 1500-byte buffer give size 1500 with truncated set; an empty
    // datagram gives size 0, which is not an error.
    result.size = result.truncated ? static_cast<long>(capacity) : static_cast<long>(size);
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &sender.sin_addr, text, sizeof(text)) != nullptr)
        result.sender = text;
    return result;
}

void UdpSocket::shutdownReceive()
{
    // The descriptor stays open, so its number cannot be reused while another thread is still in
    // recvfrom; close belongs after that thread is done.
    if (handle >= 0)
        ::shutdown(handle, SHUT_RD);
}

void UdpSocket::close()
{
    if (handle >= 0)
        ::close(handle);
    handle = -1;
}
