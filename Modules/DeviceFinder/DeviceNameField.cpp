#include "DeviceNameField.h"

#include <string_view>

#include "../GlobalData/OutsideText.h"

namespace DeviceNameField
{
namespace
{
// The name begins two bytes past "dname:": a blank and the opening quote.
constexpr std::size_t nameOffset = 8;
} // namespace

std::string Cut(const std::string& reply)
{
    if (!OutsideText::IsValid(reply))
        return {};
    const auto field = reply.find("dname:");
    std::size_t start = field == std::string::npos ? nameOffset - 1 : field + nameOffset;
    // Where the skipped bytes were not the blank and the quote, the name may begin inside a
    // character: it then begins with the next whole one.
    while (start < reply.size() && OutsideText::IsContinuationByte(reply[start]))
        ++start;
    if (start >= reply.size())
        return {};
    return OutsideText::CutBytes(std::string_view(reply).substr(start), maxBytes);
}

std::string BeforeQuote(const std::string& cut)
{
    return cut.substr(0, cut.find('"'));
}
} // namespace DeviceNameField
