/*
 * Converts a wide path to UTF-8 in two calls, the first measuring and the second writing.
 */
#include "PathText.h"

#include <windows.h>

namespace PathText
{
std::string utf8(const std::filesystem::path& path)
{
    const std::wstring& wide = path.native();
    // WideCharToMultiByte fails for a length of 0, so the empty path returns early.
    if (wide.empty())
        return {};
    // WC_ERR_INVALID_CHARS refuses unpaired surrogates instead of replacing them.
    const int length = static_cast<int>(wide.size());
    // With an explicit length, no terminating null is counted.
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, text.data(), size, nullptr,
                        nullptr);
    return text;
}
} // namespace PathText
