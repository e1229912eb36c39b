// The preferences' "Plugin" page: the editor's size, the knobs' resolution and the rule for
// empty host presets.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A page of controls that edits a GlobalData it does not own, reacting to them as their slider and
// button listener.
class GlobalData;

class PluginSettings : public juce::Component, public juce::Slider::Listener, public juce::Button::Listener
{
public:
    explicit PluginSettings(GlobalData* globalData);
    ~PluginSettings() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;

private:
    // Used without a null check from the constructor on; it must outlive the page.
    GlobalData* globalData;
    // Declared before the button that uses it, so it is destroyed after it.
    juce::LookAndFeel_V4 lookAndFeel;
    juce::GroupComponent sizeGroup;
    juce::Slider sizeSlider;
    juce::Label bigLabel, smallLabel;
    juce::GroupComponent resolutionGroup;
    juce::Slider resolutionSlider;
    juce::Label highLabel, lowLabel;
    juce::ToggleButton zeroPresetButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginSettings)
};
