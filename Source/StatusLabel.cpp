#include "StatusLabel.h"

#include <algorithm>
#include <cmath>

StatusLabel::StatusLabel(const juce::Font& normal) : normalFont(normal)
{
    setFont(normalFont);
}

void StatusLabel::resized()
{
    juce::Label::resized();
    fitFont();
}

void StatusLabel::textWasChanged()
{
    fitFont();
}

void StatusLabel::fitFont()
{
    auto lines = juce::StringArray::fromLines(getText());
    // A final line end starts no line that shows.
    while (!lines.isEmpty() && lines[lines.size() - 1].isEmpty())
        lines.remove(lines.size() - 1);
    const auto room = static_cast<float>(getBorderSize().subtractedFrom(getLocalBounds()).getHeight());
    // Whole pixels: the lines then add up to no more than the room.
    const float lineHeight = std::floor(room / static_cast<float>(std::max(1, lines.size())));
    setFont(normalFont.withHeight(std::clamp(lineHeight, 1.0f, normalFont.getHeight())));
}
