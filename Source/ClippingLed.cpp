#include "ClippingLed.h"

ClippingLed::ClippingLed()
{
    setInterceptsMouseClicks(false, false);
}

void ClippingLed::paint(juce::Graphics& g)
{
    // An outline as thick as the circle is wide: a solid dot about twice the circle's size.
    const int side = static_cast<int>(5.0f * scale + 5.0f);
    g.setColour(juce::Colour(0xffff0000));
    g.drawEllipse(5.0f, 5.0f, static_cast<float>(side), static_cast<float>(side), 5.0f * scale + 5.0f);
}
