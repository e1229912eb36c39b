// What goes to the unit: changed knobs and switches in one "/knob?" request at most every
// 100 ms, a full push after a restored state, the scaled request, setting 13 and balance.
#include "PluginProcessor.h"

#include <chrono>
#include <climits>
#include <cmath>

#include "../Modules/GlobalData/TextConversions.h"
#include "../Modules/TCPIP/UnitProtocol.h"
#include "ControlMap.h"
#include "SendThrottle.h"

namespace
{
constexpr int firstSwitchControl = 9;
constexpr int scaledKnobs = 6;
constexpr int settingsRow = 7;

std::int64_t nowMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int truncated(float value)
{
    if (!(value > static_cast<float>(INT_MIN)))
        return INT_MIN;
    if (!(value < static_cast<float>(INT_MAX)))
        return INT_MAX;
    return static_cast<int>(value);
}
} // namespace

void OndravexProcessor::RememberSentValues()
{
    for (int i = 0; i < productDescription->knobCount && i < static_cast<int>(knobs.size()); ++i)
        currentKnobValues[i] = static_cast<float>(knobs[static_cast<size_t>(i)]->getValue());
}

bool OndravexProcessor::unitValueOf(int control, float& value) const
{
    if (fromUnit[control] && currentKnobValues[control] == sentKnobValues[control])
    {
        value = unitNumber[control];
        return true;
    }
    const int u = ControlMap::unitControl(control);
    const float maximum = link->values.value(u, DeviceValues::maximum);
    const float minimum = link->values.value(u, DeviceValues::minimum);
    if (!(maximum > minimum) || !std::isfinite(maximum - minimum))
        return false; // no range: nothing sensible to send
    value = currentKnobValues[control] * (maximum - minimum) + minimum;
    return std::isfinite(value);
}

std::string OndravexProcessor::knobRequest(const std::vector<int>& controls) const
{
    std::string path = UnitProtocol::knobPath;
    for (size_t n = 0; n < controls.size(); ++n)
    {
        float value = 0.0f;
        unitValueOf(controls[n], value);
        if (n > 0)
            path += "/";
        path += intToString(ControlMap::unitControl(controls[n])) + "/";
        path += n == 0 ? floatToString(value) : intToString(truncated(value));
    }
    return path;
}

bool OndravexProcessor::sendIsDue() const
{
    if (link->KnobRequestPending())
        return false; // the unit still works on the last one; this list goes with the next
    if (stateArrived)
        return true;
    return ThrottleDue(globalData->lastSendTime, nowMillis());
}

void OndravexProcessor::SendAllKnobs()
{
    if (!WaitForRanges())
        return;
    std::vector<int> controls;
    for (int i = 0; i < productDescription->knobCount; ++i)
        controls.push_back(i);
    for (const auto& sw : ControlMap::switches)
    {
        currentKnobValues[sw.control] = static_cast<float>(ControlMap::switchField(*globalData, sw.control).load());
        controls.push_back(sw.control);
    }
    std::vector<int> sendable;
    for (const int control : controls)
    {
        float value = 0.0f;
        if (unitValueOf(control, value))
            sendable.push_back(control);
    }
    const std::string path = knobRequest(sendable);
    for (const int control : sendable)
    {
        fromUnit[control] = fromUnit[control] && currentKnobValues[control] == sentKnobValues[control];
        sentKnobValues[control] = currentKnobValues[control];
    }
    stateArrived = false;
    // The unit now holds the plug-in's values: loading its earlier ones would undo the push.
    deviceValuesLoaded = true;
    if (!sendable.empty())
        link->SendKnobRequest(path, sendable);
}

void OndravexProcessor::takeUnitChanges(int knob, int unitControl)
{
    const float scale = link->values.scale(unitControl);
    const float current = link->values.value(unitControl, DeviceValues::current);
    const float position = (current - link->values.value(unitControl, DeviceValues::minimum)) * scale;
    if (scale == 0.0f || !std::isfinite(position))
        return;
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    setParameterNotifyingHost(knob, juce::jlimit(0.0f, 1.0f, position));
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    // The host now knows; the knob follows at once, so the change is not sent back.
    globalData->knobChanged[static_cast<size_t>(knob)] = false;
    auto& slider = *knobs[static_cast<size_t>(knob)];
    slider.setValue(position, juce::dontSendNotification);
    currentKnobValues[knob] = sentKnobValues[knob] = static_cast<float>(slider.getValue());
    fromUnit[knob] = true;
    unitNumber[knob] = current;
}

void OndravexProcessor::showUnitSwitches()
{
    for (const auto& sw : ControlMap::switches)
    {
        if (globalData->switchChanged[static_cast<size_t>(sw.changedIndex)])
            continue;
        const float reported = link->values.value(sw.unitControl, DeviceValues::current);
        if (reported == appliedDeviceValues[sw.unitControl])
            continue;
        const int state = truncated(reported);
        if (auto* button = GetSwitchButton(sw.buttonId))
            button->SetState(state);
        appliedDeviceValues[sw.unitControl] = reported;
        // Saved states and presets follow the panel; the unit needs no echo of its own change.
        ControlMap::switchField(*globalData, sw.control) = state;
        currentKnobValues[sw.control] = sentKnobValues[sw.control] = static_cast<float>(state);
        fromUnit[sw.control] = true;
        unitNumber[sw.control] = reported;
    }
}

void OndravexProcessor::retryFailedControls()
{
    for (const int control : link->TakeFailedControls())
    {
        if (control >= firstSwitchControl)
        {
            for (const auto& sw : ControlMap::switches)
                if (sw.control == control)
                    globalData->switchChanged[static_cast<size_t>(sw.changedIndex)] = true;
        }
        else
            sentKnobValues[control] = std::nanf(""); // differs from anything: listed again
    }
}

int OndravexProcessor::SendChangedValues()
{
    retryFailedControls();
    if (!WaitForRanges())
        return -5;

    GlobalData& data = *globalData;
    const bool held = data.deactivate; // nothing goes to a deactivated unit; changes wait
    std::vector<int> controls;
    for (int i = 0; i < productDescription->knobCount && i < static_cast<int>(knobs.size()); ++i)
    {
        const int u = ControlMap::unitControl(i);
        const auto slot = static_cast<size_t>(i);
        if (link->values.value(u, DeviceValues::changed) != 0.0f)
        {
            data.knobTouched[slot] = true;
            takeUnitChanges(i, u);
            continue;
        }
        data.knobTouched[slot] = false;
        if (!(currentKnobValues[i] == sentKnobValues[i]))
            controls.push_back(i);
        else if (!editorOpen && !held && data.knobChanged[slot].exchange(false))
        {
            auto& knob = *knobs[slot];
            knob.setValue(juce::jlimit(0.0f, 1.0f, data.knobValues[slot].load()), juce::dontSendNotification);
            currentKnobValues[i] = static_cast<float>(knob.getValue());
            controls.push_back(i);
        }
    }
    for (const auto& sw : ControlMap::switches)
        if (data.switchChanged[static_cast<size_t>(sw.changedIndex)])
        {
            controls.push_back(sw.control);
            currentKnobValues[sw.control] = static_cast<float>(ControlMap::switchField(data, sw.control).load());
        }
    showUnitSwitches();

    std::vector<int> sendable;
    for (const int control : controls)
    {
        float value = 0.0f;
        if (unitValueOf(control, value))
            sendable.push_back(control);
    }
    if (!sendable.empty() && !held && sendIsDue())
    {
        const std::string path = knobRequest(sendable);
        for (const int control : sendable)
        {
            // A host value equal to what the unit reported changes nothing: it stays the unit's number.
            fromUnit[control] = fromUnit[control] && currentKnobValues[control] == sentKnobValues[control];
            sentKnobValues[control] = currentKnobValues[control];
            for (const auto& sw : ControlMap::switches)
                if (sw.control == control)
                    data.switchChanged[static_cast<size_t>(sw.changedIndex)] = false;
        }
        stateArrived = false;
        link->SendKnobRequest(path, sendable);
        data.lastSendTime = nowMillis();
    }

    if (data.knob13Changed.exchange(false))
        link->Send(UnitProtocol::knob13Path + intToString(truncated(data.knob13Value)));
    if (data.balanceChanged.exchange(false))
        link->Send(UnitProtocol::balancePath + floatToString(data.balance));
    else
    {
        data.knob13Value = link->values.value(settingsRow, DeviceValues::current);
        data.deviceValue1 = link->values.value(settingsRow, DeviceValues::maximum);
        data.deviceValue2 = link->values.value(settingsRow, DeviceValues::minimum);
    }
    return 1;
}

void OndravexProcessor::SendKnobsScaled()
{
    if (!knobsCreated)
        return;
    std::string path = UnitProtocol::knobPath;
    for (int i = 0; i < scaledKnobs && i < static_cast<int>(knobs.size()); ++i)
        path += intToString(ControlMap::unitControl(i)) + "/" +
                floatToString(static_cast<float>(knobs[static_cast<size_t>(i)]->getValue()) * 255.0f) + "/";
    link->Send(path);
}
