#include "SettingsText.h"

#include <locale>
#include <sstream>

#include "../GlobalData/OutsideText.h"
#include "../GlobalData/TextConversions.h"

namespace
{
constexpr int lastDayOfYear = 365;
constexpr std::size_t longestYear = 4;

// Cuts the next value by the positions of "=" and ";" only, as the file has always been read.
std::string nextValue(std::string& rest)
{
    const auto s = rest.find(';');
    if (s == std::string::npos)
        return {};
    const auto e = rest.find('=');
    const size_t start = e == std::string::npos ? 1 : e + 2; // no "=" reads as position -1
    std::string value;
    if (start <= rest.size())
        value = s >= start ? rest.substr(start, s - start) : rest.substr(start);
    rest = rest.substr(s + 1);
    return value;
}

// The number at the start, as a stream reads it; nothing when there is none or it is out of range.
std::optional<float> leadingFloat(const std::string& text, float lowest, float highest)
{
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    float value = 0.0f;
    if (!(stream >> value) || !(value >= lowest && value <= highest))
        return std::nullopt;
    return value;
}

std::optional<int> withinRange(int value, int lowest, int highest)
{
    if (value < lowest || value > highest)
        return std::nullopt;
    return value;
}

bool allDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}
} // namespace

namespace SettingsText
{
std::optional<GuiSettings> ReadGuiSettings(std::string text)
{
    if (!OutsideText::IsValid(text))
        return std::nullopt;
    std::string values[5];
    for (auto& value : values)
        value = nextValue(text);

    GuiSettings settings;
    settings.size = leadingFloat(values[0], smallestSize, largestSize);
    // A text without a number reads as 0, as it always has; an int beyond the limits reads as the limit.
    settings.knobResolution =
        withinRange(stringToInt(values[1]), lowestKnobResolution, highestKnobResolution);
    if (OutsideText::IsValid(values[2]))
        settings.serial = values[2];
    // An empty FPS value leaves the rate alone, and so does one that reads as 0.
    if (!values[3].empty())
        settings.fps = withinRange(stringToInt(values[3]), lowestFps, highestFps);
    settings.zeroPreset = values[4] != "0";
    return settings;
}

bool ReadUpdateDay(std::string text, int& day, int& year)
{
    // Only ASCII digits pass below, so bytes that are not text never do.
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    const auto separator = text.find(":::");
    if (separator == std::string::npos || separator > 3)
        return false;
    const std::string dayText = text.substr(0, separator);
    const std::string yearText = text.substr(separator + 3);
    if (!allDigits(dayText) || !allDigits(yearText) || yearText.size() > longestYear)
        return false;
    const int readDay = stringToInt(dayText);
    if (readDay > lastDayOfYear)
        return false;
    day = readDay;
    year = stringToInt(yearText);
    return true;
}
} // namespace SettingsText
