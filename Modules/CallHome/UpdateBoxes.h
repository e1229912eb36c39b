// The update check's message boxes. The editor owns one UpdateBoxes: boxes open over it and
// close with it, and an answer that arrives after the editor is gone shows nothing.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "CallHome.h"

class UpdateBoxes
{
public:
    UpdateBoxes();
    ~UpdateBoxes();

    // Message thread: opens the box; answered gets 1 ("OK") or 0 ("Cancel") once it closes.
    void Show(CallHome::Box box, std::function<void(int)> answered);

    // A CallHome::ShowBox for any thread: posts to the message thread and shows the box there
    // while these boxes still exist.
    static CallHome::ShowBox PosterFor(std::weak_ptr<UpdateBoxes> boxes);

private:
    class Window;
    void closed(Window* window, int result);

    std::vector<std::unique_ptr<Window>> open;

    JUCE_DECLARE_NON_COPYABLE(UpdateBoxes)
};
