// The meter bezel: a dark plate whose window shows the needle's sweep, drawn over the needle.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

class MyRahmen : public juce::Component
{
public:
    MyRahmen();
    void paint(juce::Graphics& g) override;

private:
    std::unique_ptr<juce::Drawable> bezel;
};
