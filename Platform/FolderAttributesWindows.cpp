/*
 * Reads a folder's attribute word and reparse tag with one directory query and leaves the decision
 * to the shared constexpr rule.
 */
#include "FolderAttributes.h"

#include <windows.h>

#include <juce_core/juce_core.h>

// The spelled-out bits agree with the system's.
static_assert(FolderAttributes::isListedWindowsFolder(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_COMPRESSED |
                                                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED,
                                                      0));
// Archive (0x20) is not among the storage bits, so it survives the mask and the folder is left
// out.
static_assert(!FolderAttributes::isListedWindowsFolder(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE, 0));
// The symlink tag 0xA000000C contains the name-surrogate bit 0x20000000, which a cloud
// placeholder's tag lacks.
static_assert(!FolderAttributes::isListedWindowsFolder(FILE_ATTRIBUTE_DIRECTORY |
                                                           FILE_ATTRIBUTE_REPARSE_POINT,
                                                       static_cast<std::uint32_t>(IO_REPARSE_TAG_SYMLINK)));

namespace FolderAttributes
{
bool isListedFolder(const std::string& path)
{
    // The find data carries the reparse tag beside the attribute word.
    WIN32_FIND_DATAW found{};
    const HANDLE handle = FindFirstFileW(juce::String::fromUTF8(path.c_str()).toWideCharPointer(), &found);
    // A folder that has vanished or cannot be queried counts as not listed.
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    FindClose(handle);
    const bool isReparsePoint = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // dwReserved0 holds a reparse tag only when the reparse attribute is set; otherwise its
    // content means nothing, so 0 is passed.
    return isListedWindowsFolder(found.dwFileAttributes, isReparsePoint ? found.dwReserved0 : 0);
}
} // namespace FolderAttributes
