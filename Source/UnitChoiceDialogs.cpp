/*
 * Shows one unit-choice window at a time and passes its answer to UnitChoice. A raised request
 * opens a window, the answer comes back through a callback, and retireWindow hides the window and
 * deletes it later from the message loop. The callbacks hold weak references, so an answer that
 * arrives after this object has gone does nothing. window is the dialog that is up, retired the
 * answered one awaiting deletion, and holdsWindow covers both for the destructor.
 */
#include "UnitChoiceDialogs.h"

#include "../Modules/GlobalData/GlobalData.h"
#include "MyAlertWindow.h"

namespace
{
// The combo box is added under this name and found again by it in listAnswered.
constexpr const char* listName = "device";
} // namespace

UnitChoiceDialogs::UnitChoiceDialogs(std::shared_ptr<GlobalData> data, std::shared_ptr<UnitChoice> unitChoice)
    : globalData(std::move(data)), choice(std::move(unitChoice))
{
}

UnitChoiceDialogs::~UnitChoiceDialogs()
{
    // With no window left there is nothing to close, so the message-manager lock, which may have
    // to wait for the message thread, is not taken.
    if (!holdsWindow)
        return;
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->isThisTheMessageThread())
    {
        closeOpenWindow();
        return;
    }
    const juce::MessageManagerLock lock;
    closeOpenWindow();
    // Still under the lock: a retirement posted to the message thread must find no object
    // while the members below are destroyed on this thread.
    masterReference.clear();
}

// Only a window that is still up counts as cancelled. A retired one has already had its answer,
// and a second would overwrite its effect.
void UnitChoiceDialogs::closeOpenWindow()
{
    if (window != nullptr)
        choice->Cancelled(openKind);
    window.reset();
    retired.reset();
    holdsWindow = false;
}

// The else-if chain clears no more than one request per call. That request is used up even if its
// list turns out to be empty and no window opens.
void UnitChoiceDialogs::OpenRequested()
{
    if (window != nullptr)
        return;
    GlobalData& data = *globalData;
    if (data.moreThanOneRequest.exchange(false))
        ChooseDevice();
    else if (data.chooseDeviceRequest.exchange(false))
        ShowWhereIsMyDevice();
    else if (data.oneOtherDeviceRequest.exchange(false))
        ShowWhereIsMyFriend();
    else if (data.allOccupiedRequest.exchange(false))
        ShowDevicesOccupied();
}

int UnitChoiceDialogs::ChooseDevice()
{
    return showList(UnitChoice::Kind::chooseDevice);
}

int UnitChoiceDialogs::ShowWhereIsMyDevice()
{
    return showList(UnitChoice::Kind::whereIsMyDevice);
}

int UnitChoiceDialogs::ShowDevicesOccupied()
{
    return showList(UnitChoice::Kind::devicesOccupied);
}

// Opens one of the three list dialogs, which differ only in texts and buttons. openKind must be
// set before an answer can arrive, since listAnswered chooses the handler by it.
int UnitChoiceDialogs::showList(UnitChoice::Kind kind)
{
    if (window != nullptr)
        return -1;
    if (!choice->HasUnits())
    {
        choice->EndWithoutUnit();
        return -1;
    }
    globalData->deviceDialogOpen = true;
    const UnitChoice::Texts texts = choice->TextsFor(kind);
    auto alert =
        std::make_unique<juce::AlertWindow>(texts.title, texts.message, juce::MessageBoxIconType::NoIcon);
    alert->setLookAndFeel(&lookAndFeel);
    alert->addComboBox(listName, texts.items, {});
    alert->addButton(texts.buttons[0], 1, juce::KeyPress(juce::KeyPress::returnKey));
    // Only a dialog with two texts gets the button that returns 0 and reacts to Escape.
    if (texts.buttons.size() > 1)
        alert->addButton(texts.buttons[1], 0, juce::KeyPress(juce::KeyPress::escapeKey));

    openKind = kind;
    holdsWindow = true;
    window = std::move(alert);
    juce::WeakReference<UnitChoiceDialogs> self(this);
    // The final false keeps JUCE from deleting the window on dismissal: the unique_ptr owns it,
    // and listAnswered still has to read its combo box.
    window->enterModalState(true,
                            juce::ModalCallbackFunction::create(
                                [self](int result)
                                {
                                    if (auto* dialogs = self.get())
                                        dialogs->listAnswered(result);
                                }),
                            false);
    return 1;
}

// Reads the selection while the window still exists, then retires it. If window is empty or holds
// no AlertWindow, the answer is ignored. Index -1 means nothing was selected, which UnitChoice
// treats as no entry.
void UnitChoiceDialogs::listAnswered(int result)
{
    auto* alert = dynamic_cast<juce::AlertWindow*>(window.get());
    if (alert == nullptr)
        return;
    auto* list = alert->getComboBoxComponent(listName);
    const int index = list != nullptr ? list->getSelectedItemIndex() : -1;
    switch (openKind)
    {
    case UnitChoice::Kind::chooseDevice:
        choice->ChooseDeviceAnswered(result, index);
        break;
    case UnitChoice::Kind::devicesOccupied:
        choice->DevicesOccupiedAnswered(result, index);
        break;
    case UnitChoice::Kind::whereIsMyDevice:
        choice->WhereIsMyDeviceAnswered(result, index);
        break;
    // The friend window is no AlertWindow and reports through its own callback, so this case has
    // nothing to do.
    case UnitChoice::Kind::whereIsMyFriend:
        break;
    }
    retireWindow();
}

// Shows no list, so it skips the HasUnits test. The window gets choice directly, and its callback
// here only has to retire it.
int UnitChoiceDialogs::ShowWhereIsMyFriend()
{
    if (window != nullptr)
        return -1;
    const UnitChoice::Texts texts = choice->TextsFor(UnitChoice::Kind::whereIsMyFriend);
    juce::WeakReference<UnitChoiceDialogs> self(this);
    auto friendWindow =
        std::make_unique<MyAlertWindow>(texts.title, juce::Colours::white, choice, texts.message,
                                        [self]
                                        {
                                            if (auto* dialogs = self.get())
                                                dialogs->retireWindow();
                                        });
    friendWindow->setAlwaysOnTop(true);
    friendWindow->setBounds(juce::Rectangle<int>(MyAlertWindow::windowWidth, MyAlertWindow::windowHeight)
                                .withPosition(juce::Desktop::getMousePosition()));
    friendWindow->setResizable(false, false);
    friendWindow->setUsingNativeTitleBar(true);
    friendWindow->setVisible(true);
    friendWindow->toFront(true);
    friendWindow->setAlwaysOnTop(true);

    openKind = UnitChoice::Kind::whereIsMyFriend;
    holdsWindow = true;
    window = std::move(friendWindow);
    globalData->deviceDialogOpen = true;
    return 1;
}

// Needs a window in place. Moving it to retired empties window at once, so the next dialog may
// open before this one has been deleted.
void UnitChoiceDialogs::retireWindow()
{
    // Deleted after the call that answered it has returned: it may be one of its own buttons.
    window->setVisible(false);
    retired = std::move(window);
    juce::WeakReference<UnitChoiceDialogs> self(this);
    juce::MessageManager::callAsync(
        [self]
        {
            auto* dialogs = self.get();
            if (dialogs == nullptr)
                return;
            dialogs->retired.reset();
            // Another dialog may have opened since the call was posted; the flag must then stay up
            // so the destructor still closes it.
            dialogs->holdsWindow = dialogs->window != nullptr;
        });
}
