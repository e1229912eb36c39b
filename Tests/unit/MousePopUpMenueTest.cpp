/*
 * Checks the context menu as data, without showing it: BuildMenu returns the JUCE menu, describe
 * turns it into text lines, and MenuChosen is called with the id a user would have picked.
 * BuildMenu also fixes the addresses that a later choice acts on, so tests of address choices call
 * it before MenuChosen. Opening a page and checking for updates go through services that the
 * fixture replaces with recorders. The last test covers the rounding and limits of the brightness
 * setting.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/GlobalData/GlobalData.h"
#include "Modules/GlobalData/ProductDescription.h"
#include "Modules/MouseMenue/DeviceSettings.h"
#include "Modules/MouseMenue/MousePopUpMenue.h"
#include "Modules/MouseMenue/SettingsWindows.h"
#include "TestEnvironment.h"

namespace
{
// Expected after a real choice and after a dismissed menu alike.
const std::vector<std::string> callsiteLog{"0:::delete Callsite", "0:::Delete callsite done"};

// One menu entry as the user sees it; submenus list their entries behind the text.
std::string describe(const juce::PopupMenu::Item& item)
{
    if (item.isSeparator)
        return "---";
    std::string text = std::to_string(item.itemID) + " " + item.text.toStdString();
    if (!item.isEnabled)
        text += " (disabled)";
    if (item.isTicked)
        text += " (ticked)";
    if (item.subMenu != nullptr)
    {
        text += " [";
        for (juce::PopupMenu::MenuItemIterator entries(*item.subMenu); entries.next();)
            text += " " + describe(entries.getItem());
        text += " ]";
    }
    return text;
}

std::vector<std::string> describe(const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;
    // The iterator stays on the top level by default; submenus are reached through the describe
    // overload for a single item.
    for (juce::PopupMenu::MenuItemIterator entries(menu); entries.next();)
        lines.push_back(describe(entries.getItem()));
    return lines;
}

class MousePopUpMenueTest : public EmptySettingsTest
{
protected:
    void SetUp() override
    {
        EmptySettingsTest::SetUp();
        // The address of the unit in use, which the change submenu has to leave out.
        data.SetIp("10.0.0.2");
    }

    void knowDevices(const std::vector<std::string>& ips)
    {
        // List entries start at 1. Entries above the new count are not cleared, only excluded by
        // the count.
        for (size_t i = 0; i < ips.size(); ++i)
            data.SetMenuDeviceIp(static_cast<int>(i) + 1, ips[i]);
        data.menuDeviceCount = static_cast<int>(ips.size());
    }

    // The lambdas hold this fixture's address and write into its members, so the services must not
    // outlive it.
    MousePopUpMenue::Services recordingServices()
    {
        MousePopUpMenue::Services services;
        services.openPage = [this](const std::string& target)
        {
            opened.push_back(target);
            // Reports the page as opened, though no browser is started.
            return true;
        };
        services.searchForUpdate = [this] { ++updateChecks; };
        return services;
    }

    ProductDescription product;
    GlobalData data{product};
    SettingsWindows windows;
    std::vector<std::string> opened;
    int updateChecks = 0;
    // Declared last because it is built from the members above, which must already exist and are
    // destroyed after it.
    MousePopUpMenue menu{&data, &product, windows, recordingServices()};
};

// changeSubmenu is written the way describe prints the entries, with a blank before each one;
// empty means no other unit is offered.
struct MenuCase
{
    const char* name;
    std::vector<std::string> knownIps;
    std::string changeSubmenu;
};

class MenuModelTest : public MousePopUpMenueTest, public ::testing::WithParamInterface<MenuCase>
{
};

TEST_P(MenuModelTest, ItemsIdsAndOrder)
{
    knowDevices(GetParam().knownIps);
    // JUCE greys out an empty submenu; it is there all the same.
    const std::string changeItem = "0 Change Vellacor" +
                                   std::string(GetParam().changeSubmenu.empty() ? " (disabled)" : "") + " [" +
                                   GetParam().changeSubmenu + " ]";
    const std::vector<std::string> expected{"8 Show IP Adress",
                                            "9 Open Vellacor in browser",
                                            changeItem,
                                            "---",
                                            "12 Search for update",
                                            "---",
                                            "13 Preferences",
                                            "---",
                                            "20 About"};
    EXPECT_EQ(describe(menu.BuildMenu()), expected);
}

// GoogleTest puts this into the test's name, so the case names must be unique and made of letters
// and digits only.
std::string menuCaseName(const ::testing::TestParamInfo<MenuCase>& info)
{
    return info.param.name;
}

// Two more than the submenu shows, none of them the unit in use.
std::vector<std::string> twelveIps()
{
    std::vector<std::string> ips;
    for (int i = 1; i <= 12; ++i)
        ips.push_back("10.0.1." + std::to_string(i));
    return ips;
}

INSTANTIATE_TEST_SUITE_P(
    Units, MenuModelTest,
    ::testing::Values(
        MenuCase{"NoneKnown", {}, ""}, MenuCase{"OnlyTheUnitInUse", {"10.0.0.2"}, ""},
        MenuCase{"UnitInUseLeftOut", {"10.0.0.1", "10.0.0.2", "10.0.0.3"}, " 31 10.0.0.1 33 10.0.0.3"},
        // Only an exact match is the unit in use.
        MenuCase{"SimilarAddressKept", {"10.0.0.22", "10.0.0.2 "}, " 31 10.0.0.22 32 10.0.0.2 "},
        MenuCase{"AtMostTen", twelveIps(),
                 " 31 10.0.1.1 32 10.0.1.2 33 10.0.1.3 34 10.0.1.4 35 10.0.1.5 36 10.0.1.6 37 10.0.1.7 "
                 "38 10.0.1.8 39 10.0.1.9 40 10.0.1.10"}),
    menuCaseName);

TEST_F(MousePopUpMenueTest, ChangeDeviceTakesTheAddressShownAndTellsOnlyTheMastersList)
{
    for (const bool master : {true, false})
    {
        SCOPED_TRACE(master ? "master" : "other instance");
        // Runs again in each round because the log comparisons below expect the lines of one round
        // only.
        EmptySettingsTest::SetUp();
        data.SetIp("10.0.0.2");
        data.SetUsedIp(1, "10.0.0.2");
        data.ipChangeRequest = false;
        data.isMaster = master;
        knowDevices({"10.0.0.1", "10.0.0.2", "10.0.0.3"});
        menu.BuildMenu();
        // The list changes while the menu is open: the choice acts on what was shown.
        data.SetMenuDeviceIp(3, "10.0.0.9");

        menu.MenuChosen(33);

        EXPECT_EQ(data.GetIp(), "10.0.0.3");
        EXPECT_TRUE(data.ipChangeRequest);
        // Only the master enters its new address in the used list; another instance leaves the
        // list as it was and just raises its own change request.
        EXPECT_EQ(data.GetUsedIp(1), master ? "10.0.0.3" : "10.0.0.2");
        EXPECT_EQ(logEntries("Vellacor"), std::vector<std::string>{"23:::10.0.0.3"});
        EXPECT_EQ(logEntries("Dalmoricon"), callsiteLog);
    }
}

TEST_F(MousePopUpMenueTest, DismissedMenuOnlyWritesTheCallsiteLines)
{
    // Lowered first, so that the check below shows whether the dismissal raised it.
    data.ipChangeRequest = false;
    menu.BuildMenu();
    // JUCE reports 0 when a menu closes without a choice.
    menu.MenuChosen(0);
    EXPECT_EQ(logEntries("Dalmoricon"), callsiteLog);
    EXPECT_EQ(logEntries("Vellacor"), std::vector<std::string>{});
    EXPECT_FALSE(data.ipChangeRequest);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(updateChecks, 0);
    EXPECT_EQ(windows.count(), 0);
}

TEST_F(MousePopUpMenueTest, BrowserOpensOnlyADottedAddressAsOneArgument)
{
    // An address opens only with four numbers up to 255 and nothing around them. A missing part,
    // 300, a leading blank, a path, a shell character and a host name must each leave the browser
    // closed.
    const struct
    {
        const char* ip;
        bool opens;
    } cases[] = {{"192.168.1.20", true},   {"10.0.0.255", true},     {"", false},
                 {"192.168.1", false},     {"192.168.1.300", false}, {" 192.168.1.20", false},
                 {"1.2.3.4/admin", false}, {"1.2.3.4;xterm", false}, {"unit.local", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ip);
        // The recorder appends, so pages from the case before would otherwise still be listed.
        opened.clear();
        data.SetIp(c.ip);
        // Has to follow SetIp, since the browser entry uses the address held when the menu is
        // built.
        menu.BuildMenu();
        menu.MenuChosen(MousePopUpMenue::openInBrowserItem);
        EXPECT_EQ(opened, c.opens ? std::vector<std::string>{"http://" + std::string(c.ip)}
                                  : std::vector<std::string>{});
    }
}

TEST_F(MousePopUpMenueTest, BrowserOpensTheAddressOfTheMomentTheMenuOpened)
{
    data.SetIp("192.168.1.20");
    menu.BuildMenu();
    data.SetIp("192.168.1.21");
    menu.MenuChosen(MousePopUpMenue::openInBrowserItem);
    EXPECT_EQ(opened, std::vector<std::string>{"http://192.168.1.20"});
}

TEST_F(MousePopUpMenueTest, SearchForUpdateRunsTheUpdateCheckOnce)
{
    // This entry needs no address, so it works without a menu built first.
    menu.MenuChosen(MousePopUpMenue::searchForUpdateItem);
    EXPECT_EQ(updateChecks, 1);
}

TEST(DeviceSettingsTest, BrightnessOpensInWholeStepsWithinTheUnitsBounds)
{
    // Whole steps are counted from the lower bound: 2.4 with lower bound 1.5 is 0.9 steps up,
    // rounds to one and opens at 2.5. Both bounds are capped at 14, so 15 in 2..20 opens at 14,
    // and so does 3 in 20..30. When the bounds are reversed, as in 10..2, the lower one wins.
    const struct
    {
        float value, lower, upper;
        double opens;
    } cases[] = {{7.5f, 0.0f, 14.0f, 8.0},  {7.4f, 0.0f, 14.0f, 7.0},   {20.0f, 0.0f, 14.0f, 14.0},
                 {-3.0f, 0.0f, 14.0f, 0.0}, {5.0f, 0.0f, 0.0f, 0.0},    {2.5f, 1.0f, 10.0f, 3.0},
                 {2.4f, 1.5f, 10.0f, 2.5},  {15.0f, 2.0f, 20.0f, 14.0}, {5.0f, 10.0f, 2.0f, 10.0},
                 {3.0f, 20.0f, 30.0f, 14.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.value << " in " << c.lower << ".." << c.upper);
        EXPECT_EQ(DeviceSettings::openingBrightness(c.value, c.lower, c.upper), c.opens);
    }
}
} // namespace
