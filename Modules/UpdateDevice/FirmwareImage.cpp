/*
 * Tests a firmware image against the size, length field and type of its kind, giving the first
 * mismatch as text, and hands out the images compiled in when VELLACOR_FIRMWARE_IMAGES is defined.
 */
#include "FirmwareImage.h"

#include "../GlobalData/TextConversions.h"

#ifdef VELLACOR_FIRMWARE_IMAGES
#include "VellacorFirmware.h"
#endif

namespace
{
std::uint32_t readLittleEndian32(const char* bytes)
{
    std::uint32_t value = 0;
    // Starts at the highest byte: 01 02 00 00 gives 513. The unsigned cast keeps a byte above 127
    // from being sign-extended over the other bits.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

std::string sizeText(std::size_t size)
{
    return intToString(static_cast<int>(size));
}
} // namespace

std::string CheckFirmwareImage(const FirmwareImage& image, const FirmwareImageKind& kind)
{
    if (image.empty())
        return "missing";
    // Must come before the header reads, which take eight bytes without a bounds check of their
    // own.
    if (image.size != kind.totalSize)
        return "size " + sizeText(image.size) + ", expected " + sizeText(kind.totalSize);
    const auto length = readLittleEndian32(image.data);
    if (length != image.size - FirmwareImageKinds::headerBytes)
        return "length field " + std::to_string(length) + ", expected " +
               sizeText(image.size - FirmwareImageKinds::headerBytes);
    const auto type = readLittleEndian32(image.data + 4);
    if (type != kind.type)
        return "type " + std::to_string(type) + ", expected " + std::to_string(kind.type);
    return {};
}

FirmwareImages EmbeddedFirmwareImages()
{
#ifdef VELLACOR_FIRMWARE_IMAGES
    return {
        {VellacorFirmware::dware_bin, static_cast<std::size_t>(VellacorFirmware::dware_binSize), nullptr},
        {VellacorFirmware::fware_bin, static_cast<std::size_t>(VellacorFirmware::fware_binSize), nullptr}};
#else
    return {};
#endif
}
