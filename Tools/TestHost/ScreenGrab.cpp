#include "ScreenGrab.h"

#include <memory>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
// One colour channel of a pixel as 0-255, for any TrueColor mask.
std::uint32_t channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while ((mask >> shift & 1) == 0)
        ++shift;
    return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / (mask >> shift));
}
} // namespace

bool GrabScreenArea(int x, int y, int width, int height, ScreenArea& area)
{
    // A connection of our own: the host's toolkit keeps its connection to itself.
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (display == nullptr)
        return false;
    const int screen = DefaultScreen(display.get());
    // Outside the screen XGetImage fails with an X error, which would end the process.
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > DisplayWidth(display.get(), screen) ||
        y + height > DisplayHeight(display.get(), screen))
        return false;
    const auto* visual = DefaultVisual(display.get(), screen);
    // XDestroyImage is a macro: no function to point at.
    const auto destroy = [](XImage* image) { XDestroyImage(image); };
    const std::unique_ptr<XImage, decltype(destroy)> image(
        XGetImage(display.get(), RootWindow(display.get(), screen), x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap),
        destroy);
    if (image == nullptr)
        return false;
    area.width = width;
    area.height = height;
    area.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const auto pixel = XGetPixel(image.get(), column, row);
            area.rgb[static_cast<std::size_t>(row * width + column)] =
                channel(pixel, visual->red_mask) << 16 | channel(pixel, visual->green_mask) << 8 |
                channel(pixel, visual->blue_mask);
        }
    return true;
}
