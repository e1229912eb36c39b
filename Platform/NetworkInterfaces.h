// The computer's IPv4 interfaces that a discovery sweep walks.
#pragma once

#include <cstdint>
#include <vector>

struct Ipv4Interface
{
    std::uint32_t address = 0; // host byte order
    std::uint32_t mask = 0;    // host byte order
    bool broadcast = false;    // the interface supports broadcast
};

// Interfaces that are up, not loopback, with an IPv4 address, in the system's order.
// False when the table cannot be read.
bool listIpv4Interfaces(std::vector<Ipv4Interface>& interfaces);
