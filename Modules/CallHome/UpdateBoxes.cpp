/*
 * Shows the update check's boxes as modal JUCE alert windows and hands the pressed button back to
 * the caller. A poster from PosterFor queues each request to the message thread, where Show
 * creates a Window and keeps it in the open list. When the window's modal state ends, its callback
 * reaches closed, which takes the window off the list and only then runs the answer. Clearing the
 * list in the destructor deletes windows without running their answers.
 */
#include "UpdateBoxes.h"

#include <algorithm>

namespace
{
struct BoxText
{
    const char* title;
    const char* message;
    bool withCancel;
};

BoxText textOf(CallHome::Box box)
{
    using Box = CallHome::Box;
    switch (box)
    {
    case Box::updateQuestion:
    case Box::manualUpdate:
        return {"Plug-in update available", "Do you want to download the latest version of the plug-in?",
                true};
    case Box::noUpdate:
        return {"No update available", "Sorry, no updates are available.", false};
    case Box::serverUnavailable:
        return {"Server is unavailable", "Please check your internet connection.", false};
    case Box::unitNeeded:
        break;
    }
    return {"No unit connected", "Searching for an update needs a connected unit.", false};
}
} // namespace

// One box. The automatic check's question has the question icon and the standard look; the
// manual check's boxes have no icon and an older look of their own.
class UpdateBoxes::Window : public juce::AlertWindow
{
public:
    Window(UpdateBoxes& owner, CallHome::Box box, std::function<void(int)> whenAnswered)
        : juce::AlertWindow(textOf(box).title, textOf(box).message,
                            box == CallHome::Box::updateQuestion ? juce::MessageBoxIconType::QuestionIcon
                                                                 : juce::MessageBoxIconType::NoIcon),
          answered(std::move(whenAnswered))
    {
        if (box != CallHome::Box::updateQuestion)
            setLookAndFeel(&ownLook);
        addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
        if (textOf(box).withCancel)
            addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
        // The modal callback may run after this window was deleted along with its owner. The
        // SafePointer is then null, and owner, a plain reference, is left untouched.
        juce::Component::SafePointer<Window> self(this);
        // The last argument, false, leaves deleting the window to the open list; with true JUCE
        // would delete it as well.
        enterModalState(true,
                        juce::ModalCallbackFunction::create(
                            [self, &owner](int result)
                            {
                                if (self != nullptr)
                                    owner.closed(self.getComponent(), result);
                            }),
                        false);
    }

    // ownLook is destroyed before the base class, so the window must let go of it first.
    ~Window() override { setLookAndFeel(nullptr); }

    std::function<void(int)> answered;

private:
    juce::LookAndFeel_V3 ownLook;
};

UpdateBoxes::UpdateBoxes() = default;

UpdateBoxes::~UpdateBoxes()
{
    // Closed without an answer: the checks behind them end here.
    open.clear();
}

void UpdateBoxes::Show(CallHome::Box box, std::function<void(int)> answered)
{
    open.push_back(std::make_unique<Window>(*this, box, std::move(answered)));
}

void UpdateBoxes::closed(Window* window, int result)
{
    const auto found =
        std::find_if(open.begin(), open.end(), [window](const auto& w) { return w.get() == window; });
    if (found == open.end())
        return;
    // The answer is moved out because erase destroys the window that holds it. It runs last, when
    // the list is in order again, so it may open another box.
    auto answered = std::move((*found)->answered);
    open.erase(found);
    if (answered)
        answered(result);
}

CallHome::ShowBox UpdateBoxes::PosterFor(std::weak_ptr<UpdateBoxes> boxes)
{
    return [boxes](CallHome::Box box, std::function<void(int)> answered)
    {
        juce::MessageManager::callAsync(
            [boxes, box, answered = std::move(answered)]() mutable
            {
                // The lock keeps the boxes alive while Show runs; if they are already gone, the
                // answer is dropped without being called.
                if (const auto shown = boxes.lock())
                    shown->Show(box, std::move(answered));
            });
    };
}
