// What the preset browser asks of the world outside the process; tests replace both.
#pragma once

#include <functional>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

struct PresetServices
{
    // Opens a folder in the file manager.
    std::function<bool(const std::string& folder)> openFolder;
    // Asks whether an existing preset may be replaced; answered gets 1 for "OK".
    std::function<void(juce::Component* over, std::function<void(int)> answered)> askReplace;
};
