/*
 * Keeps each window alive in a vector and drops it when the window's own onClose asks for it.
 */
#include "SettingsWindows.h"

#include <algorithm>

SettingsWindows::~SettingsWindows()
{
    closeAll();
}

SettingsWindow& SettingsWindows::open(const juce::String& title, juce::Colour backgroundColour,
                                      GlobalData* globalData)
{
    auto& window =
        *windows.emplace_back(std::make_unique<SettingsWindow>(title, backgroundColour, globalData));
    // The raw pointer stays valid when the vector grows: only the unique_ptr moves, not the
    // window.
    window.onClose = [this, w = &window] { close(w); };
    return window;
}

void SettingsWindows::closeAll()
{
    windows.clear();
}

void SettingsWindows::close(SettingsWindow* window)
{
    const auto found = std::find_if(windows.begin(), windows.end(),
                                    [window](const auto& open) { return open.get() == window; });
    // A pointer that is not in the list is ignored.
    if (found != windows.end())
        windows.erase(found);
}
