/*
 * Makes one directory level and tells two kinds of failure apart: the name is held by something
 * read-only that is not a directory, or creation failed for another reason.
 */
#include "FolderLevel.h"

namespace fs = std::filesystem;

namespace
{
// A name taken by something that is not a directory and carries no write bit.
bool isReadOnlyNonDirectory(const fs::path& path)
{
    std::error_code error;
    const auto status = fs::status(path, error);
    if (error || !fs::exists(status) || fs::is_directory(status))
        return false;
    const auto writeBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return (status.permissions() & writeBits) == fs::perms::none;
}
} // namespace

FolderLevel MakeFolderLevel(const fs::path& path)
{
    std::error_code error;
    if (fs::is_directory(path, error))
        return FolderLevel::ready;
    const bool writable = !isReadOnlyNonDirectory(path);
    fs::create_directories(path, error);
    // Looked up again because create_directories also returns false when the directory already
    // exists, for instance made meanwhile by another process.
    if (writable && fs::is_directory(path, error))
        return FolderLevel::ready;
    return writable ? FolderLevel::failed : FolderLevel::noAccess;
}
