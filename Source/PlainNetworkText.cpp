#include "PlainNetworkText.h"

#include <string>

#include "../Modules/GlobalData/OutsideText.h"

namespace
{
// Not control characters (C0, DEL, C1), nor the marks that reorder the text around them.
bool isShownCharacter(juce::juce_wchar c)
{
    const bool control = c < 0x20 || (c >= 0x7f && c < 0xa0);
    const bool reordering =
        (c >= 0x200e && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
    return !control && !reordering;
}
} // namespace

juce::String PlainNetworkText(std::string_view bytes, std::size_t maxCharacters)
{
    const std::string cut = OutsideText::CutCharacters(OutsideText::Shown(bytes), maxCharacters);
    juce::String plain;
    for (const auto character : juce::String::fromUTF8(cut.data(), static_cast<int>(cut.size())))
        plain += isShownCharacter(character) ? character : juce::juce_wchar(' ');
    return plain;
}
