// Which folders a listing shows. On Windows a folder that carries any further attribute bit
// (read-only, hidden, system, archive and so on) is left out, and so is a link or junction to
// a folder. Bits that only tell how the file system keeps a folder (compressed, not indexed,
// encrypted, held in the cloud) do not count: whole drives or synced Documents folders carry
// them, and counting them would empty the list there.
#pragma once

#include <cstdint>
#include <string>

namespace FolderAttributes
{
// Path in UTF-8 of an entry the caller found to be a folder. Elsewhere than on Windows every
// folder is listed (the caller leaves out links).
bool isListedFolder(const std::string& path);

// The Windows rule on a raw attribute word and reparse tag, whatever the system.
constexpr bool isListedWindowsFolder(std::uint32_t attributes, std::uint32_t reparseTag)
{
    constexpr std::uint32_t directory = 0x10, reparsePoint = 0x400;
    constexpr std::uint32_t storage = 0x200 /* sparse */ | 0x800 /* compressed */ | 0x1000 /* offline */ |
                                      0x2000 /* not content indexed */ | 0x4000 /* encrypted */ |
                                      0x8000 /* integrity stream */ | 0x20000 /* no scrub data */ |
                                      0x40000 /* recall on open */ | 0x80000 /* pinned */ |
                                      0x100000 /* unpinned */ | 0x400000 /* recall on data access */;
    // Links and junctions carry name-surrogate tags; cloud placeholders carry other tags.
    constexpr std::uint32_t nameSurrogate = 0x20000000;
    if ((attributes & directory) == 0 || (attributes & ~(directory | reparsePoint | storage)) != 0)
        return false;
    return (attributes & reparsePoint) == 0 || (reparseTag & nameSurrogate) == 0;
}
} // namespace FolderAttributes
