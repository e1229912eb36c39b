// Firmware images for tests: the real header and size of each kind, a made-up payload.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Modules/UpdateDevice/FirmwareImage.h"

// Overwrites four existing bytes, lowest first: 0x01020304 becomes 04 03 02 01. The string must
// already reach at + 4, since indexing does not grow it.
inline void PutLittleEndian32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

inline std::string SyntheticFirmwareBytes(const FirmwareImageKind& kind)
{
    std::string bytes(kind.totalSize, '\0');
    // The first word holds the payload size, without the header.
    PutLittleEndian32(bytes, 0, static_cast<std::uint32_t>(kind.totalSize - FirmwareImageKinds::headerBytes));
    PutLittleEndian32(bytes, 4, kind.type);
    for (std::size_t i = FirmwareImageKinds::headerBytes; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(1 + (i * 31 + kind.type) % 255); // never 0: captures keep it
    return bytes;
}

inline FirmwareImage FirmwareImageOf(std::string bytes)
{
    // The bytes move into shared storage before their address is taken; the third member shares
    // ownership, so the pointer holds as long as the image does.
    auto owned = std::make_shared<const std::string>(std::move(bytes));
    return {owned->data(), owned->size(), owned};
}

inline FirmwareImages SyntheticFirmwareImages()
{
    return {FirmwareImageOf(SyntheticFirmwareBytes(FirmwareImageKinds::display)),
            FirmwareImageOf(SyntheticFirmwareBytes(FirmwareImageKinds::mainboard))};
}
