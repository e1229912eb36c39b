#include "TcpSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <mutex>

#include "Ipv4Endpoint.h"

// The header keeps the handle in an int: Windows keeps kernel handles, sockets included,
// within 32 bits so that 32- and 64-bit processes can share them.
namespace
{
SOCKET socketOf(int handle)
{
    return handle < 0 ? INVALID_SOCKET : static_cast<SOCKET>(handle);
}

bool setNonBlocking(SOCKET socket, bool nonBlocking)
{
    u_long mode = nonBlocking ? 1 : 0;
    return ioctlsocket(socket, static_cast<long>(FIONBIO), &mode) == 0;
}

timeval timeLimit(int milliseconds)
{
    return {milliseconds / 1000, (milliseconds % 1000) * 1000};
}

// Runs one select per short slice until it reports, the time-out is used up or the cancel
// flag rises (which counts as a time-out). >0 ready, 0 timed out, <0 error.
template <typename Select> int waitInSlices(int timeoutMs, const TcpSocket& owner, Select select)
{
    for (int left = timeoutMs;; left -= TcpSocket::cancelSliceMs)
    {
        if (owner.cancelled())
            return 0;
        const int ready = select(std::max(0, std::min(left, TcpSocket::cancelSliceMs)));
        if (ready != 0 || left <= TcpSocket::cancelSliceMs)
            return ready;
    }
}

// Waits for a connect to end: writable when it succeeded; a refused or failed one is
// reported among the exceptions, not as writable. >0 ended, 0 timed out, <0 error.
int waitForConnect(SOCKET socket, int timeoutMs, const TcpSocket& owner)
{
    return waitInSlices(timeoutMs, owner, [socket](int sliceMs) {
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(socket, &writable);
        FD_SET(socket, &failed);
        timeval limit = timeLimit(sliceMs);
        return select(0, nullptr, &writable, &failed, &limit);
    });
}

// >0 readable, 0 timed out, <0 error.
int waitReadable(SOCKET socket, int timeoutMs, const TcpSocket& owner)
{
    return waitInSlices(timeoutMs, owner, [socket](int sliceMs) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket, &readable);
        timeval limit = timeLimit(sliceMs);
        return select(0, &readable, nullptr, nullptr, &limit);
    });
}
} // namespace

TcpSocket::~TcpSocket()
{
    close();
}

bool TcpSocket::startNetworking()
{
    // Started once per process and never shut down: sockets may be in use until the end.
    static std::once_flag once;
    static bool started = false;
    std::call_once(once,
                   []
                   {
                       WSADATA data{};
                       started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
                   });
    return started;
}

TcpSocket::ConnectResult TcpSocket::connect(const std::string& dottedIpv4, int port, int timeoutMs)
{
    close();
    // Callers such as a reachability probe connect without starting the library first.
    if (!startNetworking())
    {
        errorNumber = WSANOTINITIALISED;
        return ConnectResult::noSocket;
    }
    sockaddr_in address{};
    if (!ipv4Endpoint(dottedIpv4, static_cast<std::uint16_t>(port), address))
        return ConnectResult::notConnected;

    const SOCKET created =
        WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (created == INVALID_SOCKET)
    {
        errorNumber = WSAGetLastError();
        return ConnectResult::noSocket;
    }
    handle = static_cast<int>(created);
    if (!setNonBlocking(created, true))
    {
        errorNumber = WSAGetLastError();
        close();
        return ConnectResult::nonBlockingFailed;
    }

    const int started = ::connect(created, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (started != 0 && WSAGetLastError() != WSAEWOULDBLOCK)
    {
        errorNumber = WSAGetLastError();
        close();
        return ConnectResult::notConnected;
    }

    // The wait comes before blocking mode returns: Windows reports the end of a
    // non-blocking connect only through select. SO_ERROR then says how it ended.
    const int ready = started == 0 ? 1 : waitForConnect(created, timeoutMs, *this);
    int pending = 0;
    int pendingSize = sizeof(pending);
    if (ready <= 0 ||
        getsockopt(created, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &pendingSize) != 0 ||
        pending != 0)
    {
        errorNumber = ready == 0 ? WSAETIMEDOUT : (pending != 0 ? pending : WSAGetLastError());
        close();
        return ConnectResult::notConnected;
    }
    if (!setNonBlocking(created, false))
    {
        errorNumber = WSAGetLastError();
        close();
        return ConnectResult::blockingFailed;
    }

    const DWORD sendLimit = static_cast<DWORD>(timeoutMs);
    setsockopt(created, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendLimit),
               sizeof(sendLimit));
    return ConnectResult::connected;
}

long TcpSocket::send(const void* data, std::size_t length)
{
    const int chunk = length > INT_MAX ? INT_MAX : static_cast<int>(length);
    const int sent = ::send(socketOf(handle), static_cast<const char*>(data), chunk, 0);
    if (sent > 0)
        return sent;
    errorNumber = sent < 0 ? WSAGetLastError() : WSAECONNRESET;
    return -1;
}

long TcpSocket::receive(void* buffer, std::size_t capacity, int timeoutMs)
{
    const int ready = waitReadable(socketOf(handle), timeoutMs, *this);
    if (ready == 0)
        return receiveTimedOut;
    if (ready < 0)
    {
        errorNumber = WSAGetLastError();
        return receiveFailed;
    }
    const int chunk = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
    const int count = ::recv(socketOf(handle), static_cast<char*>(buffer), chunk, 0);
    if (count >= 0)
        return count;
    errorNumber = WSAGetLastError();
    return receiveFailed;
}

void TcpSocket::close()
{
    if (handle < 0)
        return;
    closesocket(socketOf(handle));
    handle = -1;
}
