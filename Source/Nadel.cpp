/*
 * Fills its bounds with white and ignores the mouse entirely.
 */
#include "Nadel.h"

Nadel::Nadel()
{
    setInterceptsMouseClicks(false, false);
}

void Nadel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xffffffff));
}
