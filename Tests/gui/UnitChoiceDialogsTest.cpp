/*
 * Tests the windows that ask which unit to use when a search finds several, or one other than
 * expected. Each case fills the shared data the way a search would and raises a request flag; the
 * editor's timer callback turns the flag into a window, which the processor's dialogs object
 * holds. The test answers with a button or the close box and checks the address, the connection
 * and the search flags afterwards. One case runs simulated units to see which of them is really
 * contacted.
 */
#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "GuiTestSupport.h"
#include "SimulatedUnit.h"
#include "Source/PanelImages.h"
#include "Source/PluginEditor.h"
#include "Source/PluginProcessor.h"
#include "Source/UnitChoiceDialogs.h"
#include "TestEnvironment.h"

namespace
{

// Two free units on loopback; the processor's own sweep finds none in this namespace, so the
// test raises the request its search would raise with these two found.
constexpr const char* firstUnit = "127.0.0.2";
constexpr const char* secondUnit = "127.0.0.3";

class UnitChoiceDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The processor's own search must be over first, or it could change the found units and
        // flags that the cases set by hand.
        ASSERT_TRUE(waitFor([this] { return data().deviceFinderRunning == 0; }, 30000));
        editor = std::make_unique<OndravexEditor>(*processor, OndravexEditor::UnitServices{});
        ASSERT_TRUE(waitFor([this] { return !editor->IsLoadingImages(); }, picturesDecodeMs));
    }

    void TearDown() override { editor.reset(); }

    GlobalData& data() { return *processor->GetGlobalData(); }
    UnitChoiceDialogs& dialogs() { return *processor->GetUnitChoiceDialogs(); }

    // Found units as a search leaves them, with the search still pending.
    void found(std::initializer_list<const char*> ips)
    {
        // Addresses and names are numbered from 1, device names from 0. The second unit thus gets
        // address 2, name 2 ("VC00000002") and device name 1 ("Rack 2").
        int i = 0;
        for (const char* ip : ips)
        {
            ++i;
            data().SetFoundIp(i, ip);
            data().SetFoundName(i, "VC0000000" + std::to_string(i));
            data().SetFoundDeviceName(i - 1, "Rack " + std::to_string(i));
        }
        data().foundCount = i;
        data().deviceSearchPending = true;
    }

    // One run of the editor's timer, which is where requests are taken up. Returns the window open
    // afterwards, be it new or from an earlier tick, or null.
    juce::Component* tick()
    {
        editor->timerCallback();
        return dialogs().GetOpenWindow();
    }

    // Searches the window's direct children by button text; null means there is no such button,
    // which one case expects.
    static juce::Button* button(juce::Component& window, const juce::String& text)
    {
        for (auto* child : window.getChildren())
            if (auto* found = dynamic_cast<juce::Button*>(child);
                found != nullptr && found->getButtonText() == text)
                return found;
        return nullptr;
    }

    // Presses a button as the user does and waits until its window has gone (the editor's
    // own timer may open the next one at once, possibly where the deleted one lay in memory).
    void press(juce::Component& window, const juce::String& text)
    {
        auto* pressed = button(window, text);
        ASSERT_NE(pressed, nullptr) << text;
        // Turns null when the window is deleted, so the wait below can test for that without
        // touching freed memory.
        juce::Component::SafePointer<juce::Component> answered(&window);
        pressed->triggerClick();
        ASSERT_TRUE(waitFor(
            [&] { return answered == nullptr || dialogs().GetOpenWindow() != answered.getComponent(); }));
    }

    // The entries of the "device" list in order. A window without such a list gives an empty
    // array.
    static juce::StringArray items(juce::Component& window)
    {
        juce::StringArray texts;
        auto* list = dynamic_cast<juce::AlertWindow&>(window).getComboBoxComponent("device");
        for (int i = 0; list != nullptr && i < list->getNumItems(); ++i)
            texts.add(list->getItemText(i));
        return texts;
    }

    // Destroyed from the bottom up: the editor before its processor, and the JUCE session last.
    GuiSession gui;
    std::shared_ptr<PanelImages> pictures = PanelImages::Shared();
    std::unique_ptr<OndravexProcessor> processor = std::make_unique<OndravexProcessor>();
    std::unique_ptr<OndravexEditor> editor;
};
} // namespace

TEST_F(UnitChoiceDialogsTest, ChoosingTheSecondOfTwoFreeUnitsConnectsToItOnly)
{
    // Each simulated unit is bound to its own loopback address, so the requests it logs show which
    // of the two was contacted.
    SimulatedUnit unit1{"", firstUnit, {"--discovery-bind", firstUnit}};
    SimulatedUnit unit2{"", secondUnit, {"--discovery-bind", secondUnit}};
    ASSERT_TRUE(unit1.running() && unit2.running());
    found({firstUnit, secondUnit});
    data().deviceDialogOpen = true;
    data().moreThanOneRequest = true;

    auto* window = tick();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(data().moreThanOneRequest);
    EXPECT_TRUE(data().deviceDialogOpen);
    EXPECT_EQ(window->getName(), "More then one device found");
    EXPECT_EQ(items(*window), juce::StringArray({firstUnit, secondUnit}));
    EXPECT_TRUE(window->isCurrentlyModal());
    writeSnapshot(*window, "dialog-choose-device");

    // Index 1 is the second entry; the first is what OK would take without a choice.
    dynamic_cast<juce::AlertWindow&>(*window).getComboBoxComponent("device")->setSelectedItemIndex(1);
    press(*window, "OK");
    EXPECT_FALSE(data().deviceDialogOpen);
    EXPECT_FALSE(data().deviceSearchPending);
    EXPECT_TRUE(data().connected);
    EXPECT_EQ(data().GetIp(), secondUnit);

    // The processor starts afresh on the chosen unit and talks to it alone.
    ASSERT_TRUE(waitFor([&] { return unit2.requestPaths().contains("/info"); }, 15000));
    EXPECT_EQ(unit2.requestPaths()[0], "/dinfo");
    // A host change then goes to the chosen unit.
    processor->setParameter(4, 0.25f);
    // Matches by prefix only, since the parameters after "/knob?" are of no interest here.
    const auto knobSent = [&unit2]
    {
        for (const auto& path : unit2.requestPaths())
            if (path.startsWith("/knob?"))
                return true;
        return false;
    };
    EXPECT_TRUE(waitFor(knobSent, 15000)) << unit2.requestPaths().joinIntoString(" ");
    EXPECT_TRUE(unit1.requestPaths().isEmpty()) << unit1.requestPaths().joinIntoString(" ");
}

TEST_F(UnitChoiceDialogsTest, WhereIsMyDeviceListsTheUnitsAndCancelKeepsTheUnitItHad)
{
    // Differs from both found addresses, so the check after Cancel can tell a kept address from a
    // chosen one.
    data().SetIp("10.0.0.50");
    found({"10.0.0.1", "10.0.0.2"});
    data().chooseDeviceRequest = true;

    auto* window = tick();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "Where is my Vellacor");
    // Each entry joins device name, serial and address of the same unit, so a mix-up in the
    // numbering would show here.
    EXPECT_EQ(items(*window), juce::StringArray({"Device Name : Rack 1 Serial : VC00000001 Ip : 10.0.0.1",
                                                 "Device Name : Rack 2 Serial : VC00000002 Ip : 10.0.0.2"}));
    writeSnapshot(*window, "dialog-where-is-my-device");

    press(*window, "Cancel");
    EXPECT_EQ(data().GetIp(), "10.0.0.50");
    EXPECT_TRUE(data().connected);
    EXPECT_FALSE(data().deviceSearchPending);
    EXPECT_FALSE(data().deviceDialogOpen);
}

TEST_F(UnitChoiceDialogsTest, RequestsOfOneTickOpenOneAfterTheOtherInTheirOrder)
{
    found({"10.0.0.1", "10.0.0.2", "10.0.0.3"});
    data().allOccupiedRequest = true;
    data().moreThanOneRequest = true;

    auto* first = tick();
    ASSERT_NE(first, nullptr);
    // Still raised, so the window just opened answers the other request; this one waits for its
    // turn.
    EXPECT_TRUE(data().allOccupiedRequest);
    // A tick with a window open returns that same window and must not open a second one.
    EXPECT_EQ(tick(), first);
    // Nothing was picked in the list, so OK takes its first entry, 10.0.0.1.
    press(*first, "OK");
    EXPECT_EQ(data().GetIp(), "10.0.0.1");

    // Raised again because an answered window ends the search; the final check would otherwise
    // prove nothing about the second one.
    data().deviceSearchPending = true;
    auto* second = tick();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(data().allOccupiedRequest);
    EXPECT_EQ(second->getName(), "More then one device found");
    // This window differs from the first in its buttons: with all units occupied there is no way
    // to decline.
    EXPECT_EQ(button(*second, "Cancel"), nullptr);
    writeSnapshot(*second, "dialog-devices-occupied");
    dynamic_cast<juce::AlertWindow&>(*second).getComboBoxComponent("device")->setSelectedItemIndex(2);
    press(*second, "OK");
    EXPECT_EQ(data().GetIp(), "10.0.0.3");
    EXPECT_TRUE(data().connected);
    EXPECT_FALSE(data().deviceSearchPending);
}

TEST_F(UnitChoiceDialogsTest, EmptyListOpensNothingAndEndsTheSearch)
{
    data().foundCount = 0;
    data().deviceSearchPending = true;
    // Set by hand although no search runs, so that the 0 expected below can only come from the
    // tick's clean-up.
    data().deviceFinderRunning = 1;
    data().deviceDialogOpen = true;
    data().moreThanOneRequest = true;

    EXPECT_EQ(tick(), nullptr);
    EXPECT_FALSE(data().moreThanOneRequest);
    EXPECT_FALSE(data().deviceSearchPending);
    EXPECT_EQ(data().deviceFinderRunning, 0);
    EXPECT_FALSE(data().deviceDialogOpen);
    EXPECT_FALSE(data().connected);
}

TEST_F(UnitChoiceDialogsTest, WhereIsMyFriendCloseButtonDeclinesAsCancel)
{
    // Starts as connected, so that the false expected at the end shows that declining cleared it.
    data().connected = true;
    data().deviceSearchPending = true;
    data().oneOtherDeviceRequest = true;

    auto* window = tick();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(data().deviceDialogOpen);
    EXPECT_EQ(window->getName(), "Where is my Friend?");
    EXPECT_EQ(window->getWidth(), 300);
    EXPECT_EQ(window->getHeight(), 160);
    EXPECT_NE(button(*window, "Ok"), nullptr);
    EXPECT_NE(button(*window, "Cancel"), nullptr);
    writeSnapshot(*window, "dialog-where-is-my-friend");

    // The title bar's close button must have the same effect as Cancel. The window goes later
    // through the message loop, so the state is read after the wait.
    dynamic_cast<juce::DocumentWindow&>(*window).closeButtonPressed();
    ASSERT_TRUE(waitFor([this] { return dialogs().GetOpenWindow() == nullptr; }));
    EXPECT_FALSE(data().connected);
    EXPECT_FALSE(data().deviceSearchPending);
    EXPECT_FALSE(data().deviceDialogOpen);
    EXPECT_EQ(data().deviceFinderRunning, 0);
}

TEST_F(UnitChoiceDialogsTest, WindowsOutliveTheEditorAndCloseWithTheProcessor)
{
    for (const char* request : {"friend", "list"})
    {
        SCOPED_TRACE(request);
        // The first pass ends by destroying the processor, so the second needs a new one, again
        // with its own search finished.
        if (processor == nullptr)
        {
            processor = std::make_unique<OndravexProcessor>();
            ASSERT_TRUE(waitFor([this] { return data().deviceFinderRunning == 0; }, 30000));
        }
        editor = std::make_unique<OndravexEditor>(*processor, OndravexEditor::UnitServices{});
        found({"10.0.0.1", "10.0.0.2"});
        (std::string(request) == "friend" ? data().oneOtherDeviceRequest : data().moreThanOneRequest) = true;
        // Becomes null when the window is deleted, so the same variable shows first that it
        // survives the editor and later that it went with the processor.
        juce::Component::SafePointer<juce::Component> window(tick());
        ASSERT_NE(window, nullptr);

        editor.reset();
        pump(50);
        ASSERT_NE(window, nullptr);
        // The log keeps the lines of earlier passes and tests, so the number before and after is
        // compared instead of a fixed total.
        const auto searchesEnded = []
        {
            const auto lines = logEntries("Vellacor");
            return std::count(lines.begin(), lines.end(), "100:::device finder done gesetzt");
        };
        const auto before = searchesEnded();
        // The request is still unanswered at this point. Destroying the processor must close the
        // window and end the pending search exactly once, seen as one more line in the log.
        processor.reset();
        EXPECT_EQ(window, nullptr);
        EXPECT_EQ(searchesEnded(), before + 1);
        // The modal state's end arrives later and finds nobody to answer.
        pump(100);
    }
}
