// What the preferences pages are built from: a group box with a centred title, a horizontal
// slider and the labels at its ends.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace SettingsParts
{
constexpr juce::uint32 pageColour = 0xff5c5c5c;

void setUpGroup(juce::GroupComponent& group, const juce::String& title);
// Font height 15, plain, centred vertically and aligned left, not editable.
void setUpLabel(juce::Label& label, const juce::String& text);
// Horizontal, without a value box.
void setUpSlider(juce::Slider& slider, juce::Slider::Listener& listener);
} // namespace SettingsParts
