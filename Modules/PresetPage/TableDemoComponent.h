// One column of the preset browser: the entries of one folder as a table, folders first,
// with a folder icon beside folder rows. Its cells rename in place and carry the entry's
// menu; the empty area carries the folder's menu. A column works on the disk itself and
// tells the page through the PresetStore which folder to list and which preset to load.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "PresetFiles.h"
#include "PresetServices.h"
#include "PresetStore.h"

class TableDemoComponent : public juce::Component, public juce::TableListBoxModel
{
public:
    class EditableTextCustomComponent;

    TableDemoComponent(const juce::String& folderPath, const PresetFiles::Listing& listing,
                       const juce::String& title, int level, float scale, std::shared_ptr<PresetStore> store,
                       const PresetServices& services, const juce::Image& folderIcon);
    ~TableDemoComponent() override;

    void resized() override;
    void SetScale(float scale);
    void SetFolderIcon(const juce::Image& icon);

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int columnId, bool selected,
                                             juce::Component* existing) override;
    void backgroundClicked(const juce::MouseEvent& event) override;
    void selectedRowsChanged(int lastRowSelected) override;

    // Selects and shows a row without raising a load or open request.
    void SelectRowQuietly(int row);
    void renameEntry(int row, const juce::String& newName);
    void createNewFolder(const juce::String& parent, int level);

    // What the column's menu does with the item chosen.
    void columnMenuChosen(int item);

    int GetLevel() const { return level; }
    juce::String GetFolderPath() const { return folderPath; }

private:
    enum ColumnMenu
    {
        renameItem = 1,
        openItem = 2,
        copyItem = 3,
        deleteOrPasteItem = 4,
        newFolderItem = 5
    };

    bool isFolderRow(int row) const;
    // Pastes the clipboard's file into folder and then lists the folder for listLevel + 1.
    void pasteInto(const juce::String& folder, int listLevel);
    void openHoldingFolder(const juce::String& path) const;

    juce::TableListBox table;
    juce::String folderPath;
    PresetFiles::Listing entries;
    juce::String title;
    int level;
    float scale;
    juce::Font font{14.0f};
    juce::Image folderIcon;
    std::shared_ptr<PresetStore> store;
    const PresetServices& services;
    bool quietSelection = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TableDemoComponent)
};

// A name cell: shows the entry's name, renames it on a double click, on "Rename" or when the
// page asks, and opens the entry's menu on a right click.
class TableDemoComponent::EditableTextCustomComponent : public juce::Label, private juce::Timer
{
public:
    EditableTextCustomComponent(TableDemoComponent& owner, PresetStore& store, int level);
    ~EditableTextCustomComponent() override;

    void assignRow(int row, int columnId);
    int GetRow() const { return row; }

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent&) override {}
    void inputAttemptWhenModal() override;
    // What the row's menu does with the item chosen.
    void menuChosen(int item);

private:
    void textWasEdited() override;
    void timerCallback() override;
    void showMenu();

    TableDemoComponent& owner;
    PresetStore& store;
    int level;
    int row = -1;
    int columnId = 0;
    juce::String path, name;
    bool isFolder = false;
};
