// The one description of the plug-in's controls: how they map onto the unit's, how the
// switches are kept in presets and the state, and how their buttons look on the panel.
// Four index spaces name the same controls; the conversions between them live here only:
//   control index  0..8 the knobs in parameter order, 9 Bypass, 10 Hz60, 11 Hz120, 12 EqComp
//   unit control   the unit's own number for a control (the knob map below)
//   button id      MyImageButton's id: 1 Bypass, 2 Deactivate, 3 Hz60, 4 Hz120, 5 EqComp
//   switch index   the entry of GlobalData::switchChanged
#pragma once

#include <atomic>
#include <iterator>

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
    lamp, // dark lamp while the switch is 1, lit while 0
    lever // lever down while 1, up while 0
};

// Where a switch is kept and how a kept value comes back.
enum class Storing
{
    // Presets and the plug-in's state; a kept value comes back as if chosen on the panel.
    presetsAndState,
    // The plug-in's state only; only a kept 1 comes back, so a restore never wakes the plug-in.
    stateOnly
};

// One switch of the panel. Deactivate is not sent to the unit: it has no control index,
// unit control or switch index (-1).
struct Switch
{
    int control;
    int unitControl;
    int buttonId;
    int switchIndex;
    // Its element in presets and the state, and that element's place after the knobs' elements.
    const char* stateName;
    int stateOrder;
    Storing storing;
    // Its button on the panel.
    const char* componentId;
    ButtonLook look;
    // Where it sits on the panel, in panel pixels before the editor's scaling; it is square.
    int panelX, panelY, panelSize;
    // The switch's value in GlobalData, 0 or 1.
    int (*read)(const GlobalData&);
    // Stores a value without asking for it to be sent (it came from the unit or a restore
    // that raises its own flags).
    void (*store)(GlobalData&, int);
    // Stores a value the user chose on the panel, with whatever that asks for.
    void (*choose)(GlobalData&, int);
};

// How the table's rows reach GlobalData.
namespace access
{
template <std::atomic<int> GlobalData::*value> int read(const GlobalData& d)
{
    return (d.*value).load();
}

template <std::atomic<int> GlobalData::*value> void store(GlobalData& d, int v)
{
    d.*value = v;
}

template <void (GlobalData::*set)(int)> void choose(GlobalData& d, int v)
{
    (d.*set)(v);
}

inline int readDeactivate(const GlobalData& d)
{
    return d.deactivate ? 1 : 0;
}

inline void storeDeactivate(GlobalData& d, int v)
{
    d.deactivate = v == 1;
}

inline void chooseDeactivate(GlobalData& d, int v)
{
    d.deactivate = v == 1;
    // Switching it off sends the unit the panel's knobs again.
    if (v == 0)
        d.sendScaledRequest = true;
    d.resizeRequest = true;
}
} // namespace access

// In the order the unit requests list them: Bypass, Hz60, Hz120, EqComp; then Deactivate.
// A row: control, unit control, button id, switch index, state name and place, storing,
// component id, look, panel place and size; read, store, choose.
inline constexpr Switch switches[] = {
    {9, 0, bypassId, GlobalData::bypassSwitch, "Bypass", 4, Storing::presetsAndState, "bypass",
     ButtonLook::lamp, 59, 24, 40, access::read<&GlobalData::bypass>, access::store<&GlobalData::bypass>,
     access::choose<&GlobalData::SetBypass>},
    {10, 10, hz60Id, GlobalData::hz60Switch, "Hz60", 1, Storing::presetsAndState, "hz60", ButtonLook::lamp,
     59, 87, 40, access::read<&GlobalData::hz60>, access::store<&GlobalData::hz60>,
     access::choose<&GlobalData::SetHz60>},
    {11, 11, hz120Id, GlobalData::hz120Switch, "Hz120", 2, Storing::presetsAndState, "hz120",
     ButtonLook::lamp, 93, 87, 40, access::read<&GlobalData::hz120>, access::store<&GlobalData::hz120>,
     access::choose<&GlobalData::SetHz120>},
    {12, 12, eqCompId, GlobalData::eqCompSwitch, "EqComp", 3, Storing::presetsAndState, "eqComp",
     ButtonLook::lamp, 523, 87, 40, access::read<&GlobalData::eqComp>, access::store<&GlobalData::eqComp>,
     access::choose<&GlobalData::SetEqComp>},
    {-1, -1, deactivateId, -1, "Deactivate", 0, Storing::stateOnly, "deactivate", ButtonLook::lever, 677, 96,
     45, access::readDeactivate, access::storeDeactivate, access::chooseDeactivate},
};

constexpr int switchCount = static_cast<int>(std::size(switches));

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

// Every switch in the order of their elements in presets and the state, which files and
// hosts keep: a changed order changes the stored bytes.
template <typename Function> void forEachSwitchInStateOrder(Function&& function)
{
    for (int order = 0; order < switchCount; ++order)
        for (const auto& sw : switches)
            if (sw.stateOrder == order)
                function(sw);
}
} // namespace ControlMap
