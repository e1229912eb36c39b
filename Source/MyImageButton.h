// A two-image switch of the front panel. A click toggles it and writes the switch it
// drives (its id) straight into GlobalData; while the plug-in is deactivated it draws
// grey copies of its images.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../Modules/GlobalData/GlobalData.h"

class MyImageButton : public juce::Component
{
public:
    enum Id
    {
        bypassId = 1,
        deactivateId = 2,
        hz60Id = 3,
        hz120Id = 4,
        eqCompId = 5
    };

    // imageOn is drawn while the state is 1, imageOff while it is 0.
    MyImageButton(const juce::Image& imageOn, const juce::Image& imageOff, GlobalData& globalData, int id);

    void SetState(int newState);
    int GetState() const { return state; }

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

private:
    void writeSwitch();

    int state = 0;
    int id;
    juce::Image imageOn, imageOff;
    juce::Image greyOn, greyOff;
    GlobalData& globalData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MyImageButton)
};
