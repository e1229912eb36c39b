// The pixels an X server shows in an area of its screen, whatever client drew them: a host
// cannot see inside a plug-in's editor, which draws into a window of its own.
#pragma once

#include <cstdint>
#include <vector>

struct ScreenArea
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb; // row by row, 0xRRGGBB
};

// The area of the default screen of $DISPLAY at (x, y); false when there is no display or the
// area does not lie wholly on the screen.
bool GrabScreenArea(int x, int y, int width, int height, ScreenArea& area);
