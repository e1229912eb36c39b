#include "DiscoveryReply.h"

bool ParseDiscoveryReply(const std::string& reply, const std::string& deviceName, std::string& name)
{
    const auto colon = reply.find(':');
    if (colon == std::string::npos)
        return false;
    std::string rest = reply.substr(colon);
    const auto quote = rest.find('"');
    if (quote != std::string::npos)
        rest = rest.substr(quote + 1);
    if (rest.find(deviceName) == std::string::npos)
        return false;
    name = rest.substr(0, rest.find('"'));
    return true;
}
