#include "ExternalOpener.h"

#include <windows.h>

#include <shellapi.h>

#include <juce_core/juce_core.h>

namespace ExternalOpener
{
bool open(const std::string& target)
{
    if (target.empty())
        return false;
    // The shell's open verb takes the target as data: no command line is built from it.
    const auto wide = juce::String::fromUTF8(target.c_str());
    const auto result = ShellExecuteW(nullptr, L"open", wide.toWideCharPointer(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}
} // namespace ExternalOpener
