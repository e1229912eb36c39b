/*
 * Tests the preset page of a real editor against a small folder tree written to disk before each
 * case. Helpers reach the columns, cells and the name field through component ids, and actions are
 * started by selecting rows or by calling the menu handlers with an item number. Page and
 * processor pass requests to each other in their timer callbacks, which tick() calls directly. The
 * cases then compare the listed rows, the files on disk and the processor's values.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "GuiTestSupport.h"
#include "Modules/PresetPage/PresetMain.h"
#include "Platform/KnownFolders.h"
#include "ProcessorTestSupport.h"
#include "Source/PanelImages.h"
#include "Source/PluginEditor.h"
#include "Source/PluginProcessor.h"

namespace fs = std::filesystem;

namespace
{
using Cell = TableDemoComponent::EditableTextCustomComponent;

// Replaces whatever the file held. Binary mode keeps the bytes exactly as given, and the temporary
// stream is closed at the end of the statement, so the file is complete for the next reader.
void write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The editor on its preset page over a seeded preset tree:
//   Live/ (Drums/, Kick.fxb), Studio/, Bright.fxb (the example preset), Warm.fxb
class PresetPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(waitFor([this] { return data().deviceFinderRunning == 0; }, 30000));
        std::error_code error;
        // Removes what an earlier case left behind. The error code keeps this call from throwing.
        fs::remove_all(root, error);
        fs::create_directories(root / "Live" / "Drums");
        fs::create_directories(root / "Studio");
        write(root / "Live" / "Kick.fxb", examplePreset);
        write(root / "Bright.fxb", examplePreset);
        write(root / "Warm.fxb", "<Root></Root>");

        OndravexEditor::UnitServices services;
        services.startDeviceSearch = [] {};
        services.storeIp = [](const std::string&) {};
        editor = std::make_unique<OndravexEditor>(*processor, services);
        ASSERT_TRUE(waitFor([this] { return !editor->IsLoadingImages(); }, picturesDecodeMs));
        editor->SetEditorState(OndravexEditor::presetPage);
        // Called directly, so that the page change does not have to wait for the editor's own
        // timer.
        editor->timerCallback();
        // The page's own pictures are decoded once it shows; the snapshots want them.
        ASSERT_TRUE(waitFor([this] { return (pictures->Ready() & PanelImages::presets) != 0; }));
        pump(20);
    }

    // An editor has to be gone before its processor is destroyed.
    void TearDown() override { editor.reset(); }

    GlobalData& data() { return *processor->GetGlobalData(); }
    PresetMain& page() { return dynamic_cast<PresetMain&>(*editor->findChildWithID("presetMain")); }
    TableDemoComponent& column(int level)
    {
        auto* found = page().GetColumn(level);
        if (found == nullptr)
            throw std::runtime_error("no column " + std::to_string(level));
        return *found;
    }
    juce::TableListBox& table(int level)
    {
        return dynamic_cast<juce::TableListBox&>(*column(level).findChildWithID("table"));
    }
    // Column 2 holds the entry's name. The table has components only for rows it currently shows,
    // so a row beyond those ends in the exception.
    Cell& cell(int level, int row)
    {
        auto* found = dynamic_cast<Cell*>(table(level).getCellComponent(2, row));
        if (found == nullptr)
            throw std::runtime_error("no cell " + std::to_string(row));
        return *found;
    }
    // The names in one column from top to bottom, joined by "|", as in "Drums|Kick.fxb".
    std::string rows(int level)
    {
        std::string text;
        for (int row = 0; row < table(level).getNumRows(); ++row)
            text += (row > 0 ? "|" : "") + cell(level, row).getText().toStdString();
        return text;
    }
    // A click on a row, then the ticks of page and processor that serve it.
    void choose(int level, int row)
    {
        // Selecting a row that is already selected reports no change, so the selection is cleared
        // first and the click always counts.
        table(level).deselectAllRows();
        table(level).selectRow(row);
        tick();
    }
    // The page's first call can pass on a request, the processor then serves it, and the page's
    // second call picks up the result. With a single page call the answer would only show one tick
    // later.
    void tick()
    {
        page().timerCallback();
        processor->timerCallback();
        page().timerCallback();
    }
    juce::TextEditor& nameField()
    {
        return dynamic_cast<juce::TextEditor&>(*page().findChildWithID("presetNameEditor"));
    }

    const fs::path root = fs::u8path(KnownFolders::documents()) / "Quorvane" / "Presets" / "Vellacor";
    // The order matters for destruction, which runs backwards: editor, processor, pictures, and
    // the JUCE session after them all.
    GuiSession gui;
    std::shared_ptr<PanelImages> pictures = PanelImages::Shared();
    std::unique_ptr<OndravexProcessor> processor = std::make_unique<OndravexProcessor>();
    std::unique_ptr<OndravexEditor> editor;
};

TEST_F(PresetPageTest, ThePageListsTheTreeAndOpensAFolderToTheRight)
{
    EXPECT_TRUE(page().isVisible());
    // Folders come first, then files, each group in alphabetical order. The row numbers used in
    // the other cases rest on this order.
    EXPECT_EQ(rows(0), "Live|Studio|Bright.fxb|Warm.fxb");
    EXPECT_EQ(column(0).getBounds(), juce::Rectangle<int>(7, 5, 165, 148));

    choose(0, 0);

    ASSERT_NE(page().GetColumn(1), nullptr);
    EXPECT_TRUE(column(1).isVisible());
    EXPECT_EQ(column(1).getBounds(), juce::Rectangle<int>(187, 5, 165, 148));
    EXPECT_EQ(table(1).getHeader().getColumnName(2), "Live");
    EXPECT_EQ(rows(1), "Drums|Kick.fxb");
    // Opening a folder must not be taken for a request to load a preset.
    EXPECT_FALSE(data().presetLoadRequest);
    writeSnapshot(*editor, "preset-page");
}

TEST_F(PresetPageTest, ClickingAPresetLoadsItsValuesAndNamesTheField)
{
    choose(0, 2);

    EXPECT_EQ(knobsOf(*processor), exampleKnobs);
    EXPECT_EQ(switchesOf(data()), "1010");
    EXPECT_EQ(nameField().getText(), "Bright.fxb");
}

TEST_F(PresetPageTest, SaveWritesThePresetIntoTheCurrentFolderAndListsIt)
{
    // The processor is given the values of the example preset, so the saved file can be compared
    // with it byte by byte.
    setKnobs(*processor, exampleKnobs);
    setSwitches(*processor, "1010");
    choose(0, 0); // "Live" becomes the current folder
    nameField().setText("Mine");
    dynamic_cast<juce::Button&>(*page().findChildWithID("saveButton")).triggerClick();
    // The button's click is only posted, so the file appears some time after triggerClick has
    // returned.
    ASSERT_TRUE(waitFor([this] { return fs::exists(root / "Live" / "Mine.fxb"); }));
    pump(50);
    tick();

    EXPECT_EQ(fileBytes(root / "Live" / "Mine.fxb"), examplePreset);
    EXPECT_EQ(rows(1), "Drums|Kick.fxb|Mine.fxb");
}

TEST_F(PresetPageTest, RefusedNamesSaveNothing)
{
    // Two names with a path separator and one with a control character.
    for (const char* name : {"../Escape", "a/b", "tab\tname"})
    {
        nameField().setText(name);
        dynamic_cast<juce::Button&>(*page().findChildWithID("saveButton")).triggerClick();
        pump(30);
        EXPECT_TRUE(data().GetPresetSavePath().isEmpty()) << name;
    }
    // Taken literally from the preset folder, "../Escape" would end up one level higher, so that
    // is where the test looks.
    EXPECT_FALSE(fs::exists(root.parent_path() / "Escape.fxb"));
}

TEST_F(PresetPageTest, ANewFolderIsListedSelectedAndRenamedAtOnce)
{
    // With the plain name taken, even by a file, the new folder has to become "untitled folder 1".
    write(root / "untitled folder", "a file takes the name");
    column(0).columnMenuChosen(5);
    tick();

    ASSERT_TRUE(fs::is_directory(root / "untitled folder 1"));
    // The root's entries are now listed in column 1, with the new folder as third entry. This is
    // why the steps below use cell (1, 2).
    EXPECT_EQ(rows(1), "Live|Studio|untitled folder 1|Bright.fxb|untitled folder|Warm.fxb");
    EXPECT_EQ(table(1).getSelectedRow(), 2);
    EXPECT_FALSE(data().presetLoadRequest);
    ASSERT_TRUE(waitFor([this] { return cell(1, 2).isBeingEdited(); }, 2000));
    EXPECT_EQ(page().GetColumn(2), nullptr) << "selecting the new folder opens nothing";
    writeSnapshot(*editor, "preset-page-new-folder");

    cell(1, 2).getCurrentTextEditor()->setText("Pads");
    // False means that the typed text is kept; true would discard it.
    cell(1, 2).hideEditor(false);
    tick();
    EXPECT_TRUE(fs::is_directory(root / "Pads"));
    EXPECT_EQ(rows(1), "Live|Pads|Studio|Bright.fxb|untitled folder|Warm.fxb")
        << "the column is listed again";
}

TEST_F(PresetPageTest, RenameToATakenNameLeavesBothEntries)
{
    // Row 3 is "Warm.fxb". Its content differs from that of "Bright.fxb", so the checks below
    // would notice either file overwriting the other.
    cell(0, 3).showEditor();
    cell(0, 3).getCurrentTextEditor()->setText("Bright.fxb");
    cell(0, 3).hideEditor(false);
    tick();
    EXPECT_EQ(fileBytes(root / "Bright.fxb"), examplePreset);
    EXPECT_EQ(fileBytes(root / "Warm.fxb"), "<Root></Root>");
    EXPECT_EQ(rows(0), "Live|Studio|Bright.fxb|Warm.fxb");
}

TEST_F(PresetPageTest, CopyPasteAsksBeforeReplacingAndDeleteRemovesTheFile)
{
    cell(0, 2).menuChosen(3); // Copy "Bright.fxb"
    choose(0, 1);             // open "Studio"
    column(1).columnMenuChosen(4);
    tick();
    EXPECT_EQ(fileBytes(root / "Studio" / "Bright.fxb"), examplePreset) << "a free name is pasted at once";
    EXPECT_EQ(rows(1), "Bright.fxb");

    // Other content under the same name forces the question, and shows later whether the file was
    // kept or replaced.
    write(root / "Studio" / "Bright.fxb", "older");
    column(1).columnMenuChosen(4);
    // Index 0 is the topmost modal component, which is the question just opened.
    auto* question = juce::ModalComponentManager::getInstance()->getModalComponent(0);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->getName(), "Preset already exists");
    writeSnapshot(*question, "preset-paste-question");
    // Ends the question with the result of its Cancel button; further down 1 stands for replacing.
    // The result is delivered through the message loop, hence the pump before the file is read.
    question->exitModalState(2);
    pump(50);
    EXPECT_EQ(fileBytes(root / "Studio" / "Bright.fxb"), "older") << "Cancel keeps the file";

    // Pastes again without copying again: a cancelled paste must leave the copied preset
    // available.
    column(1).columnMenuChosen(4);
    question = juce::ModalComponentManager::getInstance()->getModalComponent(0);
    ASSERT_NE(question, nullptr);
    question->exitModalState(1);
    pump(50);
    EXPECT_EQ(fileBytes(root / "Studio" / "Bright.fxb"), examplePreset);

    tick();
    cell(1, 0).menuChosen(4); // Delete
    tick();
    EXPECT_FALSE(fs::exists(root / "Studio" / "Bright.fxb"));
    EXPECT_TRUE(fs::exists(root / "Bright.fxb"));
    EXPECT_EQ(table(1).getNumRows(), 0);
}

TEST_F(PresetPageTest, OpenInFileSystemGoesThroughTheOpener)
{
    std::vector<std::string> opened;
    PresetServices services;
    services.openFolder = [&opened](const std::string& folder)
    {
        // Records the folder and reports success, so no file manager is started.
        opened.push_back(folder);
        return true;
    };
    page().SetServices(services);
    cell(0, 2).menuChosen(2);
    choose(0, 0);
    column(1).columnMenuChosen(2);
    EXPECT_EQ(opened, (std::vector<std::string>{root.string(), root.string()}));
}

TEST_F(PresetPageTest, ADeepTreeSlidesTheColumns)
{
    // Gives a chain of five folders from "Live" to "Small". Row 0 is a folder at each level, so
    // choosing it five times opens columns 1 to 5.
    fs::create_directories(root / "Live" / "Drums" / "Acoustic" / "Rooms" / "Small");
    for (int level = 0; level < 5; ++level)
        choose(level, 0);

    // Three columns fit side by side. With columns 0 to 5 open, 3, 4 and 5 are shown; after the
    // click in column 3 it is 2, 3 and 4, so column 4 takes the rightmost place at x = 374.
    for (int level = 0; level <= 5; ++level)
        EXPECT_EQ(column(level).isVisible(), level >= 3) << level;
    EXPECT_EQ(column(3).getX(), 7);
    EXPECT_EQ(column(5).getX(), 374);
    EXPECT_EQ(table(4).getHeader().getColumnName(2), "Rooms");

    choose(3, 0); // a click further left shows it with its neighbours again
    EXPECT_TRUE(column(2).isVisible());
    EXPECT_EQ(column(4).getX(), 374);
    EXPECT_FALSE(column(5).isVisible());
}
} // namespace
