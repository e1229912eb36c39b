// The four windows in which the user picks a unit when a search did not end with one clear
// unit, opened by the editor's tick on the requests the searches raise, one at a time. The
// processor owns this, so a window that outlives the editor still has an owner; when the
// processor ends, an open window is closed as its "Cancel".
#pragma once

#include <atomic>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "UnitChoice.h"

class GlobalData;

class UnitChoiceDialogs
{
public:
    UnitChoiceDialogs(std::shared_ptr<GlobalData> globalData, std::shared_ptr<UnitChoice> choice);
    // May run on a host thread: the open window is then closed under the message-manager lock.
    ~UnitChoiceDialogs();

    // The editor's tick (message thread): unless a dialog is up, opens the dialog of the first
    // raised request, in the order moreThanOne, chooseDevice, oneOtherDevice, allOccupied,
    // clearing that request. The others wait for later ticks.
    void OpenRequested();

    // Each opens its window and returns at once; the answer arrives later. An empty list opens
    // nothing and ends the search. 1 when a window opened, else -1.
    int ChooseDevice();
    int ShowWhereIsMyDevice();
    int ShowWhereIsMyFriend();
    int ShowDevicesOccupied();

    // The window up now, or null (message thread).
    juce::Component* GetOpenWindow() const { return window.get(); }

private:
    int showList(UnitChoice::Kind kind);
    void listAnswered(int result);
    // The open window has had its answer: it goes, and the next request may open.
    void retireWindow();
    void closeOpenWindow();

    const std::shared_ptr<GlobalData> globalData;
    const std::shared_ptr<UnitChoice> choice;
    // Outlives every window that uses it.
    juce::LookAndFeel_V3 lookAndFeel;
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<juce::Component> retired;
    UnitChoice::Kind openKind = UnitChoice::Kind::chooseDevice;
    // Whether a window, open or answered, still exists: read by the destructor on any thread.
    std::atomic<bool> holdsWindow{false};

    JUCE_DECLARE_WEAK_REFERENCEABLE(UnitChoiceDialogs)
    JUCE_DECLARE_NON_COPYABLE(UnitChoiceDialogs)
};
