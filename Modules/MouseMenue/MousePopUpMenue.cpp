/*
 * Opens a context menu on a right click and carries out the chosen item. BuildMenu copies the
 * device addresses and the current address into members, and the later choice works from those
 * copies, so BuildMenu must run before MenuChosen. Menu and message boxes are asynchronous: their
 * callbacks hold a weak reference and do nothing once this component is gone. The boxes belong to
 * openBoxes until dismissed, while the preferences window comes from settingsWindows.
 */
#include "MousePopUpMenue.h"

#include <algorithm>

#include "../GlobalData/EditorPages.h"
#include "../GlobalData/GlobalData.h"
#include "../GlobalData/Ipv4Text.h"
#include "../GlobalData/ProductDescription.h"
#include "../GlobalData/WriteLog.h"
#include "SettingsWindows.h"
#include "about.h"

namespace
{
const char* const logDevice = "Dalmoricon";
} // namespace

MousePopUpMenue::MousePopUpMenue(GlobalData* data, ProductDescription* product, SettingsWindows& windows,
                                 Services menuServices)
    : globalData(data), productDescription(product), settingsWindows(windows),
      services(std::move(menuServices))
{
}

MousePopUpMenue::~MousePopUpMenue() = default;

void MousePopUpMenue::mouseDown(const juce::MouseEvent& event)
{
    // The menu stays closed on the preset page.
    if (!event.mods.isRightButtonDown() || globalData->requestedPage == EditorPages::presetPage)
        return;
    juce::WeakReference<MousePopUpMenue> self(this);
    BuildMenu().showMenuAsync(juce::PopupMenu::Options(),
                              [self](int itemId)
                              {
                                  if (auto* menu = self.get())
                                      menu->MenuChosen(itemId);
                              });
}

// Must be called anew for each opening, because it refreshes deviceIps and shownIp as well as the
// items.
juce::PopupMenu MousePopUpMenue::BuildMenu()
{
    // Read once, since a background check can change the count and the lists at any time. Slots
    // beyond it are emptied so that no address from an earlier menu remains.
    const int known = globalData->menuDeviceCount;
    for (int n = 1; n <= maxDevices; ++n)
        deviceIps[static_cast<size_t>(n)] = n <= known ? globalData->GetMenuDeviceIp(n) : std::string();
    shownIp = globalData->GetIp();

    juce::PopupMenu devices;
    // The current address is left out, but the others keep their list numbers. With three devices
    // and the second in use, the items stand for 1 and 3, and choosing the latter gives n = 3 in
    // MenuChosen.
    for (int n = 1; n <= std::min(known, maxDevices); ++n)
        if (deviceIps[static_cast<size_t>(n)] != shownIp)
            devices.addItem(firstDeviceItem - 1 + n, deviceIps[static_cast<size_t>(n)]);

    const juce::String name(productDescription->name);
    juce::PopupMenu menu;
    menu.addItem(showAddressItem, "Show IP Adress");
    menu.addItem(openInBrowserItem, "Open " + name + " in browser");
    menu.addSubMenu("Change " + name, devices);
    menu.addSeparator();
    menu.addItem(searchForUpdateItem, "Search for update");
    menu.addSeparator();
    menu.addItem(preferencesItem, "Preferences");
    menu.addSeparator();
    menu.addItem(aboutItem, "About");
    return menu;
}

// JUCE passes 0 when the menu is dismissed without a choice; that matches no item, and only the
// two log lines are written.
void MousePopUpMenue::MenuChosen(int itemId)
{
    if (itemId == showAddressItem)
        showAdress();
    else if (itemId == openInBrowserItem)
        openInBrowser();
    else if (itemId >= firstDeviceItem && itemId < firstDeviceItem + maxDevices)
        ChangeDevice(itemId - firstDeviceItem + 1);
    else if (itemId == searchForUpdateItem)
        checkForUpdate();
    else if (itemId == preferencesItem)
        showPreferences();
    else if (itemId == aboutItem)
        showAbout();
    WriteLog(0, "delete Callsite", __FILE__, __LINE__, logDevice);
    WriteLog(0, "Delete callsite done", __FILE__, __LINE__, logDevice);
}

void MousePopUpMenue::ChangeDevice(int n)
{
    // The slots are used from 1, so 0 is refused along with numbers past the end.
    if (n < 1 || n > maxDevices)
        return;
    // Taken from the copy made for the menu, so the user gets the address that was displayed even
    // if the device list has changed since.
    const std::string address = deviceIps[static_cast<size_t>(n)];
    globalData->SetIp(address);
    // The code tells which entry was chosen: device 3 is logged as 23.
    WriteLog(20 + n, address, __FILE__, __LINE__, productDescription->name);
    // Entry 1 of the used addresses is the master's own; keeping it current lets the next device
    // check leave this address out of the free list.
    if (globalData->isMaster)
        globalData->SetUsedIp(1, address);
    // Raised last, so the new address is already stored when the request is seen.
    globalData->ipChangeRequest = true;
}

void MousePopUpMenue::openInBrowser()
{
    // Anything else in the address could make the browser open some other page or file.
    if (isDottedIpv4(shownIp))
        services.openPage("http://" + shownIp);
}

void MousePopUpMenue::showAdress()
{
    // Reads the address afresh, whereas openInBrowser uses the one copied when the menu was built.
    auto box = std::make_unique<OwnedAlertWindow>(
        "The IP adress from your " + juce::String(productDescription->name) + " is :", globalData->GetIp());
    box->window().addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
    box->window().addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    showBox(std::move(box),
            [this](OwnedAlertWindow* shown)
            {
                WriteLog(0, "Delete Show Ip and v3", __FILE__, __LINE__, logDevice);
                closeBox(shown);
                WriteLog(0, "Delete Show Ip and v3 done", __FILE__, __LINE__, logDevice);
            });
}

void MousePopUpMenue::showAbout()
{
    auto box = std::make_unique<OwnedAlertWindow>("About us", "Quorvane");
    // The about component covers the alert window's own content and gets the page opener for its
    // links.
    box->cover(
        std::make_unique<about>(globalData->GetSerial(), productDescription->version, services.openPage));
    const auto mouse = juce::Desktop::getMousePosition();
    box->window().setBounds(mouse.x, mouse.y, 300, 300);
    showBox(std::move(box), [this](OwnedAlertWindow* shown) { closeBox(shown); });
}

void MousePopUpMenue::showPreferences()
{
    // This window is not modal and is not entered in openBoxes, so closeBox plays no part in its
    // lifetime.
    auto& window = settingsWindows.open(juce::String(productDescription->name) + " Preferences",
                                        juce::Colours::white, globalData);
    const auto mouse = juce::Desktop::getMousePosition();
    window.setBounds(mouse.x, mouse.y, 420, 240);
    window.setResizable(false, false);
    window.setUsingNativeTitleBar(true);
    window.setVisible(true);
    window.toFront(true);
    window.setAlwaysOnTop(true);
}

void MousePopUpMenue::checkForUpdate()
{
    services.searchForUpdate();
}

void MousePopUpMenue::showBox(std::unique_ptr<OwnedAlertWindow> box,
                              std::function<void(OwnedAlertWindow*)> dismissed)
{
    // The box is stored before it is shown, so it has an owner for as long as it is open. The raw
    // pointer stays valid when other boxes come or go, because only the unique_ptr is moved and
    // not the box itself.
    auto* shown = openBoxes.emplace_back(std::move(box)).get();
    juce::WeakReference<MousePopUpMenue> self(this);
    // The callback comes after the modal state has ended, also when the window was deleted
    // with the menu: then there is nothing left to free.
    shown->window().enterModalState(true,
                                    juce::ModalCallbackFunction::create(
                                        [self, shown, dismissed](int)
                                        {
                                            // The weak reference is tested first because both
                                            // dismissed handlers use this menu; with the menu
                                            // gone, shown is dangling too and must not be touched.
                                            if (self.get() != nullptr)
                                                dismissed(shown);
                                        }),
                                    false);
}

void MousePopUpMenue::closeBox(OwnedAlertWindow* box)
{
    // Searched by pointer value without dereferencing it, so a box already removed is simply not
    // found. Erasing the entry destroys the box and its window.
    const auto found = std::find_if(openBoxes.begin(), openBoxes.end(),
                                    [box](const auto& open) { return open.get() == box; });
    if (found != openBoxes.end())
        openBoxes.erase(found);
}
