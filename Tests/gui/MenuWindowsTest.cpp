/*
 * Exercises the plug-in's mouse menu and the windows it opens: address box, about box and
 * preferences. A fixture owns a real processor and a menu working on that processor's data; the
 * cases pick menu items directly or send mouse events to an editor, then look for the resulting
 * windows among the desktop's components. Results are read from the shared data, the settings
 * files on disk, the log and a list of pages asked for. Clicks and closing boxes take effect
 * through the message loop, so the cases pump it before they check.
 */
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "GuiTestSupport.h"
#include "Modules/MouseMenue/MousePopUpMenue.h"
#include "Modules/MouseMenue/SettingsWindows.h"
#include "Modules/MouseMenue/about.h"
#include "Source/PluginEditor.h"
#include "Source/PluginProcessor.h"
#include "TestEnvironment.h"

namespace
{
// Returns the first desktop component of type T, or null if there is none. With several of the
// same type open, the desktop's order decides which one comes back.
template <typename T> T* onDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* found = dynamic_cast<T*>(desktop.getComponent(i)))
            return found;
    return nullptr;
}

template <typename T> int countOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    int count = 0;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        count += dynamic_cast<T*>(desktop.getComponent(i)) != nullptr ? 1 : 0;
    return count;
}

// The window class behind juce::PopupMenu is not public, so the window is recognised by its
// component name "menu" instead of by a cast.
juce::Component* popupMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent(i)->getName() == "menu")
            return desktop.getComponent(i);
    return nullptr;
}

// Looks at direct children only and returns the first of type T, or null. Something nested deeper
// is reached by steps, as from the window to its tabs, then to a page, then to a slider.
template <typename T> T* childOf(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<T*>(child))
            return found;
    return nullptr;
}

// The page's sliders in the order they were added.
std::vector<juce::Slider*> slidersOf(juce::Component& page)
{
    std::vector<juce::Slider*> sliders;
    for (auto* child : page.getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*>(child))
            sliders.push_back(slider);
    return sliders;
}

// Gives position and size as "x y width height", for example "10 10 400 220".
std::string boundsText(const juce::Component& c)
{
    return c.getBounds().toString().toStdString();
}

// Every child of a preferences page as the user meets it, in the page's child order.
std::vector<std::string> describePage(juce::Component& page)
{
    std::vector<std::string> rows;
    for (auto* child : page.getChildren())
    {
        // Appended to each row, so a moved or resized child fails the comparison just as a changed
        // text does.
        const std::string at = " @ " + boundsText(*child);
        if (auto* group = dynamic_cast<juce::GroupComponent*>(child))
            rows.push_back("group \"" + group->getText().toStdString() + "\"" + at);
        else if (auto* slider = dynamic_cast<juce::Slider*>(child))
            rows.push_back(
                "slider " + juce::String(slider->getMinimum()).toStdString() + ".." +
                juce::String(slider->getMaximum()).toStdString() + " step " +
                juce::String(slider->getInterval()).toStdString() +
                (slider->getTextBoxPosition() == juce::Slider::NoTextBox ? " no box" : " box below") + at);
        else if (auto* label = dynamic_cast<juce::Label*>(child))
            rows.push_back("label \"" + label->getText().replace("\n", "|").toStdString() + "\"" +
                           (label->isEditable() ? " editable" : "") + at);
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*>(child))
            rows.push_back("toggle \"" + toggle->getButtonText().toStdString() + "\"" + at);
        else
            rows.push_back("other" + at);
    }
    return rows;
}

// The path of each GuiSettings.txt below the test's application data folder. Errors go into the
// error code instead of being thrown, so a folder that does not exist yet gives an empty list,
// which the cases read as "nothing was written".
std::vector<std::filesystem::path> guiSettingsFiles()
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(testAppData(), error), end; !error && it != end;
         it.increment(error))
        if (it->path().filename() == "GuiSettings.txt")
            files.push_back(it->path());
    return files;
}

void removeGuiSettings()
{
    // The list is complete before the first file is removed, so no directory is changed while it
    // is being walked.
    for (const auto& file : guiSettingsFiles())
        std::filesystem::remove(file);
}

class MenuWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The processor's own search of a unit-less network ends quickly; wait for it, so
        // that it does not change the shared record in the middle of a case.
        ASSERT_TRUE(waitFor([this] { return data().deviceFinderRunning == 0; }, 30000));
        // Set only after the search has ended, so the search cannot replace it; the address box
        // case expects exactly this address.
        data().SetIp("10.0.0.2");
    }

    GlobalData& data() { return *processor->GetGlobalData(); }
    ProductDescription& product() { return *processor->GetProductDescription(); }
    SettingsWindows& windows() { return processor->GetSettingsWindows(); }

    MousePopUpMenue::Services services()
    {
        // The opener only records the target and reports success, so a test can check which page
        // was asked for without starting a browser.
        MousePopUpMenue::Services result;
        result.openPage = [this](const std::string& target)
        {
            opened.push_back(target);
            return true;
        };
        return result;
    }

    // The menu's log entries written since the test started (other parts log under the same name).
    std::vector<std::string> newMenuLogEntries()
    {
        // Entries that are not among these four are dropped, which keeps unrelated lines under the
        // same log name out of the exact comparisons.
        const std::vector<std::string> menuLines{"0:::delete Callsite", "0:::Delete callsite done",
                                                 "0:::Delete Show Ip and v3",
                                                 "0:::Delete Show Ip and v3 done"};
        const auto entries = logEntries("Dalmoricon");
        std::vector<std::string> result;
        // Skips as many entries as the log held at the start: with 12 then and 14 now, only the
        // last two are examined. The minimum keeps the iterator inside the list should the log now
        // be shorter.
        for (auto it = entries.begin() + static_cast<long>(std::min(logAtStart.size(), entries.size()));
             it != entries.end(); ++it)
            if (std::find(menuLines.begin(), menuLines.end(), *it) != menuLines.end())
                result.push_back(*it);
        return result;
    }

    // Opens the window through the menu item and returns the first settings window on the desktop.
    // That is the new one only while no other is open, so a case closes its window before calling
    // this again, or picks the menu item itself for a second one.
    SettingsWindow& openPreferences()
    {
        menu->MenuChosen(MousePopUpMenue::preferencesItem);
        return *onDesktop<SettingsWindow>();
    }

    // Members are destroyed in reverse order: the menu goes before the processor whose data it
    // points to, and the JUCE session goes last, after everything that needs a message manager.
    GuiSession gui;
    std::unique_ptr<OndravexProcessor> processor = std::make_unique<OndravexProcessor>();
    std::vector<std::string> opened;
    // Holds pointers into the processor, so it must stay declared after it. The services capture
    // this fixture and write to the list above, which therefore has to exist first.
    std::unique_ptr<MousePopUpMenue> menu =
        std::make_unique<MousePopUpMenue>(&data(), &product(), windows(), services());
    // Taken after the processor and the menu are built, so entries written by their construction
    // do not count as new. A case may take it again to start counting afresh.
    std::vector<std::string> logAtStart = logEntries("Dalmoricon");
};

// Presses (buttons set) or releases (none) the mouse over the editor the way the window system does.
void mouseEvent(juce::Component& target, juce::ModifierKeys buttons)
{
    // The window peer exists only once the component is on the desktop. A failed assertion here
    // leaves this helper but not the calling test.
    auto* peer = target.getPeer();
    ASSERT_NE(peer, nullptr);
    // Going through the peer takes the same path as a real click, including JUCE's own tracking of
    // pressed buttons. The position is relative to the peer's window.
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, {300.0f, 60.0f}, buttons,
                           juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}

TEST_F(MenuWindowsTest, RightClickOnTheEditorOpensTheMenuExceptOnThePresetPage)
{
    // Empty actions stand in for the device search and for storing an address, so this editor
    // starts neither; the menu gets the recording opener.
    OndravexEditor::UnitServices editorServices;
    editorServices.startDeviceSearch = [] {};
    editorServices.storeIp = [](const std::string&) {};
    editorServices.menu = services();
    OndravexEditor editor(*processor, editorServices);
    // Gives the editor the window peer that mouseEvent sends its events through.
    editor.addToDesktop(0);
    editor.setVisible(true);
    pump(50);

    const struct
    {
        const char* name;
        int page;
        juce::ModifierKeys::Flags button;
        bool opens;
    } cases[] = {{"left click", 4, juce::ModifierKeys::leftButtonModifier, false},
                 {"right click on the preset page", 30, juce::ModifierKeys::rightButtonModifier, false},
                 {"right click", 4, juce::ModifierKeys::rightButtonModifier, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The page is set before the press: the same right button opens the menu on page 4 and
        // must not open it on page 30.
        data().requestedPage = c.page;
        // Checked at once: without a window manager the menu soon closes for want of focus.
        mouseEvent(editor, juce::ModifierKeys(c.button));
        auto* shown = popupMenuWindow();
        EXPECT_EQ(shown != nullptr, c.opens);
        if (shown != nullptr)
            writeSnapshot(*shown, "menu");
        // The call returns true only if a menu was active, so it closes the menu and at the same
        // time confirms whether there was one.
        EXPECT_EQ(juce::PopupMenu::dismissAllActiveMenus(), c.opens);
        // Releases the button. Without this JUCE would still count it as held, and the next case
        // would not begin with a fresh press.
        mouseEvent(editor, {});
        pump(100);
        // A dismissed menu writes its two lines and nothing else.
        const std::vector<std::string> callsiteLines{"0:::delete Callsite", "0:::Delete callsite done"};
        // The log is compared with its state at the start of the test, not of the case. This works
        // because the only case that opens a menu is the last one; a second such case would find
        // four lines here instead of two.
        EXPECT_EQ(newMenuLogEntries(), c.opens ? callsiteLines : std::vector<std::string>());
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(windows().count(), 0);
}

TEST_F(MenuWindowsTest, AddressBoxShowsTheAddressAndFreesItselfWithItsLogLines)
{
    for (const auto key : {juce::KeyPress::returnKey, juce::KeyPress::escapeKey})
    {
        // Starts the count again for this key, otherwise the second pass would also see the four
        // lines of the first.
        logAtStart = logEntries("Dalmoricon");
        menu->MenuChosen(MousePopUpMenue::showAddressItem);
        auto* box = onDesktop<juce::AlertWindow>();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isCurrentlyModal());
        EXPECT_EQ(box->getName(), "The IP adress from your Vellacor is :");
        // Title and message, as the window describes itself to accessibility clients.
        EXPECT_EQ(box->getDescription(), "The IP adress from your Vellacor is :. 10.0.0.2");
        std::vector<std::string> buttons;
        for (auto* child : box->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*>(child))
                buttons.push_back(button->getButtonText().toStdString() + " " +
                                  std::to_string(button->getCommandID()));
        // The command id is the result a button ends the modal state with: 1 for OK, 0 for Cancel.
        EXPECT_EQ(buttons, (std::vector<std::string>{"OK 1", "Cancel 0"}));
        EXPECT_NE(dynamic_cast<juce::LookAndFeel_V3*>(&box->getLookAndFeel()), nullptr);
        if (key == juce::KeyPress::returnKey)
            writeSnapshot(*box, "address_box");

        // The call goes through the base class, where keyPressed is public.
        static_cast<juce::Component*>(box)->keyPressed(juce::KeyPress(key));
        // The key only ends the modal state; the box is removed later by the message loop, so the
        // test waits for it to vanish before it checks the count and the log.
        ASSERT_TRUE(waitFor([] { return onDesktop<juce::AlertWindow>() == nullptr; }, 2000));
        EXPECT_EQ(menu->OpenBoxCount(), 0);
        EXPECT_EQ(newMenuLogEntries(),
                  (std::vector<std::string>{"0:::delete Callsite", "0:::Delete callsite done",
                                            "0:::Delete Show Ip and v3", "0:::Delete Show Ip and v3 done"}));
    }
}

TEST_F(MenuWindowsTest, AboutBoxShowsVersionSerialAndLinkAndCloses)
{
    for (const std::string serial : {"", "VC-20417"})
    {
        SCOPED_TRACE("serial \"" + serial + "\"");
        // Each pass clicks the link once, so the list must be empty for the exact comparison
        // further down to hold in the second pass too.
        opened.clear();
        // Has to be in the shared data before the box is opened, since the label is checked right
        // after. For "VC-20417" the expected row is "label_Serial: Serial number : VC-20417 @ 48
        // 224 200 24".
        data().SetSerial(serial);
        menu->MenuChosen(MousePopUpMenue::aboutItem);
        auto* box = onDesktop<juce::AlertWindow>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getName(), "About us");
        EXPECT_EQ(box->getWidth(), 300);
        EXPECT_EQ(box->getHeight(), 300);
        auto* content = childOf<about>(*box);
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->getBounds(), juce::Rectangle<int>(0, 0, 300, 300));

        // Name, text and bounds of each label in child order, so one comparison covers content,
        // layout and order.
        std::vector<std::string> labels;
        for (auto* child : content->getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
            {
                labels.push_back(label->getName().toStdString() + ": " + label->getText().toStdString() +
                                 " @ " + boundsText(*label));
                EXPECT_FALSE(label->isEditableOnSingleClick() || label->isEditableOnDoubleClick());
            }
        EXPECT_EQ(labels,
                  (std::vector<std::string>{"label_Version: Version : 1_3_6 @ 88 160 128 24",
                                            "label_Serial: Serial number : " + serial + " @ 48 224 200 24"}));
        if (!serial.empty())
            writeSnapshot(*box, "about_box");

        auto* link = childOf<juce::HyperlinkButton>(*content);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->getButtonText(), "www.quorvane.example");
        // triggerClick only posts a message; the click is handled during the pump that follows,
        // and only then does the opener record the address.
        link->triggerClick();
        pump(50);
        EXPECT_EQ(opened, std::vector<std::string>{"https://www.quorvane.example/"});

        auto* close = childOf<juce::TextButton>(*content);
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->getButtonText(), "Close");
        close->triggerClick();
        ASSERT_TRUE(waitFor([] { return onDesktop<juce::AlertWindow>() == nullptr; }, 2000));
        EXPECT_EQ(menu->OpenBoxCount(), 0);
    }
}

TEST_F(MenuWindowsTest, BoxesStillOpenGoWithTheMenu)
{
    // Choosing an item returns while its box is still open, which is why a second box can be
    // opened on top of the first.
    menu->MenuChosen(MousePopUpMenue::aboutItem);
    menu->MenuChosen(MousePopUpMenue::showAddressItem);
    EXPECT_EQ(countOnDesktop<juce::AlertWindow>(), 2);
    // Destroying the menu must take both boxes along. The pump lets messages that are still queued
    // arrive, so a late callback would show up here.
    menu.reset();
    pump(100);
    EXPECT_EQ(countOnDesktop<juce::AlertWindow>(), 0);
}

juce::TabbedComponent& tabsOf(SettingsWindow& window)
{
    auto* tabs = childOf<juce::TabbedComponent>(window);
    // A fatal gtest assertion needs a function returning void, and this one returns a reference.
    // GoogleTest reports the exception as a failure of the running test.
    if (tabs == nullptr)
        throw std::runtime_error("no tabs");
    return *tabs;
}

TEST_F(MenuWindowsTest, PreferencesPagesShowTheirRowsAndEachIsSnapshot)
{
    auto& window = openPreferences();
    EXPECT_EQ(window.getName(), "Vellacor Preferences");
    EXPECT_EQ(window.getWidth(), 420);
    EXPECT_EQ(window.getHeight(), 240);
    EXPECT_TRUE(window.isAlwaysOnTop());
    EXPECT_TRUE(window.isUsingNativeTitleBar());
    EXPECT_FALSE(window.isResizable());
    auto& tabs = tabsOf(window);
    EXPECT_EQ(boundsText(tabs), "10 10 400 220");
    EXPECT_EQ(tabs.getTabBarDepth(), 30);
    EXPECT_EQ(tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ(tabs.getTabNames(), juce::StringArray({"Device", "Plugin", "Balance"}));

    // One list for each tab, in child order. A "|" stands for a line break in the label's text,
    // and "step 0" means that the slider moves without steps. A control that is added, moved or
    // reordered on a page changes its list.
    const std::vector<std::vector<std::string>> pages{
        {"group \"Screen brightness\" @ 25 10 350 60", "slider 0..14 step 0 no box @ 90 30 220 25",
         "label \"bright|\" @ 320 30 55 24", "label \"dark|\" @ 35 30 47 24"},
        {"group \"Plugin size\" @ 25 10 350 60", "slider 0..5 step 0 no box @ 90 30 220 24",
         "label \"big|\" @ 320 30 47 24", "label \"small|\" @ 40 30 45 24",
         "group \"Poti resolution\" @ 25 80 350 60", "slider 1..1000 step 1 no box @ 90 104 220 24",
         "label \"high|\" @ 40 103 47 24", "label \"low|\" @ 320 103 47 24",
         "toggle \"Ignore emptpy presets (ProTools)\" @ 80 150 250 24"},
        {"group \"Balance\" @ 28 30 350 86", "slider -3..3 step 0 box below @ 84 47 220 48",
         "label \"Right||\" @ 324 49 48 24", "label \"Left||\" @ 36 49 47 24"}};
    const char* snapshots[] = {"preferences_device", "preferences_plugin", "preferences_balance"};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(snapshots[i]);
        // Brings the page to the front. The rows could be read from a hidden page as well, but the
        // snapshot shows only the current one.
        tabs.setCurrentTabIndex(i);
        EXPECT_EQ(describePage(*tabs.getTabContentComponent(i)), pages[static_cast<size_t>(i)]);
        writeSnapshot(window, snapshots[i]);
    }
}

TEST_F(MenuWindowsTest, OpeningPreferencesWritesOnlyValuesTheSlidersMoveTo)
{
    enum Write
    {
        kept,   // nothing written, no change flagged
        written // written and flagged as changed
    };
    // Start values and what must be found after opening. In the second case size 0.1 and balance
    // 1.5 count as written, and knob13 goes from 7.5 to 8 with the bounds 0 and 14. In the third
    // both bounds are 0, so 7.5 stays and is not flagged. The resolution slider covers 1 to 1000:
    // it shows 0.001 as 1 and 5000 as 1000, while the stored value stays as it was.
    struct Case
    {
        const char* name;
        float size, balance, knob13, lower, upper, resolution;
        Write sizeWrite, balanceWrite;
        float knob13After;
        Write knob13Write;
        double resolutionShown;
    } cases[] = {
        {"all at rest", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 250.0f, kept, kept, 0.0f, kept, 250.0},
        {"values to take over", 0.1f, 1.5f, 7.5f, 0.0f, 14.0f, 0.001f, written, written, 8.0f, written, 1.0},
        {"no unit bounds yet", 0.0f, 0.0f, 7.5f, 0.0f, 0.0f, 5000.0f, kept, kept, 7.5f, kept, 1000.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // With no file left over, finding one later proves that opening the window wrote it.
        removeGuiSettings();
        data().size = c.size;
        data().balance = c.balance;
        data().knob13Value = c.knob13;
        // The unit's bounds for knob13: the upper one goes into deviceValue1, the lower one into
        // deviceValue2.
        data().deviceValue1 = c.upper;
        data().deviceValue2 = c.lower;
        data().knobResolution = c.resolution;
        // Cleared last, after the values are set and right before opening, so a flag that is up
        // afterwards was raised by the window.
        for (auto* flag : {&data().layoutRequest, &data().balanceChanged, &data().knob13Changed,
                           &data().knobResolutionChanged})
            *flag = false;

        auto& window = openPreferences();
        // Slider changes may be reported through the message loop, so it has to run before the
        // flags are read.
        pump(200);

        EXPECT_EQ(data().layoutRequest.load(), c.sizeWrite == written);
        // The settings file goes with the size alone: a balance or knob13 that was taken over is
        // flagged but not expected to create a file by itself.
        EXPECT_EQ(!guiSettingsFiles().empty(), c.sizeWrite == written);
        EXPECT_EQ(data().balanceChanged.load(), c.balanceWrite == written);
        EXPECT_EQ(data().balance.load(), c.balance);
        EXPECT_EQ(data().knob13Changed.load(), c.knob13Write == written);
        EXPECT_EQ(data().knob13Value.load(), c.knob13After);
        EXPECT_FALSE(data().knobResolutionChanged);
        EXPECT_EQ(data().knobResolution.load(), c.resolution);
        const auto sliders = slidersOf(*tabsOf(window).getTabContentComponent(1));
        ASSERT_EQ(sliders.size(), 2u);
        // The expected value is the float widened to double, because 0.1f is not exactly 0.1. The
        // slider has no step, so it keeps that value unrounded.
        EXPECT_EQ(sliders[0]->getValue(), double(c.size));
        EXPECT_EQ(sliders[1]->getValue(), c.resolutionShown);
        // Closed within the pass, so that openPreferences finds the new window in the next one.
        window.closeButtonPressed();
        EXPECT_EQ(windows().count(), 0);
    }
}

TEST_F(MenuWindowsTest, PluginPageStoresResolutionAndEmptyPresetRule)
{
    // At 0 the size slider does not move when the page opens, so opening writes no settings file
    // of its own.
    data().size = 0.0f;
    auto& window = openPreferences();
    auto& plugin = *tabsOf(window).getTabContentComponent(1);
    const auto sliders = slidersOf(plugin);
    ASSERT_EQ(sliders.size(), 2u);
    auto* toggle = childOf<juce::ToggleButton>(plugin);
    ASSERT_NE(toggle, nullptr);

    removeGuiSettings();
    // With a synchronous notification the slider's listeners have run by the time setValue
    // returns, so the results can be checked without pumping.
    sliders[1]->setValue(250.0, juce::sendNotificationSync);
    EXPECT_EQ(data().knobResolution.load(), 250.0f);
    // Reads the flag and clears it in one step.
    EXPECT_TRUE(data().knobResolutionChanged.exchange(false));
    ASSERT_EQ(guiSettingsFiles().size(), 1u);
    EXPECT_NE(readWholeFile(guiSettingsFiles()[0]).find("Knob Resolution = 250;"), std::string::npos);

    const bool before = data().zeroPreset;
    EXPECT_EQ(toggle->getToggleState(), before);
    // Two clicks, there and back: starting from false the rule must become true and then false.
    // Both stored forms get checked, and the rule ends as it began.
    for (const bool expected : {!before, before})
    {
        // Removed before each click, so the file read below was written by that click.
        removeGuiSettings();
        toggle->triggerClick();
        pump(50);
        EXPECT_EQ(data().zeroPreset.load(), expected);
        ASSERT_EQ(guiSettingsFiles().size(), 1u);
        EXPECT_NE(
            readWholeFile(guiSettingsFiles()[0]).find(std::string("ZeroPreset = ") + (expected ? "1" : "0")),
            std::string::npos);
    }
}

TEST_F(MenuWindowsTest, PreferencesWindowsAreIndependentAndGoWithTheProcessor)
{
    auto& first = openPreferences();
    menu->MenuChosen(MousePopUpMenue::preferencesItem);
    EXPECT_EQ(countOnDesktop<SettingsWindow>(), 2);
    EXPECT_EQ(windows().count(), 2);

    first.closeButtonPressed();
    EXPECT_EQ(countOnDesktop<SettingsWindow>(), 1);
    // Only one settings window is left at this point, so the lookup can only return the second
    // one.
    auto& second = *onDesktop<SettingsWindow>();
    data().balanceChanged = false;
    auto* balance = childOf<juce::Slider>(*tabsOf(second).getTabContentComponent(2));
    ASSERT_NE(balance, nullptr);
    // The first window is closed by now; the change must still reach the shared data through the
    // second.
    balance->setValue(-2.0, juce::sendNotificationSync);
    EXPECT_TRUE(data().balanceChanged);
    EXPECT_EQ(data().balance.load(), -2.0f);

    // Left open when the editor (here: the menu) goes, closed when the instance goes.
    menu.reset();
    EXPECT_EQ(countOnDesktop<SettingsWindow>(), 1);
    // The windows belong to the processor's side and not to the menu, so this is the step that
    // must close the one still open.
    processor.reset();
    EXPECT_EQ(countOnDesktop<SettingsWindow>(), 0);
}
} // namespace
