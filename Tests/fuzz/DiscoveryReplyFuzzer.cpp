// libFuzzer target: a discovery reply from anything on the network, read as a sweep reads it
// before it records a unit, up to the name as JUCE holds it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Modules/Broadcast/DiscoveryReply.h"
#include "Modules/GlobalData/OutsideText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    const auto name = DiscoveredUnitName(datagram, "VELLACOR");
    if (!name)
        return 0;
    const std::string back = name->toStdString();
    // What is recorded is the very bytes of the reply, never a decoder's guess.
    if (!OutsideText::IsValid(back) || datagram.find(back) == std::string_view::npos)
        std::abort();
    return 0;
}
