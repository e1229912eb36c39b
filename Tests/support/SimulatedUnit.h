// A simulated unit for tests: starts the Python simulator (in one of the bench's unit
// namespaces, or here when netns is empty), drives it through its control socket and
// reads its capture.
#pragma once

#include <string>
#include <vector>

#include <juce_core/juce_core.h>

class SimulatedUnit
{
public:
    // netns: "vlc-unit1"..., or empty; address: the unit's address; extra: further simulator options.
    SimulatedUnit(const std::string& netns, const std::string& address, const juce::StringArray& extra = {});
    ~SimulatedUnit();

    bool running() const { return ready; }
    // Sends one control command (a JSON object text without the "cmd" key merged in by the caller).
    juce::var command(const juce::String& json);
    // Every capture record so far, optionally only those of one event kind.
    std::vector<juce::var> events(const juce::String& kind = {}) const;
    // The request paths the unit received, in order.
    juce::StringArray requestPaths() const;
    // The capture file (JSON lines), for reading raw bytes that a juce::var cannot hold (NULs).
    juce::File captureFile() const { return folder.getChildFile("capture.jsonl"); }

    const std::string address;

private:
    juce::File folder;
    juce::ChildProcess process;
    bool ready = false;
};

// The bench's addresses (scripts/netbench).
namespace Bench
{
constexpr const char* dutAddress = "10.77.0.1";
constexpr const char* unit1 = "10.77.0.2";
constexpr const char* unit2 = "10.77.0.3";
constexpr const char* silentDrop = "10.77.0.250";
} // namespace Bench
