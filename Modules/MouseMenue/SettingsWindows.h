// The preferences windows open for one plug-in instance. They may outlive the editor that
// opened them; the instance closes them when it goes, before the GlobalData they write to.
#pragma once

#include <memory>
#include <vector>

#include "SettingsWindow.h"

class SettingsWindows
{
public:
    SettingsWindows() = default;
    ~SettingsWindows();

    // A new window, owned here until its close button is pressed or closeAll runs.
    SettingsWindow& open(const juce::String& title, juce::Colour backgroundColour, GlobalData* globalData);
    void closeAll();
    int count() const { return static_cast<int>(windows.size()); }

private:
    void close(SettingsWindow* window);

    std::vector<std::unique_ptr<SettingsWindow>> windows;

    JUCE_DECLARE_NON_COPYABLE(SettingsWindows)
};
