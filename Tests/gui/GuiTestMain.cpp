// The gui tier's main: JUCE 7.0.5 only looks up the window-manager atoms, and a bare Xvfb
// has none until some client interns them, so they are interned here before any window.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, ...) would clash with its names.
#include <X11/Xlib.h>

namespace
{
void internWindowManagerAtoms()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    const char* names[] = {"WM_PROTOCOLS",
                           "WM_TAKE_FOCUS",
                           "WM_DELETE_WINDOW",
                           "WM_CHANGE_STATE",
                           "WM_STATE",
                           "_NET_WM_PING",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_HIDDEN",
                           "_NET_WM_STATE_FULLSCREEN",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_NET_WM_WINDOW_TYPE_COMBO",
                           "_NET_WM_ALLOWED_ACTIONS",
                           "_NET_FRAME_EXTENTS",
                           "_NET_WORKAREA",
                           "_MOTIF_WM_HINTS",
                           "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                           "KWM_WIN_DECORATION",
                           "_WIN_HINTS",
                           "_NET_WM_NAME"};
    for (const char* name : names)
        XInternAtom(display, name, False);
    XCloseDisplay(display);
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    internWindowManagerAtoms();
    return RUN_ALL_TESTS();
}
