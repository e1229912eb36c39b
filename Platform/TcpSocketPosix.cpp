/*
 * Runs one TCP connection over a descriptor, where -1 means closed. connect starts the handshake
 * in non-blocking mode, so that its own time-out applies and not the system's, then goes back to
 * blocking mode and waits with poll. receive uses the same wait before it reads, while send blocks
 * in the system up to the limit connect has set. A failed connect closes the descriptor again.
 */
#include "TcpSocket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "Ipv4Endpoint.h"

namespace
{
using Clock = std::chrono::steady_clock;

// Changes O_NONBLOCK alone and keeps the descriptor's other flags.
bool setNonBlocking(int handle, bool nonBlocking)
{
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0)
        return false;
    return fcntl(handle, F_SETFL, nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

// poll() for one event, resumed after signals until the time-out is used up: >0 ready, 0 timed
// out or cancelled, <0 error. Waits in short slices so that a cancel ends it within one.
int waitFor(int handle, short events, int timeoutMs, const TcpSocket& owner)
{
    // A fixed end time, so that signals do not stretch the wait: 50 ms runs as slices of about 20,
    // 20 and 10.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        if (owner.cancelled())
            return 0;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Never negative, which poll would take as a wait without end.
        const int slice = static_cast<int>(std::clamp<long long>(left, 0, TcpSocket::cancelSliceMs));
        pollfd entry{handle, events, 0};
        const int ready = poll(&entry, 1, slice);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 0 || left <= 0)
            return ready;
    }
}
} // namespace

TcpSocket::~TcpSocket()
{
    close();
}

bool TcpSocket::startNetworking()
{
    return true;
}

TcpSocket::ConnectResult TcpSocket::connect(const std::string& dottedIpv4, int port, int timeoutMs)
{
    close();
    sockaddr_in address{};
    if (!ipv4Endpoint(dottedIpv4, static_cast<std::uint16_t>(port), address))
        return ConnectResult::notConnected;

    handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
    {
        errorNumber = errno;
        return ConnectResult::noSocket;
    }
    if (!setNonBlocking(handle, true))
    {
        errorNumber = errno;
        close();
        return ConnectResult::nonBlockingFailed;
    }

    const int started = ::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (started != 0 && errno != EINPROGRESS)
    {
        errorNumber = errno;
        close();
        return ConnectResult::notConnected;
    }
    // The handshake goes on after the flag is cleared; waitFor below sees its end in either mode.
    if (!setNonBlocking(handle, false))
    {
        errorNumber = errno;
        close();
        return ConnectResult::blockingFailed;
    }

    // Writable only says the attempt ended; SO_ERROR says how.
    int pending = 0;
    socklen_t pendingSize = sizeof(pending);
    const int ready = waitFor(handle, POLLOUT, timeoutMs, *this);
    if (ready <= 0 || getsockopt(handle, SOL_SOCKET, SO_ERROR, &pending, &pendingSize) != 0 || pending != 0)
    {
        // errno counts only when poll or getsockopt itself failed: a time-out or cancel sets none,
        // and a failed handshake reports through pending.
        errorNumber = ready == 0 ? ETIMEDOUT : (pending != 0 ? pending : errno);
        close();
        return ConnectResult::notConnected;
    }

    // 2500 ms becomes 2 s and 500000 µs, as tv_usec has to stay below a million.
    timeval sendLimit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof(sendLimit));
    return ConnectResult::connected;
}

// May take fewer bytes than asked, so the caller continues from the returned count.
long TcpSocket::send(const void* data, std::size_t length)
{
    for (;;)
    {
        const ssize_t sent = ::send(handle, data, length, MSG_NOSIGNAL);
        if (sent > 0)
            return static_cast<long>(sent);
        if (sent < 0 && errno == EINTR)
            continue;
        errorNumber = sent < 0 ? errno : EIO;
        return -1;
    }
}

long TcpSocket::receive(void* buffer, std::size_t capacity, int timeoutMs)
{
    const int ready = waitFor(handle, POLLIN, timeoutMs, *this);
    if (ready == 0)
        return receiveTimedOut;
    if (ready < 0)
    {
        errorNumber = errno;
        return receiveFailed;
    }
    for (;;)
    {
        // Ready also covers a hang-up or an error, which recv tells apart: 0 for a closed peer,
        // below 0 for an error.
        const ssize_t count = ::recv(handle, buffer, capacity, 0);
        if (count >= 0)
            return static_cast<long>(count);
        if (errno != EINTR)
        {
            errorNumber = errno;
            return receiveFailed;
        }
    }
}

void TcpSocket::close()
{
    if (handle < 0)
        return;
    ::close(handle);
    // Keeps a second close, such as the destructor's, from closing a descriptor number the system
    // has since given out again.
    handle = -1;
}
