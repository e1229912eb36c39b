// Processors on the test thread, which ScopedJuceInitialiser_GUI makes the message
// thread; no message loop runs, so a processor's timer ticks only when a test calls it.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "Source/PluginProcessor.h"

// Sizes KnobValues and bounds the loops below, so knob indexes run from 0 to 8.
constexpr int knobCount = 9;
using KnobValues = std::array<float, knobCount>;

// Sets the knobs through SetKnobValue and not through the slots in GlobalData that setParameter
// fills.
inline void setKnobs(OndravexProcessor& processor, const KnobValues& values)
{
    for (int i = 0; i < knobCount; ++i)
        processor.SetKnobValue(i, values[static_cast<size_t>(i)]);
}

// Reads the knobs themselves, which can differ from data.knobValues right after a setParameter
// call.
inline KnobValues knobsOf(OndravexProcessor& processor)
{
    KnobValues values{};
    for (int i = 0; i < knobCount; ++i)
        values[static_cast<size_t>(i)] = processor.GetKnobValue(i);
    return values;
}

// The four switches in the order Hz60, Hz120, EqComp, Bypass, as a text such as "1010".
inline std::string switchesOf(const GlobalData& data)
{
    // The text has four characters as long as each switch holds a single digit.
    return std::to_string(data.hz60.load()) + std::to_string(data.hz120.load()) +
           std::to_string(data.eqComp.load()) + std::to_string(data.bypass.load());
}

// Uses the order of switchesOf, so a position means the same switch in both texts. "1011" says
// that Hz60, EqComp and Bypass were flagged.
inline std::string changedSwitchesOf(const GlobalData& data)
{
    std::string text;
    // Naming the slots fixes the order of the text, whatever numbers the enum gives them.
    for (auto i : {GlobalData::hz60Switch, GlobalData::hz120Switch, GlobalData::eqCompSwitch,
                   GlobalData::bypassSwitch})
        text += data.switchChanged[static_cast<size_t>(i)] ? "1" : "0";
    return text;
}

// Sets the switches from a text such as "1010", with no changed flags raised.
inline void setSwitches(OndravexProcessor& processor, const std::string& values)
{
    auto& data = *processor.GetGlobalData();
    // The order of these pointers must match switchesOf, or a text would not read back as it was
    // set.
    std::atomic<int>* fields[] = {&data.hz60, &data.hz120, &data.eqComp, &data.bypass};
    // '1' - '0' is 1. The loop reads four characters whatever the length, so the text must have at
    // least four.
    for (size_t i = 0; i < 4; ++i)
        *fields[i] = values[i] - '0';
    // Clears flags left by earlier changes too, so a later check sees new ones alone.
    for (auto& flag : data.switchChanged)
        flag = false;
}

inline void setDeactivated(OndravexProcessor& processor, bool deactivated)
{
    processor.GetGlobalData()->deactivate = deactivated;
}

// Binary mode keeps \r\n as it is on every platform. A file that cannot be opened gives an empty
// string and no error.
inline std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Records what the host hears about parameters, one line per call.
class HostLog : public juce::AudioProcessorListener
{
public:
    // Grows in call order, so one comparison checks the values and the nesting of begin, value and
    // end.
    std::string lines;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        // juce::String gives "0.25" and "1", where std::to_string would give "0.250000" and
        // "1.000000".
        lines += "value " + std::to_string(index) + " " + juce::String(value).toStdString() + "\n";
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        lines += "begin " + std::to_string(index) + "\n";
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        lines += "end " + std::to_string(index) + "\n";
    }
    // The base class requires this override. Changes reported here leave no line in the log.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
};

// The preset file of exampleKnobs with the switches "1010".
inline const std::string examplePreset = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                         "\r\n"
                                         "<Root>\r\n"
                                         "  <Knob0>0</Knob0>\r\n"
                                         "  <Knob1>0.5</Knob1>\r\n"
                                         "  <Knob2>0.37</Knob2>\r\n"
                                         "  <Knob3>1</Knob3>\r\n"
                                         "  <Knob4>0.25</Knob4>\r\n"
                                         "  <Knob5>0.1</Knob5>\r\n"
                                         "  <Knob6>0.99</Knob6>\r\n"
                                         "  <Knob7>0.01</Knob7>\r\n"
                                         "  <Knob8>0.75</Knob8>\r\n"
                                         "  <Hz60>1</Hz60>\r\n"
                                         "  <Hz120>0</Hz120>\r\n"
                                         "  <EqComp>1</EqComp>\r\n"
                                         "  <Bypass>0</Bypass>\r\n"
                                         "</Root>\r\n";
// These must agree with examplePreset index by index, for example 0.37 for Knob2 and 0.99 for
// Knob6.
inline const KnobValues exampleKnobs{0.0f, 0.5f, 0.37f, 1.0f, 0.25f, 0.1f, 0.99f, 0.01f, 0.75f};
