/*
 * Picks the firmware version, the file state and the pot state out of reply texts that the caller
 * has already fetched. Each reader finds its key, checks that the wanted characters are really
 * there and returns a value outside the valid results when they are not. No state is shared, so
 * the readers can be called in any order.
 */
#include "FirmwareReplies.h"

#include <cctype>

namespace FirmwareReplies
{
namespace
{
constexpr const char* versionKey = "FWVer: ";
constexpr std::size_t versionOffset = 8; // the key, then the opening quote
constexpr const char* versionPattern = "d.d.ddd";
constexpr const char* fileBusyKey = "fileBsy";
constexpr std::size_t fileBusyOffset = 9; // the key, its closing quote and the colon
constexpr const char* dstateKey = "dstate";

bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// In pattern, 'd' stands for any digit and other characters for themselves. Text that ends early
// is a mismatch, so at may lie beyond its end.
bool matches(const std::string& text, std::size_t at, const char* pattern)
{
    for (std::size_t i = 0; pattern[i] != '\0'; ++i)
    {
        if (at + i >= text.size())
            return false;
        const char c = text[at + i];
        if (pattern[i] == 'd' ? !isDigit(c) : c != pattern[i])
            return false;
    }
    return true;
}
} // namespace

int ParseFirmwareNumber(const std::string& reply)
{
    const auto key = reply.find(versionKey);
    if (key == std::string::npos)
        return 0;
    const std::size_t at = key + versionOffset;
    const std::size_t length = std::char_traits<char>::length(versionPattern);
    if (!matches(reply, at, versionPattern))
        return 0;
    if (at + length < reply.size() && (isDigit(reply[at + length]) || reply[at + length] == '.'))
        return 0;
    const auto digit = [&](std::size_t i) { return reply[at + i] - '0'; };
    // Three places for the last part keep numbers in version order: 1.9.999 gives 19999, just
    // below 2.0.000 with 20000.
    return digit(0) * 10000 + digit(2) * 1000 + digit(4) * 100 + digit(5) * 10 + digit(6);
}

std::string ReadFileBusy(const std::string& reply)
{
    const auto key = reply.find(fileBusyKey);
    if (key == std::string::npos || key + fileBusyOffset + 2 > reply.size())
        return {};
    return reply.substr(key + fileBusyOffset, 2);
}

int ParseDstate(const std::string& reply)
{
    const auto key = reply.find(dstateKey);
    if (key == std::string::npos)
        return -1;
    std::size_t at = key + std::char_traits<char>::length(dstateKey);
    // The quote is optional, so the key is read with or without quotes around it.
    if (at < reply.size() && reply[at] == '"')
        ++at;
    if (at >= reply.size() || reply[at] != ':')
        return -1;
    ++at;
    while (at < reply.size() && reply[at] == ' ')
        ++at;
    int value = 0;
    std::size_t digits = 0;
    // Stopping at the fourth digit, leading zeros included, keeps value at 999 or less, so it
    // cannot overflow before the range test.
    for (; at < reply.size() && isDigit(reply[at]); ++at)
        if (++digits > 3)
            return -1;
        else
            value = value * 10 + (reply[at] - '0');
    return digits == 0 || value > allPotsDone ? -1 : value;
}
} // namespace FirmwareReplies
