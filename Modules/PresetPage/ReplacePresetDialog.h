// The question before an existing preset is replaced: "OK" answers 1, "Cancel" 2. It never
// blocks; the answer comes to the callback, and closing the window unanswered gives 0.
#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

class ReplacePresetDialog : public juce::AlertWindow
{
public:
    // Shows the question over the component; the window deletes itself once answered.
    static juce::Component::SafePointer<juce::Component> Ask(juce::Component* over,
                                                             std::function<void(int)> answered);

    explicit ReplacePresetDialog(juce::Component* over);
    ~ReplacePresetDialog() override;

private:
    // Lives exactly as long as the window.
    juce::LookAndFeel_V3 lookAndFeel;
};
