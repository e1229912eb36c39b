// File names as the text the rest of the plug-in uses: UTF-8 bytes. POSIX names are bytes
// that need not be text at all; Windows names are UTF-16 units that may hold an unpaired
// surrogate. Neither may reach juce::String unchecked.
#pragma once

#include <filesystem>
#include <string>

namespace PathText
{
// The path in UTF-8 as the system holds it: on POSIX the bytes unchanged (the caller checks
// them), on Windows the conversion of the wide name, empty when that is not valid UTF-16.
std::string utf8(const std::filesystem::path& path);
} // namespace PathText
