// An alert window together with the look-and-feel it is drawn with and an optional component
// shown in it. Whoever holds it frees all of them at once; the look-and-feel goes last.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

class OwnedAlertWindow
{
public:
    OwnedAlertWindow(const juce::String& title, const juce::String& message);
    ~OwnedAlertWindow();

    juce::AlertWindow& window() { return alertWindow; }
    // Shows content over the whole window; the window owns it from now on.
    void cover(std::unique_ptr<juce::Component> content);

private:
    juce::LookAndFeel_V3 lookAndFeel;
    juce::AlertWindow alertWindow;
    std::unique_ptr<juce::Component> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OwnedAlertWindow)
};
