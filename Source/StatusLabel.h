// The firmware update's progress text. The whole text always shows: when its lines do not fit
// at the normal font height, the font gets smaller until they do.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class StatusLabel : public juce::Label
{
public:
    explicit StatusLabel(const juce::Font& normalFont);

protected:
    void resized() override;
    void textWasChanged() override;

private:
    void fitFont();

    juce::Font normalFont;
};
