/*
 * Asks a yes-or-no question and passes the reply on once. Both buttons and the title bar's close
 * button lead to answer(), which hands the choice to the shared UnitChoice first and then calls
 * the opener's callback. The done flag makes a second answer do nothing.
 */
#include "MyAlertWindow.h"

MyAlertWindow::MyAlertWindow(const juce::String& title, juce::Colour background,
                             std::shared_ptr<UnitChoice> unitChoice, const juce::String& message,
                             std::function<void()> whenAnswered)
    : juce::DocumentWindow(title, background, juce::DocumentWindow::allButtons, true),
      choice(std::move(unitChoice)), answered(std::move(whenAnswered))
{
    setLookAndFeel(&lookAndFeel);
    for (auto* button : {&okButton, &cancelButton})
    {
        Component::addAndMakeVisible(*button);
        button->addListener(this);
    }
    okButton.setButtonText("Ok");
    okButton.setComponentID("okButton");
    cancelButton.setButtonText("Cancel");
    cancelButton.setComponentID("cancelButton");

    messageLabel.setText(message, juce::dontSendNotification);
    messageLabel.setFont(juce::Font(15.0f, juce::Font::plain));
    messageLabel.setJustificationType(juce::Justification::centred);
    messageLabel.setEditable(false, false, false);
    messageLabel.setColour(juce::TextEditor::textColourId, juce::Colours::black);
    messageLabel.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    messageLabel.setComponentID("messageLabel");
    Component::addAndMakeVisible(messageLabel);
}

MyAlertWindow::~MyAlertWindow()
{
    // The look-and-feel is a member, so it is detached before it is destroyed: the base classes,
    // torn down later, would still point to it.
    setLookAndFeel(nullptr);
}

void MyAlertWindow::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
}

void MyAlertWindow::resized()
{
    // Undoes any resizing. Setting the size it already has triggers no further resized(), so the
    // recursion ends.
    setSize(windowWidth, windowHeight);
    okButton.setBounds(48, 96, 88, 32);
    cancelButton.setBounds(176, 96, 88, 32);
    messageLabel.setBounds(24, 0, 264, 104);
}

void MyAlertWindow::closeButtonPressed()
{
    // Closing declines, as "Cancel" does: otherwise the search would stay pending for ever.
    answer(false);
}

void MyAlertWindow::buttonClicked(juce::Button* button)
{
    if (button == &okButton)
        answer(true);
    else if (button == &cancelButton)
        answer(false);
}

void MyAlertWindow::answer(bool ok)
{
    if (std::exchange(done, true))
        return;
    choice->WhereIsMyFriendAnswered(ok);
    // Comes last: the opener may delete this window in the callback.
    if (answered)
        answered();
}
