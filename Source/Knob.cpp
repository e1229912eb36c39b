/*
 * Draws a rotary slider by picking the film strip frame that matches its value, and notes while
 * the mouse holds it so that others can leave its position alone.
 */
#include "Knob.h"

Knob::Knob(int knobIndex) : index(knobIndex) {}

void Knob::SetFilmStrip(const juce::Image& strip, int frames)
{
    // A strip without a whole frame is treated as no strip at all.
    if (!strip.isValid() || frames <= 0 || strip.getHeight() / frames <= 0)
    {
        filmStrip = {};
        numFrames = frameWidth = frameHeight = 0;
        return;
    }
    filmStrip = strip;
    numFrames = frames;
    frameWidth = strip.getWidth();
    frameHeight = strip.getHeight() / frames;
}

void Knob::paint(juce::Graphics& g)
{
    if (numFrames == 0)
        return;
    const double range = getMaximum() - getMinimum();
    const double proportion = range > 0.0 ? (getValue() - getMinimum()) / range : 0.0;
    // Truncation keeps the last frame for the maximum alone: with 101 frames, 0.5 gives frame 50
    // and 0.999 gives 99.
    const int frame = static_cast<int>(proportion * (numFrames - 1));
    g.drawImage(filmStrip, 0, 0, getWidth(), getHeight(), 0, frame * frameHeight, frameWidth, frameHeight);
}

void Knob::startedDragging()
{
    dragging = true;
}

void Knob::stoppedDragging()
{
    dragging = false;
}
