// libFuzzer target: the unit's value text, as any datagram or "/info" body may carry it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Source/DeviceValues.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    DeviceValues values;
    const float needle = values.ParseDeviceValues(std::string(reinterpret_cast<const char*>(data), size));
    if (!std::isfinite(needle))
        std::abort();
    for (int row = 0; row < DeviceValues::rows; ++row)
        if (!std::isfinite(values.scale(row)))
            std::abort();
    return 0;
}
