// The texts of the settings files turned into values, apart from reading the files so that
// the parsing can be checked on its own: GuiSettings.txt and UpdateSettings.ini. A value is
// held to the range of the control that sets it; outside it the value counts as unreadable.
#pragma once

#include <optional>
#include <string>

namespace SettingsText
{
// The size slider of the preferences window.
constexpr float smallestSize = 0.0f;
constexpr float largestSize = 5.0f;
// The resolution slider goes from 1; 0 is what the initial 0.001 is written as.
constexpr int lowestKnobResolution = 0;
constexpr int highestKnobResolution = 1000;
// The editor's timer period is 1000 / fps whole milliseconds, so at least 1.
constexpr int lowestFps = 1;
constexpr int highestFps = 1000;

// The five values of GuiSettings.txt, taken by the positions of "=" and ";" only. An empty
// optional is a value to leave alone: missing, not a number or outside its range.
struct GuiSettings
{
    std::optional<float> size;
    std::optional<int> knobResolution;
    // Cut by byte positions, the value can start inside a character: it is then no text.
    std::optional<std::string> serial;
    std::optional<int> fps;
    bool zeroPreset = true;
};
// Nothing when the text is not strict UTF-8: such a file is unreadable as a whole.
std::optional<GuiSettings> ReadGuiSettings(std::string text);

// UpdateSettings.ini: "day:::year" and nothing else but trailing blanks or a line end; the day
// 0 to 365, the year since 1900 at most four digits. False leaves day and year alone.
bool ReadUpdateDay(std::string text, int& day, int& year);
} // namespace SettingsText
