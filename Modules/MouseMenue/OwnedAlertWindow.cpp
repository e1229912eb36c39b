/*
 * Gives an alert window its own look-and-feel and detaches it again before the members go.
 */
#include "OwnedAlertWindow.h"

OwnedAlertWindow::OwnedAlertWindow(const juce::String& title, const juce::String& message)
    : alertWindow(title, message, juce::MessageBoxIconType::NoIcon, nullptr)
{
    alertWindow.setLookAndFeel(&lookAndFeel);
}

OwnedAlertWindow::~OwnedAlertWindow()
{
    // Freed while alertWindow still lives, because the component is its child.
    content.reset();
    alertWindow.setLookAndFeel(nullptr);
}

void OwnedAlertWindow::cover(std::unique_ptr<juce::Component> component)
{
    content = std::move(component);
    alertWindow.addAndMakeVisible(*content);
}
