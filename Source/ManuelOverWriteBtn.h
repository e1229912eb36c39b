// The red marker of a knob that was turned on the unit itself.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ManuelOverWriteBtn : public juce::Component
{
public:
    explicit ManuelOverWriteBtn(int knobIndex);
    int GetIndex() const { return index; }
    void SetScale(float newScale) { scale = newScale; }
    void paint(juce::Graphics& g) override;

private:
    int index;
    float scale = 0.0f;
};
