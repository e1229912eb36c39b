/*
 * Shows one slider for the balance: it opens at the value held in GlobalData, and each change goes
 * straight back through SetBalance, with no separate apply step.
 */
#include "Balance.h"

#include "../GlobalData/GlobalData.h"
#include "SettingsParts.h"

Balance::Balance(GlobalData* data) : globalData(data)
{
    SettingsParts::setUpGroup(group, "Balance");
    addAndMakeVisible(group);
    SettingsParts::setUpSlider(balanceSlider, *this);
    // An interval of 0 means no snapping, so values between whole numbers are possible.
    balanceSlider.setRange(-3.0, 3.0, 0.0);
    balanceSlider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 80, 20);
    addAndMakeVisible(balanceSlider);
    SettingsParts::setUpLabel(rightLabel, "Right\n\n");
    addAndMakeVisible(rightLabel);
    SettingsParts::setUpLabel(leftLabel, "Left\n\n");
    addAndMakeVisible(leftLabel);

    // Asynchronous, so listeners hear of the opening value only after the constructor has
    // returned.
    balanceSlider.setValue(globalData->balance, juce::sendNotificationAsync);
}

void Balance::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(SettingsParts::pageColour));
}

void Balance::resized()
{
    group.setBounds(28, 30, 350, 86);
    balanceSlider.setBounds(84, 47, 220, 48);
    rightLabel.setBounds(324, 49, 48, 24);
    leftLabel.setBounds(36, 49, 47, 24);
}

void Balance::sliderValueChanged(juce::Slider* slider)
{
    if (slider != &balanceSlider)
        return;
    globalData->SetBalance(static_cast<float>(slider->getValue()));
}
