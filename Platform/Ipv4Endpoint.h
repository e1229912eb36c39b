// IPv4 socket addresses for the socket implementations of both systems; the one platform
// header that names an OS type, so only those implementations include it.
#pragma once

#include <cstdint>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

// An address and a port in host byte order.
inline sockaddr_in ipv4Endpoint(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_addr.s_addr = htonl(address);
    endpoint.sin_port = htons(port);
    return endpoint;
}

// A dotted IPv4 address and a port; false when the text is not such an address.
inline bool ipv4Endpoint(const std::string& dottedIpv4, std::uint16_t port, sockaddr_in& endpoint)
{
    endpoint = ipv4Endpoint(0, port);
    return inet_pton(AF_INET, dottedIpv4.c_str(), &endpoint.sin_addr) == 1;
}
