// Running the message loop and writing snapshots in gui tests, where modal loops (and with
// them runDispatchLoopUntil) are off.
#pragma once

#include <functional>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

// Runs pending messages for the given time.
void pump(int milliseconds);
// Runs the message loop until done() or the time is up; true when done.
bool waitFor(const std::function<bool()>& done, int milliseconds = 10000);
// The first editor of a process decodes about 100 MB of film strips; a sanitizer makes that slow.
constexpr int picturesDecodeMs = 60000;
// Writes the component as <name>.png into the snapshot folder.
void writeSnapshot(juce::Component& component, const std::string& name);

// JUCE for one test, shut down only once the plug-in's workers have ended (at most 30 s): a
// worker that reports to the message thread (the picture decoder, say) must never meet a
// message manager that is being deleted.
class GuiSession
{
public:
    GuiSession() = default;
    ~GuiSession();
    GuiSession(const GuiSession&) = delete;
    GuiSession& operator=(const GuiSession&) = delete;

private:
    juce::ScopedJuceInitialiser_GUI juce;
};
