// The one description of the plug-in's controls and how they map onto the unit's.
// Four index spaces name the same controls; the conversions between them live here only:
//   control index  0..8 the knobs in parameter order, 9 Bypass, 10 Hz60, 11 Hz120, 12 EqComp
//   unit control   the unit's own number for a control (the knob map below)
//   button id      MyImageButton's id: 1 Bypass, 2 Deactivate, 3 Hz60, 4 Hz120, 5 EqComp
//   switch index   the entry of GlobalData::switchChanged
#pragma once

#include <atomic>

#include "../Modules/GlobalData/GlobalData.h"

namespace ControlMap
{
constexpr int knobCount = 9;
constexpr int controlCount = 13;
constexpr int unitControls[controlCount] = {1, 3, 5, 7, 9, 2, 4, 6, 8, 0, 10, 11, 12};

constexpr int unitControl(int control)
{
    return control >= 0 && control < controlCount ? unitControls[control] : -1;
}

enum ButtonId
{
    bypassId = 1,
    deactivateId = 2,
    hz60Id = 3,
    hz120Id = 4,
    eqCompId = 5
};

enum class ButtonLook
{
    lamp,  // dark lamp while the switch is 1, lit while 0
    lever  // lever down while 1, up while 0
};

// One switch of the panel. Deactivate is not sent to the unit: it has no control index,
// unit control or switch index (-1), and its state name is "Deactivate".
struct Switch
{
    int control;
    int unitControl;
    int buttonId;
    int switchIndex;
    const char* stateName;
    ButtonLook look;
    // The switch's value in GlobalData, 0 or 1.
    int (*read)(const GlobalData&);
    // Stores a value without asking for it to be sent (it came from the unit or a restore
    // that raises its own flags).
    void (*store)(GlobalData&, int);
    // Stores a value the user chose on the panel, with whatever that asks for.
    void (*choose)(GlobalData&, int);
};

// In the order the unit requests list them: Bypass, Hz60, Hz120, EqComp; then Deactivate.
inline const Switch switches[] = {
    {9, 0, bypassId, GlobalData::bypassSwitch, "Bypass", ButtonLook::lamp,
     [](const GlobalData& d) { return d.bypass.load(); }, [](GlobalData& d, int v) { d.bypass = v; },
     [](GlobalData& d, int v) { d.SetBypass(v); }},
    {10, 10, hz60Id, GlobalData::hz60Switch, "Hz60", ButtonLook::lamp,
     [](const GlobalData& d) { return d.hz60.load(); }, [](GlobalData& d, int v) { d.hz60 = v; },
     [](GlobalData& d, int v) { d.SetHz60(v); }},
    {11, 11, hz120Id, GlobalData::hz120Switch, "Hz120", ButtonLook::lamp,
     [](const GlobalData& d) { return d.hz120.load(); }, [](GlobalData& d, int v) { d.hz120 = v; },
     [](GlobalData& d, int v) { d.SetHz120(v); }},
    {12, 12, eqCompId, GlobalData::eqCompSwitch, "EqComp", ButtonLook::lamp,
     [](const GlobalData& d) { return d.eqComp.load(); }, [](GlobalData& d, int v) { d.eqComp = v; },
     [](GlobalData& d, int v) { d.SetEqComp(v); }},
    {-1, -1, deactivateId, -1, "Deactivate", ButtonLook::lever,
     [](const GlobalData& d) { return d.deactivate ? 1 : 0; }, [](GlobalData& d, int v) { d.deactivate = v == 1; },
     [](GlobalData& d, int v) {
         d.deactivate = v == 1;
         // Switching it off sends the unit the panel's knobs again.
         if (v == 0)
             d.sendScaledRequest = true;
         d.resizeRequest = true;
     }},
};

// The four switches that go to the unit (the first four entries).
constexpr int sentSwitchCount = 4;

// The switch with that button id, or null.
inline const Switch* switchByButton(int buttonId)
{
    for (const auto& sw : switches)
        if (sw.buttonId == buttonId)
            return &sw;
    return nullptr;
}

// The switch with that control index (9..12), or null.
inline const Switch* switchByControl(int control)
{
    for (const auto& sw : switches)
        if (sw.control >= 0 && sw.control == control)
            return &sw;
    return nullptr;
}

template <typename Function> void forEachSentSwitch(Function&& function)
{
    for (int i = 0; i < sentSwitchCount; ++i)
        function(switches[i]);
}
} // namespace ControlMap
