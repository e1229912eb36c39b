/*
 * Binds a TCP listener to port 80 of the given address inside the constructor, so a client may
 * connect as soon as the object exists. For shapes other than silentDrop, one background thread
 * then takes connections one after another: run() polls and accepts, serve() reads and records a
 * request, answers it by shape and counts the connection. silentDrop has no thread and instead
 * blocks its own accept queue. Recorded requests and the count are shared with the test thread
 * under the mutex. The destructor raises the stop flag and joins the thread before it closes the
 * listener.
 */
#include "LoopbackServer.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace
{
// Limits each wait for more bytes, not the whole request: a client that keeps sending is read on.
constexpr int requestReadTimeoutMs = 2000;
// A client that reads part of a large reply and closes must not leave a send blocked.
constexpr int replySendTimeoutMs = 5000;

// The few calls that Winsock spells differently. Handles stay ints as in the header: Windows
// keeps socket handles within 32 bits.
#ifdef _WIN32
using IoLength = int;
constexpr int noSignal = 0;

SOCKET native(int handle)
{
    return static_cast<SOCKET>(handle);
}

// The static initialiser runs once per process, on the first socket opened, and its result is kept
// for later calls.
int openSocket(bool nonBlocking)
{
    // Started here, not through the product's code, so that a product path that forgets it still fails.
    static const bool started = []
    {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        return -1;
    const SOCKET handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    u_long on = nonBlocking ? 1 : 0;
    ::ioctlsocket(handle, static_cast<long>(FIONBIO), &on);
    return static_cast<int>(handle);
}

int acceptConnection(int listener)
{
    return static_cast<int>(::accept(native(listener), nullptr, nullptr));
}

int waitReadable(int handle, int timeoutMs)
{
    WSAPOLLFD entry{native(handle), POLLIN, 0};
    return ::WSAPoll(&entry, 1, timeoutMs);
}

void closeSocket(int handle)
{
    ::closesocket(native(handle));
}

void limitSends(int handle, int milliseconds)
{
    const DWORD limit = static_cast<DWORD>(milliseconds);
    setsockopt(native(handle), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof(limit));
}
#else
using IoLength = size_t;
// Makes a send to a closed peer return an error instead of raising SIGPIPE, which would end the
// whole test process.
constexpr int noSignal = MSG_NOSIGNAL;

int native(int handle)
{
    return handle;
}

int openSocket(bool nonBlocking)
{
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
}

int acceptConnection(int listener)
{
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// Gives a positive value when there is something to read, 0 on a time-out and a negative one on
// error. A peer that has closed counts as readable too; recv then returns 0.
int waitReadable(int handle, int timeoutMs)
{
    pollfd entry{handle, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs);
}

void closeSocket(int handle)
{
    ::close(handle);
}

void limitSends(int handle, int milliseconds)
{
    // timeval wants seconds and microseconds: 5000 ms becomes {5, 0}, 1500 ms would become {1,
    // 500000}. Winsock takes the plain milliseconds.
    const timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
}
#endif

sockaddr_in port80(const std::string& address)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(80);
    inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    return peer;
}

// send may take just a part of the text, so the loop goes on from where it stopped. An error or an
// expired send limit ends it quietly, since a client that hangs up early is a normal case here.
void sendText(int connection, const std::string& text)
{
    for (size_t sent = 0; sent < text.size();)
    {
        const auto count = ::send(native(connection), text.data() + sent,
                                  static_cast<IoLength>(text.size() - sent), noSignal);
        if (count <= 0)
            return;
        sent += static_cast<size_t>(count);
    }
}

// The number after "Content-Length:" in the header, 0 when there is none.
size_t contentLength(const std::string& header)
{
    const auto key = header.find("Content-Length:");
    // 15 is the length of "Content-Length:". strtoul skips blanks and stops at the line end, so
    // both "Content-Length:0" and "Content-Length: 255" are read.
    return key == std::string::npos ? 0 : std::strtoul(header.c_str() + key + 15, nullptr, 10);
}

// Reads one request: the header up to the blank line and a body of its Content-Length.
std::string readRequest(int connection)
{
    std::string request;
    char chunk[4096];
    for (;;)
    {
        const auto end = request.find("\r\n\r\n");
        // The 4 counts the blank line's own bytes. With a 100-byte header and a Content-Length of
        // 255, the request is complete at 359 bytes.
        if (end != std::string::npos && request.size() >= end + 4 + contentLength(request.substr(0, end)))
            return request;
        if (waitReadable(connection, requestReadTimeoutMs) <= 0)
            return request;
        const auto count = ::recv(native(connection), chunk, static_cast<IoLength>(sizeof(chunk)), 0);
        // A peer that closes early still yields what came so far, so a connection that sent
        // nothing is recorded as an empty string.
        if (count <= 0)
            return request;
        request.append(chunk, static_cast<size_t>(count));
    }
}
} // namespace

LoopbackServer::LoopbackServer(std::string address, Shape serverShape, std::string replyText, int resetNumber)
    : shape(serverShape), reply(std::move(replyText)), resetConnection(resetNumber)
{
    listener = openSocket(false);
    const int on = 1;
    // Lets a new server bind the address while connections of an earlier one are still in
    // TIME_WAIT.
    setsockopt(native(listener), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
    const sockaddr_in self = port80(address);
    if (::bind(native(listener), reinterpret_cast<const sockaddr*>(&self), sizeof(self)) != 0 ||
        ::listen(native(listener), shape == Shape::silentDrop || resetConnection > 0 ? 0 : 16) != 0)
    {
        // The destructor does not run when a constructor throws, so the socket has to be closed
        // here.
        closeSocket(listener);
        throw std::runtime_error("cannot listen on " + address + ":80 (root needed)");
    }
    if (shape == Shape::silentDrop)
        fillAcceptQueue(address);
    else
        thread = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer()
{
    // The thread sees the flag within one poll or stall interval. The join must come before the
    // listener is touched, because serve() may close it and set it to -1.
    stop = true;
    if (thread.joinable())
        thread.join();
    if (listener >= 0)
        closeSocket(listener);
    for (const int handle : fillers)
        closeSocket(handle);
}

std::vector<std::string> LoopbackServer::requests() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return received;
}

bool LoopbackServer::waitForConnections(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex);
    return handled.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return connections >= count; });
}

void LoopbackServer::fillAcceptQueue(const std::string& address)
{
    // With a backlog of 0 one connection fills the queue; the kernel drops every later SYN.
    const sockaddr_in peer = port80(address);
    for (int i = 0; i < 3; ++i)
    {
        const int handle = openSocket(true);
        ::connect(native(handle), reinterpret_cast<const sockaddr*>(&peer), sizeof(peer));
        // Kept open until the destructor runs; closing them earlier could free the place they hold
        // in the queue.
        fillers.push_back(handle);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void LoopbackServer::run()
{
    int number = 0;
    while (!stop && listener >= 0)
    {
        // The short time-out lets the loop look at the stop flag about every 50 ms even when
        // nobody connects.
        if (waitReadable(listener, 50) <= 0)
            continue;
        const int connection = acceptConnection(listener);
        if (connection < 0)
            continue;
        limitSends(connection, replySendTimeoutMs);
        serve(connection, ++number);
    }
}

void LoopbackServer::serve(int connection, int number)
{
    // Numbers start at 1, so the default resetConnection of 0 matches no connection.
    if (number == resetConnection)
    {
        // Lingering for zero seconds makes the close send a reset instead of an orderly end.
        const linger abort{1, 0};
        setsockopt(native(connection), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
                   sizeof(abort));
        closeSocket(connection);
        closeSocket(listener);
        // Ends the loop in run() and tells the destructor that the listener is already closed.
        listener = -1;
    }
    else
    {
        const std::string request = readRequest(connection);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // Stored before the answer is sent, so a client that has its reply can already find
            // its request in requests().
            received.push_back(request);
        }
        switch (shape)
        {
        case Shape::oneWrite:
            sendText(connection, reply);
            break;
        case Shape::twoWrites:
            sendText(connection, reply.substr(0, reply.size() / 2));
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            sendText(connection, reply.substr(reply.size() / 2));
            break;
        case Shape::stall:
            // Holds the connection open until the destructor raises the flag. The thread serves
            // nobody else meanwhile, and the connection is not counted before then.
            while (!stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            break;
        case Shape::closeSilently:
        case Shape::resetAndVanish:
        case Shape::silentDrop:
            break;
        }
        closeSocket(connection);
    }
    const std::lock_guard<std::mutex> lock(mutex);
    ++connections;
    handled.notify_all();
}
