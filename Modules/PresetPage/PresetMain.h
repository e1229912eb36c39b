// The editor's preset page: the preset tree in columns side by side, a click loads a preset
// or opens a folder in the next column, and a name field with "Save" stores the current
// settings. Loading and saving are requests in GlobalData that the processor's tick serves.
#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "PresetFiles.h"
#include "PresetServices.h"
#include "PresetStore.h"
#include "TableDemoComponent.h"

class GlobalData;
class ProductDescription;

class PresetMain : public juce::Component, public juce::Timer, private juce::Button::Listener
{
public:
    PresetMain(ProductDescription* productDescription, GlobalData* globalData);
    ~PresetMain() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    void setScale(float scale);
    void SetServices(PresetServices services);
    void SetPictures(const juce::Image& background, const juce::Image& folderIcon);

    juce::File GetRoot() const { return root; }
    // The column that shows a level, or nullptr when that level was never opened.
    TableDemoComponent* GetColumn(int level) const;

private:
    struct Level
    {
        juce::String folder;
        juce::String title;
        PresetFiles::Listing listing;
    };

    void buttonClicked(juce::Button* button) override;
    // Lists folder into the level index + 1 and returns that level.
    int scanPresetFolder(const juce::String& folder, int index);
    TableDemoComponent& buildColumn(int level);
    void hideDeeperThan(int level);
    void layOutColumns();
    void openRequested();
    void folderCreated();
    void askReplace(juce::Component* over, std::function<void(int)> answered);

    ProductDescription* productDescription;
    GlobalData* globalData;
    float scale;
    std::shared_ptr<PresetStore> store = std::make_shared<PresetStore>();
    PresetServices services;
    juce::TextEditor presetNameEditor{"new text editor"};
    juce::TextButton saveButton{"new button"};
    juce::Image background;
    juce::Image folderIcon;
    juce::File root;
    std::vector<Level> levels;
    std::vector<std::unique_ptr<TableDemoComponent>> columns;
    // The deepest level whose column is open; the columns slide so that it is always shown.
    int openDepth = 0;
    juce::Component::SafePointer<juce::Component> openQuestion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetMain)
};
