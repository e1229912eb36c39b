// The meter needle: a thin white bar that the editor turns about the middle of its bottom edge.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Nadel : public juce::Component
{
public:
    Nadel();
    void paint(juce::Graphics& g) override;
};
