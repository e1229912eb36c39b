/*
 * Builds the interface list from two system tables. The IP address table supplies address, mask
 * and broadcast value, and the adapter table acts as a filter: a row is kept only when some
 * adapter owns its address, which leaves out loopback. Both are fetched through readTable, which
 * sizes its buffer by what the system reports.
 */
#include "NetworkInterfaces.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <memory>

namespace
{
constexpr int maximumCalls = 5;

// Calls read(buffer, size) until the buffer is large enough, at most maximumCalls times:
// the table grows when an interface appears between two calls.
template <typename Reader> std::unique_ptr<unsigned char[]> readTable(Reader read)
{
    std::unique_ptr<unsigned char[]> buffer;
    ULONG size = 0;
    for (int call = 0; call < maximumCalls; ++call)
    {
        // The first call passes a null buffer and a size of 0, so the system answers with the size
        // it needs and the next call gets a buffer that large.
        const DWORD result = read(buffer.get(), &size);
        if (result == NO_ERROR)
            return buffer;
        // The two functions report a short buffer differently: GetIpAddrTable with
        // ERROR_INSUFFICIENT_BUFFER, GetAdaptersInfo with ERROR_BUFFER_OVERFLOW. Anything else
        // will not improve with a larger buffer.
        if (result != ERROR_INSUFFICIENT_BUFFER && result != ERROR_BUFFER_OVERFLOW)
            return nullptr;
        buffer = std::make_unique<unsigned char[]>(size);
    }
    return nullptr;
}

// True when an adapter lists the address (host byte order) among its own. The loopback
// address belongs to no adapter.
bool ownedByAnAdapter(const IP_ADAPTER_INFO* adapters, std::uint32_t address)
{
    for (const auto* adapter = adapters; adapter != nullptr; adapter = adapter->Next)
        for (const auto* entry = &adapter->IpAddressList; entry != nullptr; entry = entry->Next)
        {
            in_addr parsed{};
            if (inet_pton(AF_INET, entry->IpAddress.String, &parsed) == 1 && ntohl(parsed.s_addr) == address)
                return true;
        }
    return false;
}
} // namespace

bool listIpv4Interfaces(std::vector<Ipv4Interface>& interfaces)
{
    interfaces.clear();
    const auto addressBuffer =
        readTable([](unsigned char* buffer, ULONG* size)
                  { return GetIpAddrTable(reinterpret_cast<MIB_IPADDRTABLE*>(buffer), size, FALSE); });
    if (addressBuffer == nullptr)
        return false;
    const auto adapterBuffer =
        readTable([](unsigned char* buffer, ULONG* size)
                  { return GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer), size); });
    // Null when the adapter table could not be had; the search then finds no owner for any row and
    // the list stays empty.
    const auto* adapters = reinterpret_cast<const IP_ADAPTER_INFO*>(adapterBuffer.get());

    const auto* table = reinterpret_cast<const MIB_IPADDRTABLE*>(addressBuffer.get());
    // The table was requested unsorted (FALSE), so walking it row by row keeps the system's order.
    for (DWORD row = 0; row < table->dwNumEntries; ++row)
    {
        const MIB_IPADDRROW& entry = table->table[row];
        Ipv4Interface item;
        item.address = ntohl(entry.dwAddr);
        item.mask = ntohl(entry.dwMask);
        item.broadcast = entry.dwBCastAddr != 0;
        if (ownedByAnAdapter(adapters, item.address))
            interfaces.push_back(item);
    }
    return true;
}
