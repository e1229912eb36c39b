/*
 * Runs the Python unit simulator as a child process and talks to it through a temporary folder:
 * commands go over a Unix socket, one connection each, and received traffic is read back from a
 * capture file of JSON lines. The constructor starts the process and polls the socket until it
 * answers, which sets the ready flag. Readers parse the capture afresh on each call, so they see
 * what has been written by then.
 */
#include "SimulatedUnit.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <thread>

namespace
{
juce::String simulatorScript()
{
    return juce::String(VELLACOR_SOURCE_DIR) + "/Tools/UnitSimulator/unit_simulator.py";
}

// Returns the answer line, or an empty string if the socket cannot be opened, reached or written.
juce::String sendControl(const juce::File& socketFile, const juce::String& line)
{
    const int handle = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (handle < 0)
        return {};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketFile.getFullPathName().copyToUTF8(address.sun_path, sizeof(address.sun_path) - 1);
    // Limits each receive to 3 s, not the answer as a whole.
    timeval timeout{3, 0};
    ::setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    std::string answer;
    if (::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
    {
        const std::string text = line.toStdString() + "\n";
        // With MSG_NOSIGNAL a simulator that has already gone yields an error here instead of a
        // SIGPIPE that would end the test program.
        if (::send(handle, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size()))
        {
            char buffer[4096];
            // A stream may deliver the line in pieces, so reading goes on until a newline, a
            // closed connection or a timeout.
            for (ssize_t got; answer.find('\n') == std::string::npos && (got = ::recv(handle, buffer, sizeof(buffer), 0)) > 0;)
                answer.append(buffer, static_cast<size_t>(got));
        }
    }
    ::close(handle);
    return answer;
}
} // namespace

SimulatedUnit::SimulatedUnit(const std::string& netns, const std::string& unitAddress, const juce::StringArray& extra)
    : address(unitAddress)
{
    folder = juce::File::createTempFile("vlc-sim");
    folder.createDirectory();
    juce::StringArray arguments;
    if (!netns.empty())
        arguments.addArray(juce::StringArray{"ip", "netns", "exec", netns.c_str()});
    arguments.addArray(juce::StringArray{"python3", simulatorScript(),
                                "--address", unitAddress.c_str(), "--discovery-bind", "0.0.0.0",
                                "--control", folder.getChildFile("control.sock").getFullPathName(),
                                "--capture", folder.getChildFile("capture.jsonl").getFullPathName(),
                                "--time-limit", "120"});
    arguments.addArray(extra);
    // Flags of 0 ask for no output, so the child cannot stall on a pipe that nobody reads.
    if (!process.start(arguments, 0))
        return;
    for (int attempt = 0; attempt < 200 && !ready; ++attempt) // up to 10 s on a loaded machine
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ready = sendControl(folder.getChildFile("control.sock"), "{\"cmd\": \"get\"}").contains("\"ok\": true");
    }
}

SimulatedUnit::~SimulatedUnit()
{
    // Asks first and kills only after 3 s. The folder goes last, because the simulator keeps its
    // socket and capture there.
    sendControl(folder.getChildFile("control.sock"), "{\"cmd\": \"quit\"}");
    if (!process.waitForProcessToFinish(3000))
        process.kill();
    folder.deleteRecursively();
}

juce::var SimulatedUnit::command(const juce::String& json)
{
    return juce::JSON::parse(sendControl(folder.getChildFile("control.sock"), json));
}

std::vector<juce::var> SimulatedUnit::events(const juce::String& kind) const
{
    std::vector<juce::var> records;
    juce::StringArray lines;
    folder.getChildFile("capture.jsonl").readLines(lines);
    for (const auto& line : lines)
    {
        const auto record = juce::JSON::parse(line);
        // A line that is not a complete JSON object, such as one still being written, is skipped.
        if (record.isObject() && (kind.isEmpty() || record["event"].toString() == kind))
            records.push_back(record);
    }
    return records;
}

juce::StringArray SimulatedUnit::requestPaths() const
{
    juce::StringArray paths;
    for (const auto& record : events("request"))
        paths.add(record["path"].toString());
    return paths;
}
