// libFuzzer target: a discovery reply from anything on the network.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Modules/Broadcast/DiscoveryReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    std::string name;
    if (ParseDiscoveryReply(reply, "VELLACOR", name) && name.size() > reply.size())
        std::abort();
    return 0;
}
