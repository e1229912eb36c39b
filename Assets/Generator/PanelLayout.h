// Where the editor places every control on the front panel, in editor pixels at size 0 (800 x 145).
// These values mirror the editor's layout and ProductDescription; change them together.
#pragma once

#include <array>

namespace PanelLayout
{
struct Box
{
    float x, y, w, h;
    float centreX() const { return x + w * 0.5f; }
    float centreY() const { return y + h * 0.5f; }
};

struct LabelledBox
{
    const char* legend;
    Box bounds;
};

constexpr float editorWidth = 800.0f;
constexpr float editorHeight = 145.0f;

// Knob rectangles in parameter order; the legend is what the panel prints under each knob.
constexpr std::array<LabelledBox, 9> knobs{{{"LOW BOOST", {119, 10, 60, 60}},
                                            {"LOW FREQ", {210, 10, 60, 60}},
                                            {"HIGH FREQ", {301, 10, 60, 60}},
                                            {"HIGH BOOST", {392, 10, 60, 60}},
                                            {"OUTPUT", {481, 10, 60, 60}},
                                            {"THRESHOLD", {162, 74, 60, 60}},
                                            {"ATTACK", {256, 74, 60, 60}},
                                            {"RELEASE", {346, 74, 60, 60}},
                                            {"RATIO", {439, 74, 60, 60}}}};

// Lamp switches: bypass, 60 Hz, 120 Hz, EQ/comp. The lamp image fills its whole box.
constexpr std::array<LabelledBox, 4> lamps{{{"BYPASS", {59, 24, 40, 40}},
                                            {"60 Hz", {59, 87, 40, 40}},
                                            {"120 Hz", {93, 87, 40, 40}},
                                            {"EQ / COMP", {523, 87, 40, 40}}}};

// The deactivate lever. Its 150-pixel image is drawn as if it were 236 pixels wide, so it
// fills only the top-left 150/236 of this box.
constexpr Box lever{677, 96, 45, 45};
constexpr float leverImageFraction = 150.0f / 236.0f;

// The needle is 37 pixels long and turns about the middle of its bottom edge.
constexpr Box needle{614, 21, 1, 37};
constexpr float needlePivotX = needle.x + needle.w * 0.5f;
constexpr float needlePivotY = needle.y + needle.h;

// The bezel image is stretched over this square, drawn on top of the needle.
constexpr Box bezel{564, -5, 100, 100};

// The window cut into the bezel: shows the needle's sweep and hides its pivot.
constexpr Box meterWindow{575, 9, 79, 40};

// The needle turns by (meter value / pi) radians, clockwise from upright. These are the
// meter curve's interpolation points; the first is the needle's rest position.
constexpr std::array<float, 6> meterValues{-2.05f, -1.25f, -0.5f, 0.3f, 1.1f, 1.9f};
constexpr std::array<const char*, 6> meterLegends{"", "-18", "-12", "-8", "-4", "0"};

// The clip LED paints a red dot of about 10 pixels centred 7.5 pixels into this box.
constexpr Box clipLed{460, 103, 15, 15};
constexpr float clipDotCentreX = clipLed.x + 7.5f;
constexpr float clipDotCentreY = clipLed.y + 7.5f;

// The "Presets" button sits here; the print keeps it clear.
constexpr Box presetsButton{745, 5, 50, 15};
} // namespace PanelLayout
