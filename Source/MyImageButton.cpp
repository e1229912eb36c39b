#include "MyImageButton.h"

namespace
{
// The panel artwork is laid out for 236-pixel lamps; smaller images fill a
// correspondingly smaller top-left part of the button.
constexpr int sourceSize = 236;

juce::Image greyCopyOf(const juce::Image& image)
{
    auto copy = image.createCopy();
    copy.desaturate();
    return copy;
}
} // namespace

MyImageButton::MyImageButton(const juce::Image& on, const juce::Image& off, GlobalData& data, int buttonId)
    : id(buttonId), imageOn(on), imageOff(off), greyOn(greyCopyOf(on)), greyOff(greyCopyOf(off)),
      globalData(data)
{
}

void MyImageButton::SetState(int newState)
{
    state = newState;
    repaint();
}

void MyImageButton::mouseDown(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    state = state == 0 ? 1 : 0;
    writeSwitch();
    repaint();
}

void MyImageButton::writeSwitch()
{
    switch (id)
    {
    case bypassId:
        globalData.SetBypass(state);
        break;
    case hz60Id:
        globalData.SetHz60(state);
        break;
    case hz120Id:
        globalData.SetHz120(state);
        break;
    case eqCompId:
        globalData.SetEqComp(state);
        break;
    case deactivateId:
        globalData.deactivate = state == 1;
        if (state == 0)
            globalData.sendScaledRequest = true;
        globalData.resizeRequest = true;
        break;
    default:
        break;
    }
}

void MyImageButton::paint(juce::Graphics& g)
{
    const bool deactivated = globalData.deactivate;
    const auto& image = state == 1 ? (deactivated ? greyOn : imageOn) : (deactivated ? greyOff : imageOff);
    g.drawImage(image, 0, 0, getWidth(), getHeight(), 0, 0, sourceSize, sourceSize);
}
