/*
 * Builds the page's controls, loads them from GlobalData and writes each change straight back
 * through the listener callbacks, so there is no apply step. A slider move stores its value first
 * and then raises a flag in GlobalData for whoever carries the change out. The resolution and the
 * preset toggle are loaded silently, while loading the size can itself cause a write.
 */
#include "PluginSettings.h"

#include "../GlobalData/GlobalData.h"
#include "../LoadAndSafe/SettingsText.h"
#include "SettingsParts.h"

PluginSettings::PluginSettings(GlobalData* data) : globalData(data)
{
    SettingsParts::setUpGroup(sizeGroup, "Plugin size");
    addAndMakeVisible(sizeGroup);
    SettingsParts::setUpSlider(sizeSlider, *this);
    sizeSlider.setRange(SettingsText::smallestSize, SettingsText::largestSize, 0.0);
    addAndMakeVisible(sizeSlider);
    SettingsParts::setUpLabel(bigLabel, "big\n");
    addAndMakeVisible(bigLabel);
    SettingsParts::setUpLabel(smallLabel, "small\n");
    addAndMakeVisible(smallLabel);

    SettingsParts::setUpGroup(resolutionGroup, "Poti resolution");
    addAndMakeVisible(resolutionGroup);
    SettingsParts::setUpSlider(resolutionSlider, *this);
    // The step of 1 snaps the value to whole numbers: 2.4 becomes 2. The size slider's step of 0
    // leaves its value continuous.
    resolutionSlider.setRange(1.0, SettingsText::highestKnobResolution, 1.0);
    addAndMakeVisible(resolutionSlider);
    SettingsParts::setUpLabel(highLabel, "high\n");
    addAndMakeVisible(highLabel);
    SettingsParts::setUpLabel(lowLabel, "low\n");
    addAndMakeVisible(lowLabel);

    zeroPresetButton.setButtonText("Ignore emptpy presets (ProTools)");
    zeroPresetButton.setColour(juce::ToggleButton::textColourId, juce::Colours::white);
    zeroPresetButton.addListener(this);
    addAndMakeVisible(zeroPresetButton);
    zeroPresetButton.setLookAndFeel(&lookAndFeel);
    setLookAndFeel(&lookAndFeel);

    // The callback comes later from the message loop, and only if the value differs from the
    // slider's own; it then stores the size, limited to the slider's range, and requests a layout.
    sizeSlider.setValue(globalData->size, juce::sendNotificationAsync);
    // Shows the stored resolution and writes nothing: only a move of the slider stores one.
    resolutionSlider.setValue(
        juce::jlimit(1.0, double(SettingsText::highestKnobResolution), double(globalData->knobResolution)),
        juce::dontSendNotification);
    zeroPresetButton.setToggleState(globalData->zeroPreset, juce::dontSendNotification);
}

PluginSettings::~PluginSettings()
{
    zeroPresetButton.setLookAndFeel(nullptr);
    // The Component base outlives the lookAndFeel member, so the page must let go of it here.
    setLookAndFeel(nullptr);
}

void PluginSettings::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(SettingsParts::pageColour));
}

void PluginSettings::resized()
{
    sizeGroup.setBounds(25, 10, 350, 60);
    sizeSlider.setBounds(90, 30, 220, 24);
    bigLabel.setBounds(320, 30, 47, 24);
    smallLabel.setBounds(40, 30, 45, 24);
    resolutionGroup.setBounds(25, 80, 350, 60);
    resolutionSlider.setBounds(90, 104, 220, 24);
    // "high" stands at the left end, where the value is 1; the size slider has its small end
    // there.
    highLabel.setBounds(40, 103, 47, 24);
    lowLabel.setBounds(320, 103, 47, 24);
    zeroPresetButton.setBounds(80, 150, 250, 24);
}

void PluginSettings::sliderValueChanged(juce::Slider* slider)
{
    if (slider == &sizeSlider)
    {
        globalData->SetSize(static_cast<float>(slider->getValue()));
        globalData->layoutRequest = true;
    }
    else if (slider == &resolutionSlider)
    {
        globalData->SetKnobResolution(static_cast<float>(slider->getValue()));
        globalData->knobResolutionChanged = true;
    }
}

void PluginSettings::buttonClicked(juce::Button* button)
{
    if (button == &zeroPresetButton)
        globalData->SetZeroPreset(zeroPresetButton.getToggleState());
}
