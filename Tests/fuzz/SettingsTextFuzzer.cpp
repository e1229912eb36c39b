// libFuzzer target: a settings file's text as each loader reads it (GuiSettings.txt, IP.txt,
// UpdateSettings.ini), every value checked against its range and handed on as the plug-in
// hands it on: the GUI values written back, the texts turned into juce::String.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "Modules/GlobalData/Ipv4Text.h"
#include "Modules/GlobalData/OutsideText.h"
#include "Modules/GlobalData/TextConversions.h"
#include "Modules/LoadAndSafe/SettingsText.h"

namespace
{
void toJuce(const std::string& text)
{
    if (!OutsideText::IsValid(text))
        std::abort();
    (void)juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

template <typename Value> void checkRange(const std::optional<Value>& value, Value lowest, Value highest)
{
    if (value && !(*value >= lowest && *value <= highest))
        std::abort();
}

void guiSettings(const std::string& text)
{
    using namespace SettingsText;
    const auto settings = ReadGuiSettings(text);
    if (!settings)
        return;
    checkRange(settings->size, smallestSize, largestSize);
    checkRange(settings->knobResolution, lowestKnobResolution, highestKnobResolution);
    checkRange(settings->fps, lowestFps, highestFps);
    if (settings->serial)
        toJuce(*settings->serial);
    // Written back as the settings writer writes the record's floats.
    if (settings->size)
        toJuce(floatToString(*settings->size));
    if (settings->knobResolution)
        toJuce(intToString(truncatedToInt(static_cast<float>(*settings->knobResolution))));
    if (settings->fps)
        (void)(1000 / *settings->fps);
}

void updateDay(const std::string& text)
{
    int day = -1, year = -1;
    if (!SettingsText::ReadUpdateDay(text, day, year))
        return;
    if (day < 0 || day > 365 || year < 0 || year > 9999)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    guiSettings(text);
    updateDay(text);
    const std::string address = trimmedIpv4(text);
    if (!address.empty())
        toJuce(address);
    return 0;
}
