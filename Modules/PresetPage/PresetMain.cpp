/*
 * Shows the preset folders as columns, one per folder level and at most three side by side, with a
 * name field and a Save button. The columns share one store with the page; a 10 ms timer takes
 * requests out of it and answers by listing a folder and building its column. scanPresetFolder has
 * to run before buildColumn, because it fills the levels entry the column is made from. Save only
 * hands a path to GlobalData; the presetSaved flag later makes the timer list the folder again.
 */
#include "PresetMain.h"

#include <algorithm>

#include "../../Platform/ExternalOpener.h"
#include "../../Platform/KnownFolders.h"
#include "../GlobalData/GlobalData.h"
#include "../GlobalData/ProductDescription.h"
#include "ReplacePresetDialog.h"

namespace
{
constexpr int tickMs = 10;
// Unscaled x of the three column places; deeper levels slide into them.
constexpr int columnX[] = {7, 170, 340};
constexpr int columnPlaces = 3;

std::string utf8(const juce::String& text)
{
    return text.toStdString();
}

juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.c_str());
}
} // namespace

// Both pointers are kept and used after construction, so their objects must outlive the page.
// scale is the part above normal size: 0 draws at 100 %, 0.5 at 150 %.
PresetMain::PresetMain(ProductDescription* product, GlobalData* data)
    : productDescription(product), globalData(data), scale(data->size)
{
    services.openFolder = [](const std::string& folder) { return ExternalOpener::open(folder); };
    services.askReplace = [this](juce::Component* over, std::function<void(int)> answered)
    { askReplace(over, std::move(answered)); };

    presetNameEditor.setComponentID("presetNameEditor");
    presetNameEditor.setMultiLine(false);
    presetNameEditor.setReturnKeyStartsNewLine(false);
    presetNameEditor.setReadOnly(false);
    presetNameEditor.setScrollbarsShown(false);
    presetNameEditor.setCaretVisible(true);
    presetNameEditor.setPopupMenuEnabled(false);
    presetNameEditor.setColour(juce::TextEditor::textColourId, juce::Colour(0xffffffff));
    presetNameEditor.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00000000));
    presetNameEditor.setColour(juce::TextEditor::highlightColourId, juce::Colour(0xff000000));
    presetNameEditor.setColour(juce::TextEditor::outlineColourId, juce::Colour(0x00000000));
    presetNameEditor.setColour(juce::TextEditor::shadowColourId, juce::Colour(0x00ffffff));
    presetNameEditor.setColour(juce::CaretComponent::caretColourId, juce::Colour(0xffffffff));
    // This is real text, not a hint: Save without typing asks for "Presetname.fxb".
    presetNameEditor.setText("Presetname", true);
    addAndMakeVisible(presetNameEditor);

    saveButton.setComponentID("saveButton");
    saveButton.setButtonText("Save");
    saveButton.addListener(this);
    saveButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xb3b2b2b2));
    addAndMakeVisible(saveButton);

    root = PresetFiles::PrepareRoot(KnownFolders::documents(), product->makerFolder, product->name);
    store->SetRoot(utf8(root.getFullPathName()));
    store->SetCurrentFolder(utf8(root.getFullPathName()));
    buildColumn(scanPresetFolder(root.getFullPathName(), -1));
    startTimer(tickMs);
}

PresetMain::~PresetMain()
{
    // The timer stops first, so no tick can build a column while the page is taken down.
    stopTimer();
    // An unanswered question goes with the page; its callback then sees 0 and copies nothing.
    if (auto* question = openQuestion.getComponent())
        question->exitModalState(0);
    columns.clear();
}

void PresetMain::SetServices(PresetServices newServices)
{
    services = std::move(newServices);
}

void PresetMain::SetPictures(const juce::Image& newBackground, const juce::Image& newFolderIcon)
{
    background = newBackground;
    folderIcon = newFolderIcon;
    for (auto& column : columns)
        if (column != nullptr)
            column->SetFolderIcon(folderIcon);
    repaint();
}

void PresetMain::setScale(float newScale)
{
    scale = newScale;
    for (auto& column : columns)
        if (column != nullptr)
            column->SetScale(scale);
    // Called directly because a new scale need not change the page's own size, and JUCE calls
    // resized only when the size changes.
    resized();
    repaint();
}

TableDemoComponent* PresetMain::GetColumn(int level) const
{
    return level >= 0 && static_cast<size_t>(level) < columns.size()
               ? columns[static_cast<size_t>(level)].get()
               : nullptr;
}

// Lists a folder for the column to the right of column index and returns that column's level:
// index 1 fills levels[2] and gives 2; index -1 gives the root's level 0. The store is refilled
// with this folder's entries alone, while levels keeps a listing per level.
int PresetMain::scanPresetFolder(const juce::String& folder, int index)
{
    const int level = index + 1;
    // Folder and level go together, so a save is listed again in the column that shows it.
    store->SetCurrentFolder(utf8(folder));
    store->SetCurrentLevel(level);
    if (levels.size() <= static_cast<size_t>(level))
        levels.resize(static_cast<size_t>(level) + 1);
    auto& scanned = levels[static_cast<size_t>(level)];
    scanned.folder = folder;
    scanned.title = juce::File(folder).getFileName();
    scanned.listing = PresetFiles::ListFolder(juce::File(folder));

    store->ClearEntries();
    const auto& listing = scanned.listing;
    for (int i = 0; i < listing.names.size(); ++i)
        store->AddEntry(listing.isFolder[static_cast<size_t>(i)], utf8(listing.names[i]),
                        utf8(listing.paths[i]), level);
    // Entry 0 always carries the level, also for an empty folder.
    if (listing.names.isEmpty())
        store->AddEntry(false, {}, {}, level);
    return store->FirstEntry().level;
}

// Needs levels[level] filled. The new column becomes the deepest one shown, so a folder opened
// from column 0 hides columns 2 and up. The returned reference lasts until the same level is built
// again.
TableDemoComponent& PresetMain::buildColumn(int level)
{
    const auto slot = static_cast<size_t>(level);
    const auto& scanned = levels[slot];
    // Slots skipped by the resize stay null, so loops over columns test for it.
    if (columns.size() <= slot)
        columns.resize(slot + 1);
    auto column = std::make_unique<TableDemoComponent>(scanned.folder, scanned.listing, scanned.title, level,
                                                       scale, store, services, folderIcon);
    column->setComponentID("presetColumn" + juce::String(level));
    addAndMakeVisible(*column);
    columns[slot] = std::move(column); // the column it replaces goes now
    openDepth = level;
    layOutColumns();
    return *columns[slot];
}

void PresetMain::hideDeeperThan(int level)
{
    // min only lowers the depth, so this never reveals a column; hidden ones stay in columns.
    openDepth = std::min(openDepth, level);
    layOutColumns();
}

void PresetMain::layOutColumns()
{
    const float k = 1.0f + scale;
    // With openDepth 3, first is 1: column 0 gets place -1 and is hidden, and columns 1 to 3 stand
    // at unscaled x 7, 170 and 340. The openDepth test below also keeps place within columnX,
    // which is read only for shown columns.
    const int first = std::max(0, openDepth - (columnPlaces - 1));
    const int height = productDescription->editorHeight - 10;
    for (size_t i = 0; i < columns.size(); ++i)
    {
        auto* column = columns[i].get();
        if (column == nullptr)
            continue;
        const int place = static_cast<int>(i) - first;
        const bool shown = static_cast<int>(i) <= openDepth && place >= 0;
        column->setVisible(shown);
        if (shown)
            column->setBounds(static_cast<int>(static_cast<float>(columnX[place]) * k),
                              static_cast<int>(5.0f * k), static_cast<int>(150.0f * k),
                              static_cast<int>(static_cast<float>(height) * k));
    }
}

// Order counts: a hide is applied before an open, so it cannot cut back a column opened in the
// same tick. Replacing columns from here also keeps a request from deleting the column in the
// middle of its own event handler.
void PresetMain::timerCallback()
{
    if (store->TakeHideRequest())
        hideDeeperThan(store->GetHideLevel());
    if (store->TakeRequest())
    {
        if (store->IsFolderRequest())
            openRequested();
        else
        {
            const auto path = store->GetRequestPath();
            globalData->RequestPresetLoad(path);
            presetNameEditor.setText(juce::File(fromUtf8(path)).getFileName(), true);
        }
    }
    // exchange clears the flag as it reads it, so one save is handled once. scanPresetFolder adds
    // 1 to the level, hence the - 1: a folder shown at level 2 is requested with 1 and listed at 2
    // again.
    if (globalData->presetSaved.exchange(false))
        store->RequestOpenFolder(store->GetCurrentFolder(), store->GetCurrentLevel() - 1);
    if (store->TakeFolderCreated())
        folderCreated();
}

void PresetMain::openRequested()
{
    buildColumn(scanPresetFolder(fromUtf8(store->GetRequestPath()), store->GetRequestLevel()));
}

void PresetMain::folderCreated()
{
    // The parent is listed into the column to the right of the one where "New folder" was chosen.
    const auto parent = fromUtf8(store->GetNewFolderParent());
    auto& column = buildColumn(scanPresetFolder(parent, store->GetNewFolderLevel()));
    // Looked up in the fresh listing; -1 means the new folder was not listed, and then nothing is
    // selected or edited.
    const int row =
        levels[static_cast<size_t>(column.GetLevel())].listing.names.indexOf(store->GetNewFolderName());
    if (row < 0)
        return;
    column.SelectRowQuietly(row);
    store->RequestEdit(column.GetLevel(), row);
}

void PresetMain::buttonClicked(juce::Button* button)
{
    if (button != &saveButton)
        return;
    const auto fileName = PresetFiles::SaveFileName(presetNameEditor.getText());
    const auto target =
        PresetFiles::ChildUnderRoot(root, juce::File(fromUtf8(store->GetCurrentFolder())), fileName);
    if (target == juce::File())
        return; // a refused name saves nothing
    globalData->SetPresetSavePath(target.getFullPathName());
}

void PresetMain::askReplace(juce::Component* over, std::function<void(int)> answered)
{
    openQuestion = ReplacePresetDialog::Ask(over, std::move(answered));
}

void PresetMain::resized()
{
    const float k = 1.0f + scale;
    const auto box = [k](float x, float y, float w, float h)
    {
        return juce::Rectangle<int>(static_cast<int>(x * k), static_cast<int>(y * k), static_cast<int>(w * k),
                                    static_cast<int>(h * k));
    };
    const auto height = static_cast<float>(productDescription->editorHeight);
    presetNameEditor.setBounds(box(641.0f, height - 45.0f, 152.0f, 15.0f));
    saveButton.setBounds(box(641.0f, height - 25.0f, 152.0f, 15.0f));
    layOutColumns();
}

void PresetMain::paint(juce::Graphics& g)
{
    const float k = 1.0f + scale;
    const auto v = [k](float x) { return static_cast<int>(x * k); };
    // The panels start 4 units outside the page, at -6 for scale 0.5. Being 166 wide, the first
    // ends at 162 and the next starts at 163.
    const int t = static_cast<int>(-4.0f - 4.0f * scale);
    g.fillAll(juce::Colour(0xff07305c));
    // The places of the three columns, each a little fainter.
    g.setColour(juce::Colour(0x29ffffff));
    g.fillRect(t, t, v(166.0f), v(284.0f));
    g.setColour(juce::Colour(0x16ffffff));
    g.fillRect(v(163.0f), t, v(166.0f), v(284.0f));
    g.setColour(juce::Colour(0x0fffffff));
    g.fillRect(v(330.0f), t, v(166.0f), v(284.0f));
    // The final true makes the gradient radial: centred at 792, 216, it fades out at the distance
    // to 672, 72, about 187 units.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xec00cdff), 792.0f * k, 216.0f * k,
                                           juce::Colour(0x00ffffff), 672.0f * k, 72.0f * k, true));
    g.fillRect(v(552.0f), t, v(251.0f), v(282.0f));
    if (background.isValid())
    {
        g.setOpacity(0.5f);
        g.drawImage(background, juce::Rectangle<int>(t, t, v(1280.0f), v(800.0f)).toFloat(),
                    juce::RectanglePlacement::stretchToFit);
    }
    // The frame around the name field.
    g.setColour(juce::Colours::white);
    // These bounds are already scaled, so only the frame's own width and height are multiplied by
    // k.
    const auto field = presetNameEditor.getBounds().toFloat();
    g.drawRoundedRectangle(field.getX(), field.getY(), 150.0f * k, 15.0f * k, 5.0f, 2.0f);
}
