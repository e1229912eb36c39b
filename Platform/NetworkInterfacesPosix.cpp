/*
 * Walks the getifaddrs list and copies the entries that pass the filters, in list order. An
 * interface with two IPv4 addresses has two entries there and so yields two items.
 */
#include "NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

bool listIpv4Interfaces(std::vector<Ipv4Interface>& interfaces)
{
    interfaces.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        // Some entries carry no address at all, so the pointer is tested before the family is
        // read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        Ipv4Interface item;
        item.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        if (entry->ifa_netmask != nullptr)
            item.mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        item.broadcast = (entry->ifa_flags & IFF_BROADCAST) != 0;
        interfaces.push_back(item);
    }
    ::freeifaddrs(list);
    return true;
}
