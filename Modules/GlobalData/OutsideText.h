// The one door for bytes from outside the process (network replies, datagrams, files, folder
// entries): JUCE 7.0.5's UTF-8 decoder overruns its buffer on malformed input, so only text
// checked here may become a juce::String.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <juce_core/juce_core.h>

namespace OutsideText
{
// Strict UTF-8: overlong forms, surrogates, code points above U+10FFFF and cut sequences are invalid.
bool IsValid(std::string_view bytes);
// A byte inside a UTF-8 sequence, never the first of a character.
inline bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
// For showing only: every invalid sequence becomes U+FFFD.
std::string Shown(std::string_view bytes);
// The longest prefix of valid text that holds whole characters only and fits in maxBytes.
std::string CutBytes(std::string_view valid, std::size_t maxBytes);
// The first maxCharacters characters of valid text.
std::string CutCharacters(std::string_view valid, std::size_t maxCharacters);
// A juce::String of the bytes as shown (invalid sequences replaced), never a raw decode.
juce::String ToJuce(std::string_view bytes);
} // namespace OutsideText
