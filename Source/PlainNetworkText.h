// A text from the network as a list entry shows it. Text work only (JUCE's core), so it is
// tested and fuzzed on its own.
#pragma once

#include <cstddef>
#include <string_view>

#include <juce_core/juce_core.h>

// The first maxCharacters characters of the bytes, invalid UTF-8 shown as U+FFFD and control
// characters and the marks that reorder text shown as blanks.
juce::String PlainNetworkText(std::string_view bytes, std::size_t maxCharacters);
