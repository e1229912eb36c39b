// Helpers of the gui tier: run the message loop for a while or until a condition holds, and
// write a component's picture into the snapshot folder.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// Runs one pending message; modal loops (and with them runDispatchLoopUntil) are off.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace GuiTest
{
using Clock = std::chrono::steady_clock;

inline void pump(int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    do
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (Clock::now() < end);
}

// Runs the message loop until done() or the time is up; true when done.
inline bool waitFor(const std::function<bool()>& done, int milliseconds = 10000)
{
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done())
    {
        if (Clock::now() > end)
            return false;
        pump(5);
    }
    return true;
}

inline void writeSnapshot(juce::Component& component, const std::string& name)
{
    const juce::File folder(VELLACOR_SNAPSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(component.createComponentSnapshot(component.getLocalBounds()),
                                              out);
}
} // namespace GuiTest
