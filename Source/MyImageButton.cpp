/*
 * Draws a switch from two pictures and keeps it in step with GlobalData in both directions. A
 * click flips the state and writes it through the control found by button id; SyncWithModel reads
 * the same control back and repaints on a difference. Both paths work without a control: the
 * button then just keeps its own state.
 */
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

MyImageButton::MyImageButton(GlobalData& data, int buttonId)
    : control(ControlMap::switchByButton(buttonId)), globalData(data)
{
}

MyImageButton::MyImageButton(const juce::Image& on, const juce::Image& off, GlobalData& data, int buttonId)
    : MyImageButton(data, buttonId)
{
    SetImages(on, off);
}

void MyImageButton::SetImages(const juce::Image& on, const juce::Image& off)
{
    imageOn = on;
    imageOff = off;
    // The grey copies belong to the old pictures; emptied, they are made anew by the next
    // deactivated paint.
    greyOn = greyOff = {};
    repaint();
}

void MyImageButton::SetState(int newState)
{
    state = newState;
    repaint();
}

bool MyImageButton::SyncWithModel()
{
    const bool grey = globalData.deactivate;
    const int modelState = control != nullptr ? control->read(globalData) : state;
    // Deactivation changes the look without changing the state, so the greyness last drawn is
    // compared too.
    if (modelState == state && grey == drawnGrey)
        return false;
    drawnGrey = grey;
    SetState(modelState);
    return true;
}

void MyImageButton::mouseDown(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    state = state == 0 ? 1 : 0;
    if (control != nullptr)
        control->choose(globalData, state);
    repaint();
}

void MyImageButton::paint(juce::Graphics& g)
{
    const bool deactivated = globalData.deactivate;
    drawnGrey = deactivated;
    if (deactivated && !greyOn.isValid() && imageOn.isValid())
    {
        greyOn = greyCopyOf(imageOn);
        greyOff = greyCopyOf(imageOff);
    }
    const auto& image = state == 1 ? (deactivated ? greyOn : imageOn) : (deactivated ? greyOff : imageOff);
    g.drawImage(image, 0, 0, getWidth(), getHeight(), 0, 0, sourceSize, sourceSize);
}
