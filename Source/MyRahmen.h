// The meter bezel: a dark plate whose window shows the needle's sweep, drawn over the needle.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MyRahmen : public juce::Component
{
public:
    MyRahmen();
    // The bezel arrives with the panel's pictures; until then nothing is drawn.
    void SetBezel(const juce::Image& picture);
    void paint(juce::Graphics& g) override;

private:
    juce::Image bezel;
};
