// Where the per-user folders are on this system: settings and logs go under
// local application data, presets under Documents.
#pragma once

#include <string>

namespace KnownFolders
{
// Paths in UTF-8 (open them through std::filesystem::u8path or juce::File). Empty when the
// folder cannot be determined (no HOME, say): callers then skip the file.
std::string localAppData();
std::string documents();
} // namespace KnownFolders
