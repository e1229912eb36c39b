// A two-image switch of the front panel, a view of its switch in GlobalData. A click
// toggles it and writes the switch it drives (its id); SyncWithModel follows changes made
// elsewhere. While the plug-in is deactivated it draws grey copies of its images.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Modules/GlobalData/GlobalData.h"
#include "ControlMap.h"

class MyImageButton : public juce::Component
{
public:
    static constexpr int bypassId = ControlMap::bypassId;
    static constexpr int deactivateId = ControlMap::deactivateId;
    static constexpr int hz60Id = ControlMap::hz60Id;
    static constexpr int hz120Id = ControlMap::hz120Id;
    static constexpr int eqCompId = ControlMap::eqCompId;

    MyImageButton(GlobalData& globalData, int id);
    MyImageButton(const juce::Image& imageOn, const juce::Image& imageOff, GlobalData& globalData, int id);

    // imageOn is drawn while the state is 1, imageOff while it is 0; nothing before they are set.
    void SetImages(const juce::Image& imageOn, const juce::Image& imageOff);

    void SetState(int newState);
    int GetState() const { return state; }
    // Takes the switch's value from GlobalData; true (and repainted) when it changed.
    bool SyncWithModel();

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

private:
    int state = 0;
    bool drawnGrey = false;
    const ControlMap::Switch* control;
    juce::Image imageOn, imageOff;
    // Made when first drawn: most sessions never deactivate the plug-in.
    juce::Image greyOn, greyOff;
    GlobalData& globalData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MyImageButton)
};
