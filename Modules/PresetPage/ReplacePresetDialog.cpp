/*
 * Builds a modal two-button window whose result goes to a callback, so Ask returns while the
 * question is still open.
 */
#include "ReplacePresetDialog.h"

juce::Component::SafePointer<juce::Component> ReplacePresetDialog::Ask(juce::Component* over,
                                                                       std::function<void(int)> answered)
{
    auto* dialog = new ReplacePresetDialog(over);
    // The last argument lets JUCE delete the window when its modal state ends; the returned
    // SafePointer then reads null.
    dialog->enterModalState(true, juce::ModalCallbackFunction::create(std::move(answered)), true);
    return dialog;
}

ReplacePresetDialog::ReplacePresetDialog(juce::Component* over)
    : juce::AlertWindow("Preset already exists", "The Preset already exists. Do you want to replace it?",
                        juce::MessageBoxIconType::NoIcon, over)
{
    setLookAndFeel(&lookAndFeel);
    addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
    addButton("Cancel", 2, juce::KeyPress(juce::KeyPress::escapeKey));
}

ReplacePresetDialog::~ReplacePresetDialog()
{
    // lookAndFeel is destroyed before the base class, which must not keep a pointer to it.
    setLookAndFeel(nullptr);
}
