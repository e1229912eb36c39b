// Renames a file or folder only when nothing exists under the new name. A plain POSIX
// rename silently replaces an existing file, which would lose a preset.
#pragma once

#include <string>

namespace FileRename
{
// Paths in UTF-8. False when the new name is taken or the rename failed; nothing is replaced.
bool renameWithoutReplacing(const std::string& from, const std::string& to);
} // namespace FileRename
