// The small window that offers the one other unit a search found: "Ok" takes it, "Cancel"
// and the title bar's close button decline it. It stays up on its own, apart from the
// editor's tick; whoever opened it is told when it has been answered, and deletes it.
#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "UnitChoice.h"

class MyAlertWindow : public juce::DocumentWindow, public juce::Button::Listener
{
public:
    static constexpr int windowWidth = 300;
    static constexpr int windowHeight = 160;

    MyAlertWindow(const juce::String& title, juce::Colour background, std::shared_ptr<UnitChoice> choice,
                  const juce::String& message, std::function<void()> answered);
    ~MyAlertWindow() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void closeButtonPressed() override;
    void buttonClicked(juce::Button* button) override;

private:
    void answer(bool ok);

    std::shared_ptr<UnitChoice> choice;
    std::function<void()> answered;
    juce::TextButton okButton{"new button"};
    juce::TextButton cancelButton{"new button"};
    juce::Label messageLabel{"new label"};
    juce::LookAndFeel_V3 lookAndFeel;
    bool done = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MyAlertWindow)
};
