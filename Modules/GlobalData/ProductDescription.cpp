/*
 * Fills the record of names, texts and panel rectangles in two passes at construction. The first
 * pass writes general defaults, the second overwrites them slot by slot, so a slot the second pass
 * skips keeps its default, or the zero or empty value from the header.
 */
#include "ProductDescription.h"

namespace
{
struct Rect
{
    int x, y, w, h;
};

// Spreads one rectangle over four parallel arrays at slot i. The index is not checked, so callers
// must keep it below the array size: 40 for knobs, 20 for the others.
void put(int* xs, int* ys, int* ws, int* hs, int i, Rect r)
{
    xs[i] = r.x;
    ys[i] = r.y;
    ws[i] = r.w;
    hs[i] = r.h;
}
} // namespace

ProductDescription::ProductDescription()
{
    setGeneralDefaults();
    setVellacorValues();
}

void ProductDescription::setGeneralDefaults()
{
    keyWord = "Dalmoricon";

    const char* names[9] = {"Input", "Attack", "Mode", "Output", "Threshold", "Release", "Sidechain", "Mix", ""};
    const Rect knobs[9] = {{98, 38, 60, 60},   {213, 20, 60, 60},  {525, 20, 60, 60},
                           {643, 38, 60, 60},  {98, 120, 60, 60},  {215, 137, 60, 60},
                           {525, 137, 60, 60}, {643, 122, 60, 60}, {440, 76, 60, 60}};
    for (int i = 0; i < 9; ++i)
    {
        knobNames[i] = names[i];
        put(knobX, knobY, knobW, knobH, i, knobs[i]);
    }

    const char* texts[5] = {"Connecting...", "I found more then one Dalmoricon", "I couldn't find my best friend",
                            "Do you have the [IP]adress?",
                            "Connection lost, please turn your Device ON and press OK"};
    const Rect dialogs[5] = {
        {250, 0, 350, 80}, {250, 0, 350, 80}, {300, 0, 350, 80}, {300, 0, 350, 350}, {300, 0, 350, 80}};
    for (int i = 0; i < 5; ++i)
    {
        dialogTexts[i] = texts[i];
        put(dialogX, dialogY, dialogW, dialogH, i, dialogs[i]);
    }

    const Rect fields[4] = {{0, 190, 50, 20}, {280, 190, 50, 20}, {340, 190, 50, 20}, {400, 190, 50, 20}};
    for (int i = 0; i < 4; ++i)
        put(buttonX, buttonY, buttonW, buttonH, i, fields[i]);
}

void ProductDescription::setVellacorValues()
{
    name = "Vellacor";
    makerFolder = "Quorvane";
    keyWord = "VELLACOR";
    version = "1_3_6";
    editorWidth = 800;
    editorHeight = 145;
    // Must be set before the knob loop below, which runs to this count. The three local tables
    // hold nine entries, so a higher count needs longer tables, or the loop reads past their end.
    knobCount = 9;

    put(okButtonX, okButtonY, okButtonW, okButtonH, 0, {525, 120, 50, 20});
    put(okButtonX, okButtonY, okButtonW, okButtonH, 1, {550, 100, 50, 20});

    const char* names[9] = {"LowBoost", "Low Freq",  "High Freq", "High Boost", "Output",
                            "Threshhold", "Attack", "Release", "Ratio"};
    const Rect knobs[9] = {{119, 10, 60, 60}, {210, 10, 60, 60}, {301, 10, 60, 60},
                           {392, 10, 60, 60}, {481, 10, 60, 60}, {162, 74, 60, 60},
                           {256, 74, 60, 60}, {346, 74, 60, 60}, {439, 74, 60, 60}};
    // Each marker lies 49 right of and 58 below its knob's corner: knob 0 at (119, 10) gives (168,
    // 68). Move a knob and its marker entry has to move with it.
    const Rect markers[9] = {{168, 68, 8, 8},  {259, 68, 8, 8},  {350, 68, 8, 8},
                             {441, 68, 8, 8},  {530, 68, 8, 8},  {211, 132, 8, 8},
                             {305, 132, 8, 8}, {395, 132, 8, 8}, {488, 132, 8, 8}};
    for (int i = 0; i < knobCount; ++i)
    {
        put(knobX, knobY, knobW, knobH, i, knobs[i]);
        knobNames[i] = names[i];
        put(labelX, labelY, labelW, labelH, i, markers[i]);
    }

    // Text i belongs to rectangle i in the table below, so both must keep the same order. The
    // empty entry at 3 also clears the default text there.
    const char* texts[5] = {"Connecting...", "I found more then one Ondravex",
                            "I couldn't find my best friend. Do you have the IP address?", "",
                            "Connection lost, please turn on your device and press ok"};
    const Rect dialogs[5] = {
        {250, 0, 350, 80}, {250, 0, 350, 80}, {240, 80, 350, 50}, {350, 140, 350, 50}, {300, 0, 350, 80}};
    for (int i = 0; i < 5; ++i)
    {
        dialogTexts[i] = texts[i];
        put(dialogX, dialogY, dialogW, dialogH, i, dialogs[i]);
    }

    // Steps of 60 leave gaps of 10 between the 50 wide fields: x is 280, 340, 400 and 460,
    // replacing all four default positions.
    for (int i = 0; i < 4; ++i)
        put(buttonX, buttonY, buttonW, buttonH, i, {280 + 60 * i, 120, 50, 20});
}
