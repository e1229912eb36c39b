// Running the message loop in gui tests, and writing the snapshots that are reviewed.
#pragma once

#include <functional>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

// Runs messages for a while; modal loops (and with them runDispatchLoopUntil) are off.
void pump(int milliseconds);
// Runs the message loop until done() or the time is up; true when done.
bool waitFor(const std::function<bool()>& done, int milliseconds = 10000);
// Writes the component as <snapshot folder>/<name>.png.
void writeSnapshot(juce::Component& component, const std::string& name);
