// One unit knob: a rotary slider (value 0 to 1) that paints itself from a film strip.
// Each editor makes its own knobs: views of the values and the step that the processor holds.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Knob : public juce::Slider
{
public:
    explicit Knob(int index);

    // frames: how many frames are stacked top to bottom in the strip.
    void SetFilmStrip(const juce::Image& strip, int frames);
    bool IsDragging() const { return dragging; }

    void paint(juce::Graphics& g) override;
    void startedDragging() override;
    void stoppedDragging() override;

private:
    juce::Image filmStrip;
    int numFrames = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    bool dragging = false;
    int index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Knob)
};
