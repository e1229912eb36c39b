// The panel's images, each drawn at the exact pixel size the plug-in embeds.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Artwork
{
// Film strips stack their frames top to bottom; the top frame shows value 0.
juce::Image drawPanel();
juce::Image drawBezel();
juce::Image drawKnobStrip();
juce::Image drawLamp(bool lit);
juce::Image drawLever(bool down);
juce::Image drawLoadingStrip();
juce::Image drawSadFace();
// The maker's word mark, light on transparent: the about box shows it on its dark blue band.
juce::Image drawMakerLogo();
juce::Image drawPresetPage();
juce::Image drawFolderIcon();

// The knob turns over 270 degrees; value 0 points to the lower left.
constexpr float knobHalfSweep = juce::MathConstants<float>::pi * 0.75f;
// Radius of the knob's skirt as a fraction of its frame; the panel prints its scale outside it.
constexpr float knobSkirtFraction = 0.352f;

// Fonts come from files rather than the system's font list, so every machine draws the same glyphs.
juce::Font labelFont(float height);
juce::Font nameFont(float height);

// The square around a circle.
juce::Rectangle<float> disc(juce::Point<float> centre, float radius);

// A countersunk cross-head screw; the cross is turned by angle (radians).
void drawScrew(juce::Graphics& g, juce::Point<float> centre, float radius, float angle);
// A soft, round shadow falling below a round part.
void drawRoundShadow(juce::Graphics& g, juce::Point<float> centre, float radius, float spread, float alpha);
} // namespace Artwork
