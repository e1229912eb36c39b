// A look-and-feel whose text buttons use a plain font that grows with the editor's size factor.
// The editor keeps one for its lifetime without setting it on a component.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void SetScale(float newScale) { scale = newScale; }
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;

private:
    float scale = 0.0f;
};
