// How the plug-in's controls map onto the unit's: knobs 0..8 in parameter order and the
// switches 9 Bypass, 10 Hz60, 11 Hz120, 12 EqComp, each with the unit's control number.
#pragma once

#include <atomic>

#include "../Modules/GlobalData/GlobalData.h"
#include "MyImageButton.h"

namespace ControlMap
{
constexpr int unitControls[13] = {1, 3, 5, 7, 9, 2, 4, 6, 8, 0, 10, 11, 12};

constexpr int unitControl(int control)
{
    return control >= 0 && control < 13 ? unitControls[control] : -1;
}

struct Switch
{
    int control;
    int unitControl;
    int buttonId;
    int changedIndex; // entry of GlobalData::switchChanged
};

constexpr Switch switches[4] = {
    {9, 0, MyImageButton::bypassId, GlobalData::bypassSwitch},
    {10, 10, MyImageButton::hz60Id, GlobalData::hz60Switch},
    {11, 11, MyImageButton::hz120Id, GlobalData::hz120Switch},
    {12, 12, MyImageButton::eqCompId, GlobalData::eqCompSwitch},
};

inline std::atomic<int>& switchField(GlobalData& data, int control)
{
    switch (control)
    {
    case 9:
        return data.bypass;
    case 10:
        return data.hz60;
    case 11:
        return data.hz120;
    default:
        return data.eqComp;
    }
}
} // namespace ControlMap
