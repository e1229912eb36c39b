// The preset page's shared notebook: the entries of the last folder scan, the folder that
// Save and Paste write into, the one-slot request mailbox from the columns to the page's
// timer, the clipboard of Copy and Paste, and the small requests between columns, cells and
// page. Message thread only, so plain values: one side sets a flag, the other takes it.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

struct PresetEntry
{
    bool isFolder = false;
    std::string name;
    std::string path;
    int index = 0;
    int level = 0;
};

class PresetStore
{
public:
    void ClearEntries();
    void AddEntry(bool isFolder, const std::string& name, const std::string& path, int level);
    PresetEntry FirstEntry() const;
    int GetEntryCount() const { return static_cast<int>(entries.size()); }

    // The preset root: nothing the browser writes lies outside it.
    void SetRoot(const std::string& folder) { root = folder; }
    std::string GetRoot() const { return root; }

    void SetCurrentFolder(const std::string& folder) { currentFolder = folder; }
    std::string GetCurrentFolder() const { return currentFolder; }
    void SetCurrentLevel(int level) { currentLevel = level; }
    int GetCurrentLevel() const { return currentLevel; }

    // The mailbox holds one request; a new one replaces one not yet taken, whole.
    void RequestLoadFile(const std::string& path);
    void RequestOpenFolder(const std::string& path, int level);
    bool TakeRequest() { return std::exchange(requestPending, false); }
    bool IsFolderRequest() const { return requestIsFolder; }
    std::string GetRequestPath() const { return requestPath; }
    int GetRequestLevel() const { return requestLevel; }

    // Columns deeper than the level are hidden on the page's next tick.
    void RequestHide(int level);
    bool TakeHideRequest() { return std::exchange(hideRequest, false); }
    int GetHideLevel() const { return hideLevel; }

    void NotifyFolderCreated(const juce::String& name, const std::string& parent, int level);
    bool TakeFolderCreated() { return std::exchange(folderCreated, false); }
    std::string GetNewFolderParent() const { return newFolderParent; }
    juce::String GetNewFolderName() const { return newFolderName; }
    int GetNewFolderLevel() const { return newFolderLevel; }

    // Asks the cell of this level and row to start renaming; any level and row.
    void RequestEdit(int level, int row) { editRequests.insert({level, row}); }
    bool TakeEditRequest(int level, int row) { return editRequests.erase({level, row}) > 0; }

    void SetClipboard(const std::string& path);
    std::string GetClipboard() const { return clipboardPath; }
    bool HasClipboard() const { return hasClipboard; }

private:
    std::vector<PresetEntry> entries;
    std::string root;
    std::string currentFolder;
    int currentLevel = 0;
    std::string requestPath;
    bool requestPending = false;
    bool requestIsFolder = false;
    int requestLevel = 0;
    int hideLevel = 0;
    bool hideRequest = false;
    bool folderCreated = false;
    std::string newFolderParent;
    juce::String newFolderName;
    int newFolderLevel = 0;
    std::set<std::pair<int, int>> editRequests;
    std::string clipboardPath;
    bool hasClipboard = false;
};
