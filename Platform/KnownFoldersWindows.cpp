#include "KnownFolders.h"

#include <filesystem>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "PathText.h"

namespace
{
std::string knownFolder(const KNOWNFOLDERID& id)
{
    PWSTR wide = nullptr;
    std::string path;
    // UTF-8, as every path in the plug-in: callers open files through wide-character paths made
    // from it, so a name outside the ANSI code page (a profile such as "José" under another code
    // page) still works.
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &wide)))
        path = PathText::utf8(std::filesystem::path(wide));
    // The shell allocates the text even when the call fails.
    CoTaskMemFree(wide);
    return path;
}
} // namespace

namespace KnownFolders
{
std::string localAppData()
{
    return knownFolder(FOLDERID_LocalAppData);
}

std::string documents()
{
    return knownFolder(FOLDERID_Documents);
}
} // namespace KnownFolders
