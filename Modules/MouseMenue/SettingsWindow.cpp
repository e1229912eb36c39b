/*
 * Puts three pages, all working on the same GlobalData, into a tabbed component and hands the
 * close button on to onClose.
 */
#include "SettingsWindow.h"

#include "SettingsParts.h"

SettingsWindow::SettingsWindow(const juce::String& title, juce::Colour backgroundColour, GlobalData* data)
    : juce::DocumentWindow(title, backgroundColour, juce::DocumentWindow::allButtons, true), globalData(data)
{
    tabs = std::make_unique<juce::TabbedComponent>(juce::TabbedButtonBar::TabsAtTop);
    addAndMakeVisible(*tabs);
    tabs->setTabBarDepth(30);

    devicePage = std::make_unique<DeviceSettings>(globalData);
    pluginPage = std::make_unique<PluginSettings>(globalData);
    balancePage = std::make_unique<Balance>(globalData);
    const juce::Colour tabColour(SettingsParts::pageColour);
    // The false keeps the page out of the tabs' ownership; the window's own pointers free it.
    tabs->addTab("Device", tabColour, devicePage.get(), false);
    tabs->addTab("Plugin", tabColour, pluginPage.get(), false);
    tabs->addTab("Balance", tabColour, balancePage.get(), false);
    tabs->setCurrentTabIndex(0);

    tabs->setOutline(5);
    tabs->setBounds(10, 10, 400, 220);
    setSize(420, 800);
}

SettingsWindow::~SettingsWindow()
{
    // The pages go while the tabs still exist: a deleted page takes itself out of the parent that
    // shows it.
    devicePage.reset();
    pluginPage.reset();
    balancePage.reset();
    tabs.reset();
}

void SettingsWindow::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

void SettingsWindow::closeButtonPressed()
{
    // The call may destroy this window, so nothing may touch a member after it.
    if (onClose)
        onClose();
}
