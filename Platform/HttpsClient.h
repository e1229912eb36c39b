// One HTTPS request with the system's trust store: certificates are verified, nothing but
// HTTPS is spoken, and a redirect to anything but HTTPS is refused.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace HttpsClient
{
struct Request
{
    std::string url;
    bool post = false; // with an empty body; GET otherwise
    int connectTimeoutMs = 10000;
    int totalTimeoutMs = 30000;
    size_t maxBodyBytes = 64 * 1024;
    // Looked at several times a second; true ends the request at once without a reply.
    std::function<bool()> cancelled;
};

struct Reply
{
    bool received = false; // a whole reply came, whatever its status
    int status = 0;
    std::string body;
};

Reply fetch(const Request& request);
} // namespace HttpsClient
