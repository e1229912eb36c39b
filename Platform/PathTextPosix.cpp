/*
 * Returns a copy of the path's native bytes, with no conversion or check.
 */
#include "PathText.h"

namespace PathText
{
std::string utf8(const std::filesystem::path& path)
{
    return path.native();
}
} // namespace PathText
