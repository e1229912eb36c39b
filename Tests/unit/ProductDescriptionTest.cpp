/*
 * Pins the values of a default-built ProductDescription: names, version, editor size and the
 * places of knobs, labels, dialogs and buttons. Rectangles are compared as whole vectors, so a
 * failure shows their numbers together.
 */
#include <gtest/gtest.h>

#include "Modules/GlobalData/ProductDescription.h"

TEST(ProductDescription, CarriesTheVellacorValues)
{
    const ProductDescription p;
    EXPECT_EQ(p.name, "Vellacor");
    EXPECT_EQ(p.keyWord, "VELLACOR");
    EXPECT_EQ(p.makerFolder, "Quorvane");
    EXPECT_EQ(p.version, "1_3_6");
    EXPECT_EQ(p.editorWidth, 800);
    EXPECT_EQ(p.editorHeight, 145);
    // Ends the test on a mismatch, because the loop below reads nine entries from each array.
    ASSERT_EQ(p.knobCount, 9);

    struct Knob
    {
        const char* name;
        // The knob's rectangle comes first, then the one of its label.
        int x, y, w, h, mx, my, mw, mh;
    };
    // Each label is 8 by 8 and lies 49 to the right of and 58 below its knob's corner: 119 + 49 =
    // 168 and 10 + 58 = 68. Names and order are those the processor tests expect for the
    // parameters.
    const Knob knobs[9] = {{"LowBoost", 119, 10, 60, 60, 168, 68, 8, 8},   {"Low Freq", 210, 10, 60, 60, 259, 68, 8, 8},
                           {"High Freq", 301, 10, 60, 60, 350, 68, 8, 8},  {"High Boost", 392, 10, 60, 60, 441, 68, 8, 8},
                           {"Output", 481, 10, 60, 60, 530, 68, 8, 8},     {"Threshhold", 162, 74, 60, 60, 211, 132, 8, 8},
                           {"Attack", 256, 74, 60, 60, 305, 132, 8, 8},    {"Release", 346, 74, 60, 60, 395, 132, 8, 8},
                           {"Ratio", 439, 74, 60, 60, 488, 132, 8, 8}};
    for (int i = 0; i < 9; ++i)
    {
        const auto& k = knobs[i];
        EXPECT_EQ(p.GetKnobName(i), k.name);
        EXPECT_EQ((std::vector<int>{p.knobX[i], p.knobY[i], p.knobW[i], p.knobH[i], p.labelX[i], p.labelY[i],
                                    p.labelW[i], p.labelH[i]}),
                  (std::vector<int>{k.x, k.y, k.w, k.h, k.mx, k.my, k.mw, k.mh}))
            << k.name;
    }

    struct Status
    {
        const char* text;
        int x, y, w, h;
    };
    // One index picks both the text and the rectangle of a dialog, so the rows must keep their
    // order.
    const Status status[5] = {{"Connecting...", 250, 0, 350, 80},
                              {"I found more then one Ondravex", 250, 0, 350, 80},
                              {"I couldn't find my best friend. Do you have the IP address?", 240, 80, 350, 50},
                              {"", 350, 140, 350, 50},
                              {"Connection lost, please turn on your device and press ok", 300, 0, 350, 80}};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(p.GetDialogText(i), status[i].text);
        EXPECT_EQ((std::vector<int>{p.dialogX[i], p.dialogY[i], p.dialogW[i], p.dialogH[i]}),
                  (std::vector<int>{status[i].x, status[i].y, status[i].w, status[i].h}));
    }

    // x, y, width and height of the first OK button, then those of the second.
    EXPECT_EQ((std::vector<int>{p.okButtonX[0], p.okButtonY[0], p.okButtonW[0], p.okButtonH[0], p.okButtonX[1],
                                p.okButtonY[1], p.okButtonW[1], p.okButtonH[1]}),
              (std::vector<int>{525, 120, 50, 20, 550, 100, 50, 20}));
    EXPECT_EQ(p.texts2[0] + p.texts2[1], "");
    // Four buttons of equal size, 60 apart: x is 280, 340, 400 and 460, with a gap of 10 between
    // neighbours.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((std::vector<int>{p.buttonX[i], p.buttonY[i], p.buttonW[i], p.buttonH[i]}),
                  (std::vector<int>{280 + 60 * i, 120, 50, 20}));
}
