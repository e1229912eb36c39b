// libFuzzer target: a "/dinfo" reply from a unit, its device name cut as the device search cuts
// it and shown as the unit-choice list shows it; the raw reply through the list text as well.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Modules/DeviceFinder/DeviceNameField.h"
#include "Modules/GlobalData/OutsideText.h"
#include "Source/PlainNetworkText.h"

namespace
{
constexpr std::size_t shownCharacters = 40;

void show(const std::string& text)
{
    const juce::String shown = PlainNetworkText(text, shownCharacters);
    if (shown.length() > static_cast<int>(shownCharacters) || !OutsideText::IsValid(shown.toStdString()))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const std::string name = DeviceNameField::BeforeQuote(DeviceNameField::Cut(reply));
    if (name.size() > DeviceNameField::maxBytes || !OutsideText::IsValid(name))
        std::abort();
    show(name);
    show(reply);
    return 0;
}
