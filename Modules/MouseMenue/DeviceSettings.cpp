/*
 * Shows one slider for the screen brightness, opened at a value fitted to the unit's bounds and
 * the slider's range. Later changes go to SetKnob13Value unrounded, since the slider has no step.
 */
#include "DeviceSettings.h"

#include <cmath>

#include "../GlobalData/GlobalData.h"
#include "SettingsParts.h"

DeviceSettings::DeviceSettings(GlobalData* data) : globalData(data)
{
    setLookAndFeel(&lookAndFeel);
    SettingsParts::setUpGroup(group, "Screen brightness");
    addAndMakeVisible(group);
    SettingsParts::setUpSlider(brightnessSlider, *this);
    brightnessSlider.setRange(0.0, 14.0, 0.0);
    addAndMakeVisible(brightnessSlider);
    SettingsParts::setUpLabel(brightLabel, "bright\n");
    addAndMakeVisible(brightLabel);
    SettingsParts::setUpLabel(darkLabel, "dark\n");
    addAndMakeVisible(darkLabel);

    brightnessSlider.setValue(
        openingBrightness(globalData->knob13Value, globalData->deviceValue2, globalData->deviceValue1),
        juce::sendNotificationAsync);
}

DeviceSettings::~DeviceSettings()
{
    // The look-and-feel is a member and is destroyed before the Component base, so the component
    // must let go of it first.
    setLookAndFeel(nullptr);
}

double DeviceSettings::openingBrightness(float value, float lower, float upper)
{
    double inUnitRange = lower;
    // Steps count from the lower bound: with bounds 2 and 10, 5.5 becomes 2 + floor(4.0) = 6.
    // Equal or reversed bounds skip this and give the lower one.
    if (upper > lower)
        inUnitRange = juce::jlimit<double>(lower, upper, lower + std::floor(double(value) - lower + 0.5));
    return juce::jlimit(0.0, 14.0, inUnitRange);
}

void DeviceSettings::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(SettingsParts::pageColour));
}

void DeviceSettings::resized()
{
    group.setBounds(25, 10, 350, 60);
    brightnessSlider.setBounds(90, 30, 220, 25);
    brightLabel.setBounds(320, 30, 55, 24);
    darkLabel.setBounds(35, 30, 47, 24);
}

void DeviceSettings::sliderValueChanged(juce::Slider* slider)
{
    if (slider != &brightnessSlider)
        return;
    globalData->SetKnob13Value(static_cast<float>(slider->getValue()));
}
