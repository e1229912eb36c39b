/*
 * Checks, repairs and cuts UTF-8 byte strings, with utf8cpp doing the validation; the conversion
 * to juce::String goes through the repair step first, while the two cutting functions rely on
 * input that is already valid.
 */
#include "OutsideText.h"

#include <iterator>

#include <utf8.h>

namespace OutsideText
{
bool IsValid(std::string_view bytes)
{
    return utf8::is_valid(bytes.begin(), bytes.end());
}

std::string Shown(std::string_view bytes)
{
    if (IsValid(bytes))
        return std::string(bytes);
    std::string shown;
    utf8::replace_invalid(bytes.begin(), bytes.end(), std::back_inserter(shown));
    return shown;
}

std::string CutBytes(std::string_view valid, std::size_t maxBytes)
{
    if (valid.size() <= maxBytes)
        return std::string(valid);
    // valid[end] is the first byte left out, in range because the text is longer than maxBytes.
    // For "aé" (61 C3 A9) cut to 2, A9 moves end back to 1, giving "a".
    std::size_t end = maxBytes;
    // Back off over continuation bytes to the start of the character that does not fit.
    while (end > 0 && IsContinuationByte(valid[end]))
        --end;
    return std::string(valid.substr(0, end));
}

std::string CutCharacters(std::string_view valid, std::size_t maxCharacters)
{
    std::size_t end = 0;
    for (std::size_t i = 0; i < maxCharacters && end < valid.size(); ++i)
    {
        ++end;
        while (end < valid.size() && IsContinuationByte(valid[end]))
            ++end;
    }
    return std::string(valid.substr(0, end));
}

juce::String ToJuce(std::string_view bytes)
{
    const std::string shown = Shown(bytes);
    return juce::String::fromUTF8(shown.data(), static_cast<int>(shown.size()));
}
} // namespace OutsideText
