/*
 * Cuts a datagram at its first zero byte, rejects invalid text, and takes the quoted name if the
 * product's key word occurs in it or after it.
 */
#include "DiscoveryReply.h"

#include "../GlobalData/OutsideText.h"

bool ParseDiscoveryReply(const std::string& reply, const std::string& deviceName, std::string& name)
{
    const auto colon = reply.find(':');
    if (colon == std::string::npos)
        return false;
    std::string rest = reply.substr(colon);
    const auto quote = rest.find('"');
    // Without a quote, rest still begins with the colon, which then becomes part of the name.
    if (quote != std::string::npos)
        rest = rest.substr(quote + 1);
    if (rest.find(deviceName) == std::string::npos)
        return false;
    // If the closing quote is absent, the name runs to the end of the text.
    name = rest.substr(0, rest.find('"'));
    return true;
}

std::optional<juce::String> DiscoveredUnitName(std::string_view datagram, const std::string& deviceName)
{
    const std::string_view text = datagram.substr(0, datagram.find('\0'));
    if (!OutsideText::IsValid(text))
        return std::nullopt;
    std::string name;
    if (!ParseDiscoveryReply(std::string(text), deviceName, name))
        return std::nullopt;
    return juce::String::fromUTF8(name.data(), static_cast<int>(name.size()));
}
