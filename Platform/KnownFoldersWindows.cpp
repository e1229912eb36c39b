#include "KnownFolders.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace
{
// UTF-8, as every path in the plug-in: callers open files through wide-character paths made
// from it, so a name outside the ANSI code page (a profile such as "José" under another code
// page) still works.
std::string utf8Path(const wchar_t* wide)
{
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, text.data(), size, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(size - 1));
    return text;
}

std::string knownFolder(const KNOWNFOLDERID& id)
{
    PWSTR wide = nullptr;
    std::string path;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &wide)))
        path = utf8Path(wide);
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
