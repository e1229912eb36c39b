/*
 * Checks by hand-written scan that a text is exactly four dot-separated numbers of 0 to 255, and
 * strips outer white space before that same check.
 */
#include "Ipv4Text.h"

#include <cctype>

bool isDottedIpv4(const std::string& text)
{
    int parts = 0;
    size_t i = 0;
    while (parts < 4)
    {
        size_t digits = 0;
        int value = 0;
        // Taking up to four digits keeps value at 9999 or less, so it cannot overflow, while
        // "1234" still fails the three-digit limit below.
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 4)
        {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        ++parts;
        if (parts < 4)
        {
            if (i >= text.size() || text[i] != '.')
                return false;
            ++i;
        }
    }
    return i == text.size();
}

std::string trimmedIpv4(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    const std::string trimmed = text.substr(first, last - first + 1);
    return isDottedIpv4(trimmed) ? trimmed : std::string();
}
