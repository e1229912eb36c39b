#include "KnownFolders.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace
{
// The callers open files through narrow paths, which Windows reads in the ANSI code page:
// convert to it, and give up (empty) when the folder's name has no exact ANSI spelling.
std::string ansiPath(const wchar_t* wide)
{
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, nullptr, 0, nullptr, &lossy);
    if (size <= 1 || lossy)
        return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, text.data(), size, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(size - 1));
    return text;
}

std::string knownFolder(const KNOWNFOLDERID& id)
{
    PWSTR wide = nullptr;
    std::string path;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &wide)))
        path = ansiPath(wide);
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
