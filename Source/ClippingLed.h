// The unit's clip indicator: a solid red dot that grows with the editor's size factor.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ClippingLed : public juce::Component
{
public:
    ClippingLed();
    void SetScale(float newScale) { scale = newScale; }
    void paint(juce::Graphics& g) override;

private:
    float scale = 0.0f;
};
