/*
 * Text-button fonts grow linearly with the scale: 14 at 0, 28 at 1.
 */
#include "CLookAndFeel.h"

juce::Font CLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return juce::Font(14.0f * scale + 14.0f, juce::Font::plain);
}
