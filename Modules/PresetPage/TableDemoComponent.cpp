/*
 * Shows one folder's listing as a table and turns clicks, menu choices and edits into disk work
 * and store requests. The table asks the column for rows and name cells; a cell handles the mouse
 * and its menu, and calls back into the column to paste or rename. After such a change the column
 * doesn't touch its own listing but requests the folder again. A request carrying level n is
 * listed into level n + 1, so level - 1 refreshes this column and level fills the next one. Menus
 * and questions answer later, so their callbacks must cope with a column that is gone.
 */
#include "TableDemoComponent.h"

namespace
{
constexpr int iconColumn = 1;
constexpr int nameColumn = 2;
constexpr int renameRequestPollMs = 20;

// The scale is what is added to 1: a width of 125 stays 125 at scale 0 and becomes 187 at 0.5, the
// fraction of 187.5 being cut off.
int scaledWidth(int width, float scale)
{
    return static_cast<int>(static_cast<float>(width) * (1.0f + scale));
}

std::string utf8(const juce::String& text)
{
    return text.toStdString();
}

juce::String folderOf(const juce::String& path)
{
    return juce::File(path).getParentDirectory().getFullPathName();
}
} // namespace

// The listing is copied, but services is kept as a reference, so the caller's object must outlive
// the column.
TableDemoComponent::TableDemoComponent(const juce::String& folder, const PresetFiles::Listing& listing,
                                       const juce::String& folderTitle, int columnLevel, float pageScale,
                                       std::shared_ptr<PresetStore> presetStore,
                                       const PresetServices& presetServices, const juce::Image& icon)
    : folderPath(folder), entries(listing), title(folderTitle), level(columnLevel), scale(pageScale),
      folderIcon(icon), store(std::move(presetStore)), services(presetServices)
{
    // A new column hides the deeper ones on the page's next tick.
    store->RequestHide(level);
    table.setComponentID("table");
    addAndMakeVisible(table);
    table.setModel(this);
    auto& header = table.getHeader();
    header.addColumn("Dir", iconColumn, scaledWidth(15, scale), scaledWidth(15, scale),
                     scaledWidth(15, scale), juce::TableHeaderComponent::notResizableOrSortable);
    header.addColumn(title, nameColumn, scaledWidth(125, scale), scaledWidth(125, scale),
                     scaledWidth(125, scale), juce::TableHeaderComponent::notResizableOrSortable);
    header.setPopupMenuActive(false);
    table.setColour(juce::ListBox::outlineColourId, juce::Colour(0xff808080));
    table.setOutlineThickness(1);
    table.setMultipleSelectionEnabled(false);
    // The two columns fill the width; a horizontal bar would only cover the last row.
    table.getViewport()->setScrollBarsShown(true, false);
}

TableDemoComponent::~TableDemoComponent()
{
    // The table is the first member declared and so the last destroyed; without this it could
    // still ask a model whose entries are gone.
    table.setModel(nullptr);
}

void TableDemoComponent::resized()
{
    table.setBoundsInset(juce::BorderSize<int>(8));
}

void TableDemoComponent::SetScale(float newScale)
{
    scale = newScale;
    auto& header = table.getHeader();
    for (const auto& [id, width] : {std::pair{iconColumn, 15}, std::pair{nameColumn, 125}})
    {
        const int w = scaledWidth(width, scale);
        header.setColumnWidth(id, w);
    }
}

void TableDemoComponent::SetFolderIcon(const juce::Image& icon)
{
    folderIcon = icon;
    table.repaint();
}

int TableDemoComponent::getNumRows()
{
    return entries.names.size();
}

// A row outside the listing counts as no folder, so callers need no range check of their own.
bool TableDemoComponent::isFolderRow(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < entries.isFolder.size() &&
           entries.isFolder[static_cast<size_t>(row)];
}

void TableDemoComponent::paintRowBackground(juce::Graphics& g, int row, int, int, bool selected)
{
    const auto& look = getLookAndFeel();
    const auto background = look.findColour(juce::ListBox::backgroundColourId);
    if (selected)
        g.fillAll(juce::Colour(0xffadd8e6));
    else if (row % 2 != 0)
        g.fillAll(background.interpolatedWith(look.findColour(juce::ListBox::textColourId), 0.03f));
}

void TableDemoComponent::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    const auto& look = getLookAndFeel();
    if (columnId == iconColumn && isFolderRow(row) && folderIcon.isValid())
    {
        const juce::Rectangle<float> area(4.0f * (1.0f + scale), scale + 2.0f, 15.0f, 15.0f);
        g.setOpacity(1.0f);
        g.drawImage(folderIcon, area, juce::RectanglePlacement::stretchToFit);
    }
    // The name itself is drawn by the row's cell, which lies over this one.
    g.setColour(look.findColour(juce::ListBox::backgroundColourId));
    // A one-pixel line in the background colour keeps the columns apart on tinted and selected
    // rows.
    g.fillRect(width - 1, 0, 1, height);
}

// The table hands over ownership of existing: it must be returned for reuse or deleted here,
// otherwise it leaks.
juce::Component* TableDemoComponent::refreshComponentForCell(int row, int columnId, bool selected,
                                                             juce::Component* existing)
{
    if (columnId != nameColumn)
    {
        delete existing;
        return nullptr;
    }
    auto* cell = dynamic_cast<EditableTextCustomComponent*>(existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new EditableTextCustomComponent(*this, *store, level);
    }
    // A reused cell may have shown another row before, so its row, name and path are set on each
    // refresh.
    cell->assignRow(row, columnId);
    // Dark text on the light blue of a selected row.
    cell->setColour(juce::Label::textColourId,
                    selected ? juce::Colours::black
                             : getLookAndFeel().findColour(juce::ListBox::textColourId));
    return cell;
}

void TableDemoComponent::selectedRowsChanged(int lastRowSelected)
{
    // The row is negative when the selection was cleared, and quietSelection is set while the
    // program itself selects.
    if (quietSelection || lastRowSelected < 0 || lastRowSelected >= entries.names.size())
        return;
    const auto path = utf8(entries.paths[lastRowSelected]);
    if (isFolderRow(lastRowSelected))
        store->RequestOpenFolder(path, level);
    else
        store->RequestLoadFile(path);
}

void TableDemoComponent::SelectRowQuietly(int row)
{
    // selectRow calls selectedRowsChanged before it returns, so the flag is still set at that
    // moment; the setter restores the old value at the end of the scope.
    const juce::ScopedValueSetter<bool> quiet(quietSelection, true);
    table.selectRow(row, false, true);
}

void TableDemoComponent::backgroundClicked(const juce::MouseEvent& event)
{
    store->SetCurrentFolder(utf8(folderPath));
    // The flags are compared as a whole: a right click with Shift or Ctrl held opens no menu.
    if (event.mods.getRawFlags() != juce::ModifierKeys::rightButtonModifier)
        return;
    store->SetCurrentLevel(level);
    juce::PopupMenu menu;
    menu.addItem(renameItem, "Rename", false);
    menu.addItem(openItem, "Open in file system");
    menu.addItem(deleteOrPasteItem, "Paste", store->HasClipboard());
    menu.addItem(newFolderItem, "New folder");
    // The column can be deleted while the menu is open; the SafePointer is then null and the
    // choice is dropped. A menu closed without a choice gives 0, which matches no item.
    juce::Component::SafePointer<TableDemoComponent> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withMousePosition(),
                       [safe](int item)
                       {
                           if (auto* column = safe.getComponent())
                               column->columnMenuChosen(item);
                       });
}

void TableDemoComponent::columnMenuChosen(int item)
{
    if (item == openItem)
        openHoldingFolder(folderPath);
    else if (item == deleteOrPasteItem)
        pasteInto(folderPath, level - 1);
    else if (item == newFolderItem)
        createNewFolder(folderPath, level);
}

// Opens the parent of path even when path is itself a folder. Without the service nothing happens.
void TableDemoComponent::openHoldingFolder(const juce::String& path) const
{
    if (services.openFolder)
        services.openFolder(utf8(folderOf(path)));
}

// Works out the destination first and gives up silently unless it lies under the root. CheckPaste
// then decides between doing nothing, copying at once and asking; the last two share the finish
// callback. The store holds paths as UTF-8, hence the conversion back to juce::String.
void TableDemoComponent::pasteInto(const juce::String& folder, int listLevel)
{
    const juce::File root(juce::String::fromUTF8(store->GetRoot().c_str()));
    const juce::File source(juce::String::fromUTF8(store->GetClipboard().c_str()));
    const auto destination = PresetFiles::PasteDestination(source, juce::File(folder));
    if (!PresetFiles::LiesUnder(root, destination))
        return;
    // The answer may come after this column was replaced: the callback keeps what it needs.
    auto finish = [presetStore = store, source, destination, folder = utf8(folder), listLevel](int answer)
    {
        // Only "OK" copies. Cancel (2) and an unanswered window (0) leave the disk alone and
        // request no new listing.
        if (answer != 1)
            return;
        PresetFiles::CopyThroughTemporary(source, destination);
        presetStore->RequestOpenFolder(folder, listLevel);
    };
    switch (PresetFiles::CheckPaste(source, destination))
    {
    case PresetFiles::PasteStep::nothing:
        return;
    case PresetFiles::PasteStep::copyNow:
        // Nothing needs replacing, so this runs the same path as an answer of "OK".
        finish(1);
        return;
    case PresetFiles::PasteStep::askFirst:
        // The question is placed over the page, or over the column when it has no parent. If no
        // service is set, nothing is copied.
        if (services.askReplace)
            services.askReplace(getParentComponent() != nullptr ? getParentComponent() : this, finish);
        return;
    }
}

void TableDemoComponent::renameEntry(int row, const juce::String& newName)
{
    if (row < 0 || row >= entries.names.size())
        return;
    const auto oldPath = entries.paths[row];
    const juce::File root(juce::String::fromUTF8(store->GetRoot().c_str()));
    // An empty File from ChildUnderRoot means the new name is not accepted in this folder; the
    // check comes before the rename and the new listing.
    if (PresetFiles::ChildUnderRoot(root, juce::File(oldPath).getParentDirectory(), newName) == juce::File())
        return; // refused: nothing happens on disk
    PresetFiles::RenameEntry(root, juce::File(oldPath), newName);
    // Listed again whatever the outcome, so the column shows what the disk holds.
    store->RequestOpenFolder(utf8(folderOf(oldPath)), level - 1);
}

// Picks a name, checks the resulting path against the root and creates the folder. The page is
// notified last, so it hears only of a folder that exists on disk; on failure it hears nothing.
void TableDemoComponent::createNewFolder(const juce::String& parent, int parentLevel)
{
    const juce::File root(juce::String::fromUTF8(store->GetRoot().c_str()));
    const juce::File parentFolder(parent);
    const auto name = PresetFiles::NewFolderName(parentFolder);
    const auto folder = PresetFiles::ChildUnderRoot(root, parentFolder, name);
    if (folder == juce::File() || !folder.createDirectory())
        return;
    store->NotifyFolderCreated(name, utf8(parent), parentLevel);
}

// The third setEditable flag discards the typed text when focus is lost; inputAttemptWhenModal is
// what saves it on a click elsewhere. A horizontal scale of 1 keeps long names from being
// squeezed.
TableDemoComponent::EditableTextCustomComponent::EditableTextCustomComponent(TableDemoComponent& column,
                                                                             PresetStore& presetStore,
                                                                             int cellLevel)
    : owner(column), store(presetStore), level(cellLevel)
{
    // A single click selects; only a double click, "Rename" or the page's request edits.
    setEditable(false, true, true);
    setMinimumHorizontalScale(1.0f);
    startTimer(renameRequestPollMs);
}

TableDemoComponent::EditableTextCustomComponent::~EditableTextCustomComponent()
{
    stopTimer();
}

void TableDemoComponent::EditableTextCustomComponent::assignRow(int newRow, int newColumnId)
{
    row = newRow;
    columnId = newColumnId;
    // For a row past the listing only the numbers change; name, path and isFolder keep their
    // earlier values.
    if (row < 0 || row >= owner.entries.names.size())
        return;
    name = owner.entries.names[row];
    path = owner.entries.paths[row];
    isFolder = owner.isFolderRow(row);
    setText(name, juce::dontSendNotification);
}

void TableDemoComponent::EditableTextCustomComponent::mouseDown(const juce::MouseEvent& event)
{
    // This raises a request through selectedRowsChanged, but only if the selection changes. The
    // requests at the end therefore also serve a click on the row already selected; the one-slot
    // mailbox keeps the two from adding up.
    owner.table.selectRowsBasedOnModifierKeys(row, event.mods, false);
    // The hide level follows the newest column. With it at 2, a click in column 0 hides columns 1
    // and 2, while a click in column 2 hides nothing.
    if (level < store.GetHideLevel())
        store.RequestHide(level);
    store.SetCurrentFolder(utf8(isFolder ? path : folderOf(path)));
    // A folder's contents belong one level deeper: in column 1 a folder row sets level 2, a file
    // row level 1.
    store.SetCurrentLevel(isFolder ? level + 1 : level);
    if (event.mods.isRightButtonDown())
        showMenu();
    else if (isFolder)
        store.RequestOpenFolder(utf8(path), level);
    else
        store.RequestLoadFile(utf8(path));
}

void TableDemoComponent::EditableTextCustomComponent::inputAttemptWhenModal()
{
    // A click elsewhere keeps the typed name, as Return does.
    if (auto* field = getCurrentTextEditor())
        textEditorReturnKeyPressed(*field);
}

// An unchanged text causes no disk work. The label then goes back to the old name, so a refused
// rename leaves it correct; a successful one shows up with the new listing.
void TableDemoComponent::EditableTextCustomComponent::textWasEdited()
{
    if (getText() != name)
        owner.renameEntry(row, getText());
    setText(name, juce::dontSendNotification);
}

void TableDemoComponent::EditableTextCustomComponent::timerCallback()
{
    // A request waits in the store until a cell with this level and row exists, so it can be made
    // before the column is built. Taking it removes it, and the editor opens once.
    if (store.TakeEditRequest(level, row))
        showEditor();
}

void TableDemoComponent::EditableTextCustomComponent::showMenu()
{
    juce::PopupMenu menu;
    menu.addItem(renameItem, "Rename");
    menu.addItem(openItem, "Open in file system");
    if (isFolder)
        menu.addItem(deleteOrPasteItem, "Paste", store.HasClipboard());
    else
    {
        menu.addItem(copyItem, "Copy");
        menu.addItem(deleteOrPasteItem, "Delete");
    }
    juce::Component::SafePointer<EditableTextCustomComponent> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withMousePosition(),
                       [safe](int item)
                       {
                           if (auto* cell = safe.getComponent())
                               cell->menuChosen(item);
                       });
}

void TableDemoComponent::EditableTextCustomComponent::menuChosen(int item)
{
    switch (item)
    {
    case renameItem:
        showEditor();
        break;
    case openItem:
        owner.openHoldingFolder(path);
        break;
    case copyItem:
        store.SetClipboard(utf8(path));
        break;
    // One id serves two entries: "Paste" on a folder row, "Delete" on a file row. Pasting passes
    // level, which lists the target folder in the next column; deleting passes level - 1, which
    // refreshes this one.
    case deleteOrPasteItem:
        if (isFolder)
            owner.pasteInto(path, level);
        else
        {
            PresetFiles::DeleteFile(juce::File(path));
            store.RequestOpenFolder(utf8(folderOf(path)), level - 1);
        }
        break;
    default:
        break;
    }
}
