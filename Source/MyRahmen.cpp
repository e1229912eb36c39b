/*
 * Stretches the bezel picture over the component's whole area and lets mouse clicks through to
 * components below.
 */
#include "MyRahmen.h"

MyRahmen::MyRahmen()
{
    setInterceptsMouseClicks(false, false);
}

void MyRahmen::SetBezel(const juce::Image& picture)
{
    bezel = picture;
    repaint();
}

void MyRahmen::paint(juce::Graphics& g)
{
    if (bezel.isValid())
        g.drawImage(bezel, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
