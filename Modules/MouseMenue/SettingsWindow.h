// The preferences window: a desktop window with the tabbed pages "Device", "Plugin" and
// "Balance", which write their values into the instance's GlobalData.
#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Balance.h"
#include "DeviceSettings.h"
#include "PluginSettings.h"

class GlobalData;

class SettingsWindow : public juce::DocumentWindow
{
public:
    SettingsWindow(const juce::String& title, juce::Colour backgroundColour, GlobalData* globalData);
    ~SettingsWindow() override;

    void paint(juce::Graphics& g) override;
    // Calls onClose, which frees the window.
    void closeButtonPressed() override;
    void maximiseButtonPressed() override {}

    std::function<void()> onClose;

private:
    std::unique_ptr<DeviceSettings> devicePage;
    std::unique_ptr<PluginSettings> pluginPage;
    std::unique_ptr<Balance> balancePage;
    GlobalData* globalData;
    std::unique_ptr<juce::TabbedComponent> tabs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsWindow)
};
