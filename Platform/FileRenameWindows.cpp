#include "FileRename.h"

#include <windows.h>

#include <juce_core/juce_core.h>

namespace FileRename
{
bool renameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty())
        return false;
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the new name is taken.
    const auto source = juce::String::fromUTF8(from.c_str());
    const auto target = juce::String::fromUTF8(to.c_str());
    return MoveFileExW(source.toWideCharPointer(), target.toWideCharPointer(), 0) != 0;
}
} // namespace FileRename
