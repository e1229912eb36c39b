/*
 * Drives the JUCE message queue by hand, one message at a time against a steady-clock deadline.
 * waitFor builds on pump, testing its condition between slices of about 5 ms, and the session's
 * destructor uses waitFor to outlast the worker threads.
 */
#include "GuiTestSupport.h"

#include "Modules/GlobalData/WorkerThreads.h"

#include <chrono>
#include <thread>

namespace juce
{
// Runs one pending message; modal loops (and with them runDispatchLoopUntil) are off.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using Clock = std::chrono::steady_clock;
}

void pump(int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    do
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (Clock::now() < end);
}

bool waitFor(const std::function<bool()>& done, int milliseconds)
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

void writeSnapshot(juce::Component& component, const std::string& name)
{
    const juce::File folder(VELLACOR_SNAPSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile(name + ".png");
    // A juce::FileOutputStream appends to an existing file, so an old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(component.createComponentSnapshot(component.getLocalBounds()),
                                              out);
}

GuiSession::~GuiSession()
{
    // This body runs before the juce member is destroyed, so messages are still served during the
    // wait.
    waitFor([] { return WorkerThreads::running() == 0; }, 30000);
}
