// What the preset browser does on disk: the preset root, the listing of one folder, the
// rules for typed names, and rename, delete, paste and new folder done so that no existing
// file is lost by accident. Paths are UTF-8 and joined with the platform's separator.
#pragma once

#include <string>
#include <vector>

#include <juce_core/juce_core.h>

namespace PresetFiles
{
// The preset root below Documents: <documents>/<maker>/Presets/<product>. Missing folders are
// created; a failure leaves an empty browser, not an error.
juce::File PrepareRoot(const std::string& documents, const std::string& maker, const std::string& product);

// One folder's entries as the browser lists them: real folders whose names do not begin with
// "." (on Windows also none marked read-only, hidden, system or archive), then regular files
// (hidden ones and links to files included), each in natural name order. Symbolic links to
// folders, broken links, devices, sockets, pipes and names that are not valid UTF-8 (UTF-16 on
// Windows) are left out. A missing folder lists nothing.
struct Listing
{
    juce::StringArray names;
    juce::StringArray paths;
    std::vector<bool> isFolder;
};
Listing ListFolder(const juce::File& folder);

// A typed name becomes exactly one entry in the folder: no separators, no control
// characters (C0, DEL, C1), not "." or ".."; on Windows also none of : * ? " < > | and no device name.
bool IsAcceptableName(const juce::String& name);
// The same with or without the Windows rules, whatever the system.
bool IsAcceptableNameOn(const juce::String& name, bool windowsRules);
// The file name Save writes: the typed name with ".fxb" added unless it holds ".fxb" anywhere.
juce::String SaveFileName(const juce::String& typed);
// True when the file would lie in the root or below it, links and ".." resolved.
bool LiesUnder(const juce::File& root, const juce::File& file);
// The file named `name` in `folder`, or no file when the name is refused or leads out of root.
juce::File ChildUnderRoot(const juce::File& root, const juce::File& folder, const juce::String& name);

// Renames within the entry's folder; never replaces an existing entry.
bool RenameEntry(const juce::File& root, const juce::File& entry, const juce::String& newName);
// Removes a regular file (or a link to one); never a folder, never recursively.
bool DeleteFile(const juce::File& file);

enum class PasteStep
{
    nothing, // onto itself, or nothing readable to copy
    copyNow, // the destination is free
    askFirst // a file of that name exists: ask before replacing it
};
// The file a paste of source into folder writes.
juce::File PasteDestination(const juce::File& source, const juce::File& folder);
PasteStep CheckPaste(const juce::File& source, const juce::File& destination);
// Copies through a temporary file that replaces the destination only once the whole source
// was read; an unreadable source leaves the destination as it was.
bool CopyThroughTemporary(const juce::File& source, const juce::File& destination);

// "untitled folder", else "untitled folder N" with the first N whose name no entry takes.
juce::String NewFolderName(const juce::File& parent);
} // namespace PresetFiles
