// A contact sheet of the drawn images: the front panel with its controls placed as the editor
// places them (at twice the editor's size), then sample frames of every image.
#pragma once

#include <juce_graphics/juce_graphics.h>
#include <map>

namespace Artwork
{
juce::Image drawPreview(const std::map<juce::String, juce::Image>& images);
}
