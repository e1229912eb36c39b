// The preferences' "Device" page: the unit's screen brightness.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GlobalData;

class DeviceSettings : public juce::Component, public juce::Slider::Listener
{
public:
    explicit DeviceSettings(GlobalData* globalData);
    ~DeviceSettings() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged(juce::Slider* slider) override;

    // Where the brightness slider opens: the stored value in whole steps above the unit's lower
    // bound (a half step goes up), within the unit's bounds (the lower one when they hold no
    // range), then within 0 to 14.
    static double openingBrightness(float value, float lower, float upper);

private:
    GlobalData* globalData;
    juce::LookAndFeel_V4 lookAndFeel;
    juce::GroupComponent group;
    juce::Slider brightnessSlider;
    juce::Label brightLabel, darkLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DeviceSettings)
};
