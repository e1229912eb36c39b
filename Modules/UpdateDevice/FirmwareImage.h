// The unit's two firmware images: an 8-byte header (length of the rest and image type, both
// little-endian) and the payload, sent to the unit unchanged. The product build carries none;
// a build configured with VELLACOR_FIRMWARE_DIR embeds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// One image as bytes in memory; owner keeps them alive when they are not built in.
struct FirmwareImage
{
    const char* data = nullptr;
    std::size_t size = 0;
    std::shared_ptr<const void> owner;

    bool empty() const { return data == nullptr || size == 0; }
};

struct FirmwareImages
{
    FirmwareImage display, mainboard;
};

// What an image of one kind must look like, and the name the unit stores it under.
struct FirmwareImageKind
{
    const char* uploadName;
    std::uint32_t type;
    std::size_t totalSize;
};

namespace FirmwareImageKinds
{
constexpr std::size_t headerBytes = 8;
constexpr FirmwareImageKind display{"dware", 240, 236841};
constexpr FirmwareImageKind mainboard{"fware", 224, 318277};
} // namespace FirmwareImageKinds

// Why image cannot be sent as an image of kind; empty when it can.
std::string CheckFirmwareImage(const FirmwareImage& image, const FirmwareImageKind& kind);

// The images built into the plug-in; both empty in a build without them.
FirmwareImages EmbeddedFirmwareImages();
