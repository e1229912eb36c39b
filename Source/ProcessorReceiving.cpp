// What comes back from the unit: its values and ranges into the knobs and switches.
#include "PluginProcessor.h"

#include "ControlMap.h"

bool OndravexProcessor::WaitForRanges()
{
    if (link->values.rangesKnown())
        return true;
    link->StartPoll(true);
    return false;
}

void OndravexProcessor::LoadDeviceValuesIntoGui()
{
    if (!WaitForRanges())
        return;
    const auto table = link->values.snapshot();
    for (int i = 0; i < productDescription->knobCount && i < static_cast<int>(knobs.size()); ++i)
    {
        const int u = ControlMap::unitControl(i);
        const float scale = link->values.scale(u);
        if (scale == 0.0f)
            continue; // a row without a range has no position to show
        const auto& row = table[static_cast<size_t>(u)];
        const float position = (row[DeviceValues::current] - row[DeviceValues::minimum]) * scale;
        auto& knob = *knobs[static_cast<size_t>(i)];
        knob.setValue(position, juce::sendNotificationAsync);
        globalData->knobValues[static_cast<size_t>(i)] = position;
        appliedDeviceValues[u] = row[DeviceValues::current];
        currentKnobValues[i] = sentKnobValues[i] = static_cast<float>(knob.getValue());
        fromUnit[i] = true;
        unitNumber[i] = row[DeviceValues::current];
    }
    for (const auto& sw : ControlMap::switches)
    {
        const float reported = table[static_cast<size_t>(sw.unitControl)][DeviceValues::current];
        const int state = reported == 1.0f ? 1 : 0;
        if (auto* button = GetSwitchButton(sw.buttonId))
            button->SetState(state);
        // The unit already has these values: stored without marking them for sending.
        ControlMap::switchField(*globalData, sw.control) = state;
        appliedDeviceValues[sw.unitControl] = reported;
        currentKnobValues[sw.control] = sentKnobValues[sw.control] = static_cast<float>(state);
        fromUnit[sw.control] = true;
        unitNumber[sw.control] = reported;
    }
    deviceValuesLoaded = true;
}
