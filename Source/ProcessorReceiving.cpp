// What comes back from the unit: its values and ranges into the knobs and switches.
#include "PluginProcessor.h"

#include "ControlMap.h"

bool OndravexProcessor::WaitForRanges()
{
    if (link->values.rangesKnown())
        return true;
    link->RequestRanges();
    return false;
}

void OndravexProcessor::LoadDeviceValuesIntoGui()
{
    if (!WaitForRanges())
        return;
    const auto table = link->values.snapshot();
    for (int i = 0; i < productDescription->knobCount && i < ControlMap::knobCount; ++i)
    {
        const int u = ControlMap::unitControl(i);
        const float scale = link->values.scale(u);
        if (scale == 0.0f)
            continue; // a row without a range has no position to show
        const auto& row = table[static_cast<size_t>(u)];
        const float position = (row[DeviceValues::current] - row[DeviceValues::minimum]) * scale;
        storeKnobValue(i, position);
        globalData->knobValues[static_cast<size_t>(i)] = position;
        appliedDeviceValues[u] = row[DeviceValues::current];
        currentKnobValues[i] = GetKnobValue(i);
        rememberUnitValue(i, row[DeviceValues::current]);
        // Sent as nothing yet: the next send lists every knob that is not at 0 and gives the
        // unit its own numbers back, so connecting changes nothing on the unit.
        sentKnobValues[i] = 0.0f;
    }
    ControlMap::forEachSentSwitch([this, &table](const ControlMap::Switch& sw) {
        const float reported = table[static_cast<size_t>(sw.unitControl)][DeviceValues::current];
        const int state = reported == 1.0f ? 1 : 0;
        // Marked for sending: the unit gets its own switch values back with the knobs.
        sw.choose(*globalData, state);
        appliedDeviceValues[sw.unitControl] = reported;
        currentKnobValues[sw.control] = static_cast<float>(state);
        rememberUnitValue(sw.control, reported);
    });
    deviceValuesLoaded = true;
}
