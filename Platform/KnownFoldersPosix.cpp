#include "KnownFolders.h"

#include <cstdlib>

#include <juce_core/juce_core.h>

namespace
{
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}
} // namespace

namespace KnownFolders
{
std::string localAppData()
{
    // XDG wants an absolute path; a relative one is to be ignored.
    const std::string xdg = environment("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/')
        return xdg;
    const std::string home = environment("HOME");
    if (home.empty())
        return {};
    return home + "/.local/share";
}

std::string documents()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).getFullPathName().toStdString();
}
} // namespace KnownFolders
