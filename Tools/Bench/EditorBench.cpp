// Measures the editor in process against a connected unit: its constructor, the time until the
// main page shows, the CPU it takes while the needle follows the meter, and the memory each
// editor adds. Runs under Xvfb in the bench's namespace, with the unit's address stored:
//   VellacorEditorBench <measure ms>
// Prints "EDITOR <first ctor ms> <first main ms> <reopen ctor ms> <reopen main ms> <CPU %>
// <first editor kB> <second editor kB>".
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <unistd.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "Source/PluginEditor.h"
#include "Source/PluginProcessor.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the message loop until done() or the time is up; true when done.
bool pumpUntil(const std::function<bool()>& done, int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done() && Clock::now() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

long residentKilobytes()
{
    for (const auto& line : juce::StringArray::fromLines(juce::File("/proc/self/status").loadFileAsString()))
        if (line.startsWith("VmRSS:"))
            return line.fromFirstOccurrenceOf(":", false, false).trim().getLargeIntValue();
    return -1;
}

double cpuSeconds()
{
    const auto stat = juce::File("/proc/self/stat").loadFileAsString();
    const auto fields = juce::StringArray::fromTokens(stat.fromLastOccurrenceOf(")", false, false), " ", "");
    return static_cast<double>(fields[11].getLargeIntValue() + fields[12].getLargeIntValue()) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Opened
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double constructorMs = 0.0;
    double mainPageMs = -1.0;
};

Opened open(OndravexProcessor& processor)
{
    Opened opened;
    const auto start = Clock::now();
    opened.editor.reset(processor.createEditorIfNeeded());
    opened.constructorMs = msSince(start);
    auto* editor = dynamic_cast<OndravexEditor*>(opened.editor.get());
    if (editor == nullptr)
        return opened;
    editor->addToDesktop(0);
    editor->setVisible(true);
    if (pumpUntil([editor] { return editor->GetEditorState() == OndravexEditor::mainPage && !editor->IsLoadingImages(); },
                  10000))
        opened.mainPageMs = msSince(start);
    return opened;
}

// A processor that found its stored unit and read its values.
std::unique_ptr<OndravexProcessor> connectedProcessor()
{
    auto processor = std::make_unique<OndravexProcessor>();
    auto& data = *processor->GetGlobalData();
    pumpUntil([&data] { return data.connected && data.devicePort != 0; }, 10000);
    pumpUntil([] { return false; }, 1000);
    return processor;
}
} // namespace

int main(int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const int measureMs = argc > 1 ? std::atoi(argv[1]) : 5000;

    auto first = connectedProcessor();
    if (!first->GetGlobalData()->connected)
    {
        std::printf("FAIL: no unit connected\n");
        return 1;
    }
    const long beforeFirst = residentKilobytes();
    auto firstOpen = open(*first);
    const long afterFirst = residentKilobytes();

    const double cpuBefore = cpuSeconds();
    const auto measureStart = Clock::now();
    pumpUntil([] { return false; }, measureMs);
    const double cpuPercent = 100.0 * (cpuSeconds() - cpuBefore) / (msSince(measureStart) / 1000.0);

    firstOpen.editor.reset();
    pumpUntil([] { return false; }, 300);
    auto reopened = open(*first);

    auto second = connectedProcessor();
    const long beforeSecond = residentKilobytes();
    auto secondOpen = open(*second);
    const long afterSecond = residentKilobytes();

    std::printf("EDITOR %.2f %.2f %.2f %.2f %.2f %ld %ld\n", firstOpen.constructorMs, firstOpen.mainPageMs,
                reopened.constructorMs, reopened.mainPageMs, cpuPercent, afterFirst - beforeFirst,
                afterSecond - beforeSecond);
    secondOpen.editor.reset();
    reopened.editor.reset();
    second.reset();
    first.reset();
    return 0;
}
