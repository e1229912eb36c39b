/*
 * Fills in what the columns leave for the page: a request stores its data and raises a flag, and
 * the matching Take method in the header returns that flag and lowers it, so a request is served
 * once.
 */
#include "PresetStore.h"

void PresetStore::ClearEntries()
{
    entries.clear();
}

void PresetStore::AddEntry(bool isFolder, const std::string& name, const std::string& path, int level)
{
    // The index is the size before insertion: the first entry after ClearEntries gets 0, the third
    // gets 2.
    entries.push_back({isFolder, name, path, static_cast<int>(entries.size()), level});
}

PresetEntry PresetStore::FirstEntry() const
{
    return entries.empty() ? PresetEntry{} : entries.front();
}

void PresetStore::RequestLoadFile(const std::string& path)
{
    requestPath = path;
    requestPending = true;
    // A folder flag left by an earlier request would turn this load into an open.
    requestIsFolder = false;
}

void PresetStore::RequestOpenFolder(const std::string& path, int level)
{
    requestPath = path;
    requestLevel = level;
    requestPending = true;
    requestIsFolder = true;
}

void PresetStore::RequestHide(int level)
{
    hideLevel = level;
    hideRequest = true;
}

void PresetStore::NotifyFolderCreated(const juce::String& name, const std::string& parent, int level)
{
    newFolderName = name;
    newFolderParent = parent;
    newFolderLevel = level;
    folderCreated = true;
}

void PresetStore::SetClipboard(const std::string& path)
{
    clipboardPath = path;
    hasClipboard = true;
}
