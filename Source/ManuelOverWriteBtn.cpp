/*
 * Paints a red square that grows with the size factor and lets clicks through to what lies below.
 */
#include "ManuelOverWriteBtn.h"

ManuelOverWriteBtn::ManuelOverWriteBtn(int knobIndex) : index(knobIndex)
{
    setInterceptsMouseClicks(false, false);
}

void ManuelOverWriteBtn::paint(juce::Graphics& g)
{
    const int side = static_cast<int>(8.0f * scale + 8.0f);
    g.setColour(juce::Colour(0xffff0000));
    g.fillRect(0, 0, side, side);
}
