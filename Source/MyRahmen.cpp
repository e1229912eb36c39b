#include "MyRahmen.h"

#include "VellacorAssets.h"

MyRahmen::MyRahmen()
    : bezel(juce::Drawable::createFromImageData(VellacorAssets::bezel_png, VellacorAssets::bezel_pngSize))
{
    setInterceptsMouseClicks(false, false);
}

void MyRahmen::paint(juce::Graphics& g)
{
    if (bezel != nullptr)
        bezel->drawWithin(g, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}
