// What goes to the unit: changed knobs and switches in one "/knob?" request at most every
// 100 ms, a full push after a restored state, the scaled request, setting 13 and balance.
#include "PluginProcessor.h"

#include <climits>
#include <cmath>

#include "../Modules/GlobalData/Clock.h"
#include "../Modules/GlobalData/TextConversions.h"
#include "../Modules/TCPIP/UnitProtocol.h"
#include "SendThrottle.h"

namespace
{
constexpr int scaledKnobs = 6;
// In this row of the unit's values, SendChangedValues reads three separate settings from the
// current, maximum and minimum columns, not a range.
constexpr int settingsRow = 7;

int truncated(float value)
{
    if (!(value > static_cast<float>(INT_MIN)))
        return INT_MIN;
    if (!(value < static_cast<float>(INT_MAX)))
        return INT_MAX;
    return static_cast<int>(value);
}
} // namespace

// Refreshes currentKnobValues only. sentKnobValues stays as it is, so a knob that has moved since
// its last send differs and gets listed by SendChangedValues.
void OndravexProcessor::RememberSentValues()
{
    for (int i = 0; i < productDescription->knobCount && i < ControlMap::knobCount; ++i)
        currentKnobValues[i] = GetKnobValue(i);
}

// Call it after currentKnobValues[control] has its new value: the unit's number is tied to that
// position and holds only while the knob stays there.
void OndravexProcessor::rememberUnitValue(int control, float unitValue)
{
    fromUnit[control] = true;
    unitPosition[control] = currentKnobValues[control];
    unitNumber[control] = unitValue;
}

// A control still at the position the unit gave it returns the unit's own number, free of rounding
// on the way through 0..1. Otherwise the position is spread over the unit's range: 0.25 between
// -10 and 10 gives 0.25 * 20 - 10 = -5.
bool OndravexProcessor::unitValueOf(int control, float& value) const
{
    if (fromUnit[control] && currentKnobValues[control] == unitPosition[control])
    {
        value = unitNumber[control];
        return true;
    }
    const int u = ControlMap::unitControl(control);
    const float maximum = link->values.value(u, DeviceValues::maximum);
    const float minimum = link->values.value(u, DeviceValues::minimum);
    // Written as a negation so that a NaN limit fails too; the second test refuses a range whose
    // width overflows.
    if (!(maximum > minimum) || !std::isfinite(maximum - minimum))
        return false; // no range: nothing sensible to send
    value = currentKnobValues[control] * (maximum - minimum) + minimum;
    return std::isfinite(value);
}

// Joins control/value pairs with "/". The first value keeps its fraction, later ones are cut to
// integers: unit controls 3 and 5 with 1.5 and 2.7 give "3/", the text of 1.5, then "/5/2". Pass
// only controls that unitValueOf accepts, since its result is not tested here and a refused
// control would go out as 0.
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
    // Tested before stateArrived, so even a restored state waits for the request in progress.
    if (link->KnobRequestPending())
        return false; // the unit still works on the last one; this list goes with the next
    if (stateArrived)
        return true;
    return ThrottleDue(globalData->lastSendTime, systemMillisNow());
}

int OndravexProcessor::sendControls(const std::vector<int>& controls)
{
    // Controls without a usable range are left out and not marked as sent, so a changed one is
    // listed again at later ticks.
    std::vector<int> sendable;
    for (const int control : controls)
    {
        float value = 0.0f;
        if (unitValueOf(control, value))
            sendable.push_back(control);
    }
    if (sendable.empty())
        return 0;
    const std::string path = knobRequest(sendable);
    // The values count as sent before the unit has replied. If the request fails, its controls
    // come back through retryFailedControls.
    for (const int control : sendable)
    {
        sentKnobValues[control] = currentKnobValues[control];
        if (const auto* sw = ControlMap::switchByControl(control))
            globalData->switchChanged[static_cast<size_t>(sw->switchIndex)] = false;
    }
    link->SendKnobRequest(path, sendable);
    return static_cast<int>(sendable.size());
}

// Sends all knobs and switches without asking sendIsDue. If WaitForRanges refuses, nothing here
// has changed yet, so stateArrived still stands.
void OndravexProcessor::SendAllKnobs()
{
    if (!WaitForRanges())
        return;
    std::vector<int> controls;
    for (int i = 0; i < productDescription->knobCount && i < ControlMap::knobCount; ++i)
        controls.push_back(i);
    ControlMap::forEachSentSwitch([this, &controls](const ControlMap::Switch& sw) {
        currentKnobValues[sw.control] = static_cast<float>(sw.read(*globalData));
        controls.push_back(sw.control);
    });
    stateArrived = false;
    // The unit now holds the plug-in's values: loading its earlier ones would undo the push.
    deviceValuesLoaded = true;
    sendControls(controls);
}

// Moves a knob to where the unit has it. With minimum -10, scale 0.05 and current 0, the position
// is (0 + 10) * 0.05 = 0.5. A zero scale or a result that isn't finite leaves the knob alone.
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
    storeKnobValue(knob, position);
    // Reads the stored value back, so both arrays hold exactly what GetKnobValue will return later
    // and the knob counts as unchanged.
    currentKnobValues[knob] = sentKnobValues[knob] = GetKnobValue(knob);
    rememberUnitValue(knob, current);
}

// Takes over switch states reported by the unit, except where a plug-in change still waits to be
// sent. Each report is applied once: without appliedDeviceValues, an old report still in the table
// would turn a switch back as soon as its send has cleared switchChanged.
void OndravexProcessor::showUnitSwitches()
{
    ControlMap::forEachSentSwitch([this](const ControlMap::Switch& sw) {
        if (globalData->switchChanged[static_cast<size_t>(sw.switchIndex)])
            return;
        const float reported = link->values.value(sw.unitControl, DeviceValues::current);
        if (reported == appliedDeviceValues[sw.unitControl])
            return;
        const int state = truncated(reported);
        appliedDeviceValues[sw.unitControl] = reported;
        // Saved states and presets follow the panel; the unit needs no echo of its own change.
        sw.store(*globalData, state);
        currentKnobValues[sw.control] = sentKnobValues[sw.control] = static_cast<float>(state);
        rememberUnitValue(sw.control, reported);
    });
}

// Puts failed controls back in line by the route each kind uses: a switch through its flag, a knob
// through a sent value that equals nothing.
void OndravexProcessor::retryFailedControls()
{
    if (!link->HasFailedControls())
        return;
    for (const int control : link->TakeFailedControls())
    {
        if (const auto* sw = ControlMap::switchByControl(control))
            globalData->switchChanged[static_cast<size_t>(sw->switchIndex)] = true;
        else
            sentKnobValues[control] = std::nanf(""); // differs from anything: listed again
    }
}

bool OndravexProcessor::nothingChanged() const
{
    const GlobalData& data = *globalData;
    if (link->values.Version() != seenUnitVersion || link->HasFailedControls() || data.knob13Changed ||
        data.balanceChanged)
        return false;
    // The negated equality makes the NaN from retryFailedControls count as a change. knobChanged
    // matters only while the editor is closed, because only then does SendChangedValues use it.
    for (int i = 0; i < ControlMap::knobCount; ++i)
        if (!(currentKnobValues[i] == sentKnobValues[i]) || (!editorOpen && data.knobChanged[static_cast<size_t>(i)]))
            return false;
    for (const auto& changed : data.switchChanged)
        if (changed)
            return false;
    return true;
}

// One tick of the exchange with the unit: take back failed controls, take over the unit's knob
// changes, list the plug-in's, then send the list if allowed. Returns -5 while the ranges are
// missing and 1 otherwise, even when nothing was sent.
int OndravexProcessor::SendChangedValues()
{
    if (!WaitForRanges())
        return -5;
    // The idle tick: no lock, no allocation, no text.
    if (nothingChanged())
        return 1;
    // Noted before the values are read, so a version that moves on during this pass is seen as new
    // at the next tick.
    seenUnitVersion = link->values.Version();
    retryFailedControls();

    GlobalData& data = *globalData;
    const bool held = data.deactivate; // nothing goes to a deactivated unit; changes wait
    std::vector<int> controls;
    for (int i = 0; i < productDescription->knobCount && i < ControlMap::knobCount; ++i)
    {
        const int u = ControlMap::unitControl(i);
        const auto slot = static_cast<size_t>(i);
        // A knob the unit reports as changed is not listed in this tick, so a turn at the unit
        // goes ahead of a waiting plug-in value.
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
            storeKnobValue(i, juce::jlimit(0.0f, 1.0f, data.knobValues[slot].load()));
            currentKnobValues[i] = GetKnobValue(i);
            controls.push_back(i);
        }
    }
    ControlMap::forEachSentSwitch([this, &data, &controls](const ControlMap::Switch& sw) {
        if (!data.switchChanged[static_cast<size_t>(sw.switchIndex)])
            return;
        controls.push_back(sw.control);
        currentKnobValues[sw.control] = static_cast<float>(sw.read(data));
    });
    // Must run before sendControls clears the flags, so that the switches just listed keep the
    // plug-in's state.
    showUnitSwitches();

    // sendControls comes last because it does the sending. If an earlier test fails the list is
    // dropped, but the differing values and raised flags remain and build it again at a later
    // tick.
    if (!controls.empty() && !held && sendIsDue() && sendControls(controls) > 0)
    {
        stateArrived = false;
        data.lastSendTime = systemMillisNow();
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

// Queues the first knobs as 0..255 values, so position 0.5 goes out as 127.5. It bypasses the
// throttle and the record of sent values, and a failure is not repeated.
void OndravexProcessor::SendKnobsScaled()
{
    std::string path = UnitProtocol::knobPath;
    for (int i = 0; i < scaledKnobs; ++i)
        path += intToString(ControlMap::unitControl(i)) + "/" + floatToString(GetKnobValue(i) * 255.0f) + "/";
    link->Send(path);
}
