// The preferences' "Balance" page: the unit's output balance.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GlobalData;

class Balance : public juce::Component, public juce::Slider::Listener
{
public:
    explicit Balance(GlobalData* globalData);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged(juce::Slider* slider) override;

private:
    // Not owned: read in the constructor and written on each slider change, so it must outlive the
    // page. A null pointer is not allowed, as it is used unchecked.
    GlobalData* globalData;
    juce::GroupComponent group;
    juce::Slider balanceSlider;
    juce::Label rightLabel, leftLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Balance)
};
