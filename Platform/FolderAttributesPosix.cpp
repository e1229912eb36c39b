/*
 * Lists every folder, since the attribute rule is for Windows folders only.
 */
#include "FolderAttributes.h"

namespace FolderAttributes
{
bool isListedFolder(const std::string&)
{
    return true;
}
} // namespace FolderAttributes
