// The editor's right-click menu: shows the address of the unit in use, opens the unit's web
// page, switches to another unit known to the instances, starts the manual update check and
// opens the preferences window and the about box. The editor listens with it to its own and
// all its children's mouse events.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "../../Platform/ExternalOpener.h"
#include "OwnedAlertWindow.h"

class GlobalData;
class ProductDescription;
class SettingsWindows;

// Everything the menu reaches outside the process with; tests replace them.
struct MousePopUpMenueServices
{
    // Opens a web address in the user's browser.
    std::function<bool(const std::string&)> openPage = ExternalOpener::open;
    // The manual plug-in update check (CallHome::ManuelUpdate); does nothing until wired.
    std::function<void()> searchForUpdate = [] {};
};

class MousePopUpMenue : public juce::MouseListener
{
public:
    enum ItemId
    {
        showAddressItem = 8,
        openInBrowserItem = 9,
        searchForUpdateItem = 12,
        preferencesItem = 13,
        aboutItem = 20,
        firstDeviceItem = 31 // units 1..10 are the items 31..40
    };
    static constexpr int maxDevices = 10;

    using Services = MousePopUpMenueServices;

    // Preferences windows are registered with windows, which outlives the menu.
    MousePopUpMenue(GlobalData* globalData, ProductDescription* productDescription, SettingsWindows& windows,
                    Services services = {});
    ~MousePopUpMenue() override;

    // Opens the menu at the mouse for a right button; the choice is carried out when it is made.
    void mouseDown(const juce::MouseEvent& event) override;

    // Refills deviceIps from the units known to the instances and builds the menu from them.
    juce::PopupMenu BuildMenu();
    // Carries out a menu choice; 0 (dismissed) does nothing but the log lines.
    void MenuChosen(int itemId);

    void ChangeDevice(int n);
    void showAdress();
    void showPreferences();
    void checkForUpdate();
    void showAbout();

    // Address and about boxes still open; the menu closes them when it goes.
    int OpenBoxCount() const { return static_cast<int>(openBoxes.size()); }

private:
    void openInBrowser();
    // Shows box modally; dismissed runs when it ends, and must free it with closeBox.
    void showBox(std::unique_ptr<OwnedAlertWindow> box, std::function<void(OwnedAlertWindow*)> dismissed);
    void closeBox(OwnedAlertWindow* box);

    GlobalData* globalData;
    ProductDescription* productDescription;
    SettingsWindows& settingsWindows;
    Services services;
    std::array<std::string, maxDevices + 1> deviceIps;
    // The address of the unit in use when the menu was opened.
    std::string shownIp;
    std::vector<std::unique_ptr<OwnedAlertWindow>> openBoxes;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MousePopUpMenue)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MousePopUpMenue)
};
