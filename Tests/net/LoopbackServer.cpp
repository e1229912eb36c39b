#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr int requestReadTimeoutMs = 2000;

sockaddr_in port80(const std::string& address)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(80);
    inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    return peer;
}

void sendText(int connection, const std::string& text)
{
    for (size_t sent = 0; sent < text.size();)
    {
        const ssize_t count = ::send(connection, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return;
        sent += static_cast<size_t>(count);
    }
}

// The number after "Content-Length:" in the header, 0 when there is none.
size_t contentLength(const std::string& header)
{
    const auto key = header.find("Content-Length:");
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
        if (end != std::string::npos && request.size() >= end + 4 + contentLength(request.substr(0, end)))
            return request;
        pollfd entry{connection, POLLIN, 0};
        if (poll(&entry, 1, requestReadTimeoutMs) <= 0)
            return request;
        const ssize_t count = ::recv(connection, chunk, sizeof(chunk), 0);
        if (count <= 0)
            return request;
        request.append(chunk, static_cast<size_t>(count));
    }
}
} // namespace

LoopbackServer::LoopbackServer(std::string address, Shape serverShape, std::string replyText, int resetNumber)
    : shape(serverShape), reply(std::move(replyText)), resetConnection(resetNumber)
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    const sockaddr_in self = port80(address);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&self), sizeof(self)) != 0 ||
        ::listen(listener, shape == Shape::silentDrop || resetConnection > 0 ? 0 : 16) != 0)
    {
        ::close(listener);
        throw std::runtime_error("cannot listen on " + address + ":80 (root needed)");
    }
    if (shape == Shape::silentDrop)
        fillAcceptQueue(address);
    else
        thread = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer()
{
    stop = true;
    if (thread.joinable())
        thread.join();
    if (listener >= 0)
        ::close(listener);
    for (const int handle : fillers)
        ::close(handle);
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
        const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(handle, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer));
        fillers.push_back(handle);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void LoopbackServer::run()
{
    int number = 0;
    while (!stop && listener >= 0)
    {
        pollfd entry{listener, POLLIN, 0};
        if (poll(&entry, 1, 50) <= 0)
            continue;
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            serve(connection, ++number);
    }
}

void LoopbackServer::serve(int connection, int number)
{
    if (number == resetConnection)
    {
        const linger abort{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
        ::close(connection);
        ::close(listener);
        listener = -1;
    }
    else
    {
        const std::string request = readRequest(connection);
        {
            const std::lock_guard<std::mutex> lock(mutex);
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
            while (!stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            break;
        case Shape::closeSilently:
        case Shape::resetAndVanish:
        case Shape::silentDrop:
            break;
        }
        ::close(connection);
    }
    const std::lock_guard<std::mutex> lock(mutex);
    ++connections;
    handled.notify_all();
}
