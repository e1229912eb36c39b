/*
 * Checks an address typed in four fields and a MAC address inside a reply, and gives out a text
 * only when all its parts have passed.
 */
#include "UnitAddressText.h"

#include <cctype>

namespace
{
// True for an empty text too, so the caller tests for that first.
bool allDigits(const std::string& text)
{
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}
} // namespace

AddressEntry ReadAddressFields(const std::array<std::string, 4>& fields)
{
    AddressEntry entry;
    // All fields are checked before any is converted: std::stoi then gets one to three digits and
    // can't throw.
    for (const auto& field : fields)
        if (field.empty() || field.size() > 3 || !allDigits(field))
            return entry;
    for (int i = 0; i < 4; ++i)
    {
        const int octet = std::stoi(fields[static_cast<size_t>(i)]);
        if (octet > 255)
        {
            entry.kind = AddressEntry::badOctet;
            entry.badField = i;
            entry.address.clear();
            return entry;
        }
        entry.address += (i > 0 ? "." : "") + std::to_string(octet);
    }
    entry.kind = AddressEntry::complete;
    return entry;
}

bool ParseDeviceMac(const std::string& reply, std::array<std::string, 6>& labels)
{
    // Two characters lie between "mac:" and the MAC text, which is six hex pairs with one
    // separator after each pair but the last.
    constexpr size_t offset = 6;
    constexpr size_t length = 17;
    const auto at = reply.find("mac:");
    // With "mac:" at position 10, the reply needs at least 10 + 6 + 17 = 33 characters.
    if (at == std::string::npos || reply.size() < at + offset + length)
        return false;
    const auto mac = reply.substr(at + offset, length);
    std::array<std::string, 6> parsed;
    for (size_t k = 0; k < parsed.size(); ++k)
    {
        // Pair k starts at 3 * k, so pair 2 is characters 6 and 7; the separators are not checked.
        const char high = mac[3 * k];
        const char low = mac[3 * k + 1];
        if (!std::isxdigit(static_cast<unsigned char>(high)) ||
            !std::isxdigit(static_cast<unsigned char>(low)))
            return false;
        parsed[k] = std::string{high, ' ', low};
    }
    labels = parsed;
    return true;
}
