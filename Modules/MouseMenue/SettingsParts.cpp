/*
 * Applies the preferences' common settings to controls that the caller owns, places and shows.
 */
#include "SettingsParts.h"

namespace SettingsParts
{
void setUpGroup(juce::GroupComponent& group, const juce::String& title)
{
    group.setText(title);
    group.setTextLabelPosition(juce::Justification::centredTop);
}

void setUpLabel(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(juce::Font(15.0f, juce::Font::plain));
    label.setJustificationType(juce::Justification::centredLeft);
    label.setEditable(false, false, false);
}

void setUpSlider(juce::Slider& slider, juce::Slider::Listener& listener)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    // Without a text box the 80 by 20 size has no effect.
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 80, 20);
    // The slider does not own the listener, which must stay alive while the slider can call it.
    slider.addListener(&listener);
}
} // namespace SettingsParts
