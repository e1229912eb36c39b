/*
 * Gives the preset browser its disk operations as free functions without shared state. Paths are
 * joined as juce::File, while std::filesystem supplies entry types, because it tells a link from
 * what the link points at. A paste takes three calls in order: PasteDestination, CheckPaste, then
 * CopyThroughTemporary, which replaces the destination without asking. Failures come back as
 * false, an empty file or a shorter listing.
 */
#include "PresetFiles.h"

#include <filesystem>
#include <system_error>

#include "../../Platform/FileRename.h"
#include "../../Platform/FolderAttributes.h"
#include "../../Platform/PathText.h"
#include "../GlobalData/OutsideText.h"

namespace fs = std::filesystem;

namespace
{
fs::path toPath(const juce::File& file)
{
    return fs::u8path(file.getFullPathName().toStdString());
}

fs::file_status linkStatus(const juce::File& file)
{
    std::error_code error;
    return fs::symlink_status(toPath(file), error);
}

// Follows links: a link to a file counts as a file, a broken link as not found.
fs::file_status targetStatus(const juce::File& file)
{
    std::error_code error;
    return fs::status(toPath(file), error);
}

// Uses the link's own status, so a broken link still takes its name.
bool isTaken(const juce::File& file)
{
    return fs::exists(linkStatus(file));
}

bool isDeviceName(const juce::String& name)
{
    // Windows reserves these names with an extension too: "com1.fxb" is cut to "COM1" and refused,
    // while "com10" has five characters and passes.
    const auto stem = name.upToFirstOccurrenceOf(".", false, false).trimEnd().toUpperCase();
    for (const char* device : {"CON", "PRN", "AUX", "NUL"})
        if (stem == device)
            return true;
    if (stem.length() == 4 && (stem.startsWith("COM") || stem.startsWith("LPT")))
        return stem[3] >= '1' && stem[3] <= '9';
    return false;
}
} // namespace

namespace PresetFiles
{
juce::File PrepareRoot(const std::string& documents, const std::string& maker, const std::string& product)
{
    if (documents.empty())
        return {};
    auto folder = juce::File(juce::String::fromUTF8(documents.c_str()));
    for (const auto& part : {maker, std::string("Presets"), product})
    {
        folder = folder.getChildFile(juce::String::fromUTF8(part.c_str()));
        if (!folder.isDirectory())
            folder.createDirectory();
    }
    return folder;
}

Listing ListFolder(const juce::File& folder)
{
    juce::StringArray folders, files;
    std::error_code error;
    // A folder that cannot be opened gives the end iterator at once; an error on the way ends the
    // loop and keeps the names found so far.
    for (fs::directory_iterator it(toPath(folder), error), end; !error && it != end; it.increment(error))
    {
        // Names are bytes (or UTF-16 units) from the disk: one that is not valid text is left
        // out before JUCE decodes it.
        const std::string bytes = PathText::utf8(it->path().filename());
        if (bytes.empty() || !OutsideText::IsValid(bytes))
            continue;
        const auto name = juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
        const auto entry = folder.getChildFile(name);
        // A link to a folder is not a directory here and its target is no regular file, so both
        // branches pass it by; a link to a file gets in through the second.
        const auto type = linkStatus(entry).type();
        if (type == fs::file_type::directory)
        {
            if (!name.startsWith(".") && FolderAttributes::isListedFolder(it->path().u8string()))
                folders.add(name);
        }
        else if (fs::is_regular_file(targetStatus(entry)))
            files.add(name);
    }
    folders.sortNatural();
    files.sortNatural();

    Listing listing;
    for (const auto* names : {&folders, &files})
        for (const auto& name : *names)
        {
            listing.names.add(name);
            listing.paths.add(folder.getChildFile(name).getFullPathName());
            listing.isFolder.push_back(names == &folders);
        }
    return listing;
}

bool IsAcceptableName(const juce::String& name)
{
#ifdef _WIN32
    return IsAcceptableNameOn(name, true);
#else
    return IsAcceptableNameOn(name, false);
#endif
}

bool IsAcceptableNameOn(const juce::String& name, bool windowsRules)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    // The string yields code points, so C1 is U+0080 to U+009F, not bytes of other characters.
    for (const auto c : name)
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == '/' || c == '\\')
            return false;
    return !windowsRules || !(name.containsAnyOf(":*?\"<>|") || isDeviceName(name));
}

juce::String SaveFileName(const juce::String& typed)
{
    return typed.contains(".fxb") ? typed : typed + ".fxb";
}

bool LiesUnder(const juce::File& root, const juce::File& file)
{
    if (root == juce::File())
        return false;
    std::error_code error;
    // weakly_canonical also takes a path whose last parts do not exist yet, as for a file about to
    // be saved.
    const auto base = fs::weakly_canonical(toPath(root), error);
    if (error)
        return false;
    const auto target = fs::weakly_canonical(toPath(file), error);
    if (error)
        return false;
    // Compares whole path parts: for root /a/P, the file /a/P/x/y gives "x/y" and passes, /a/P2
    // gives "../P2" and fails. The root itself gives "." and passes; an empty result, as between
    // two Windows drives, fails.
    const auto relative = target.lexically_relative(base);
    return !relative.empty() && *relative.begin() != "..";
}

juce::File ChildUnderRoot(const juce::File& root, const juce::File& folder, const juce::String& name)
{
    // Must come before getChildFile, which would follow "../" or an absolute path in the name.
    if (!IsAcceptableName(name))
        return {};
    const auto child = folder.getChildFile(name);
    return LiesUnder(root, child) ? child : juce::File();
}

bool RenameEntry(const juce::File& root, const juce::File& entry, const juce::String& newName)
{
    // Built from the entry's own parent, so a rename cannot move it; the root's parent lies
    // outside the root, so the root cannot get another name.
    const auto target = ChildUnderRoot(root, entry.getParentDirectory(), newName);
    if (target == juce::File() || !LiesUnder(root, entry))
        return false;
    return FileRename::renameWithoutReplacing(entry.getFullPathName().toStdString(),
                                              target.getFullPathName().toStdString());
}

bool DeleteFile(const juce::File& file)
{
    if (!fs::is_regular_file(targetStatus(file)))
        return false;
    std::error_code error;
    // Removes a link itself, never what it points at.
    return fs::remove(toPath(file), error);
}

juce::File PasteDestination(const juce::File& source, const juce::File& folder)
{
    return folder.getChildFile(source.getFileName());
}

PasteStep CheckPaste(const juce::File& source, const juce::File& destination)
{
    if (!fs::is_regular_file(targetStatus(source)))
        return PasteStep::nothing;
    if (!isTaken(destination))
        return PasteStep::copyNow;
    std::error_code error;
    if (fs::equivalent(toPath(source), toPath(destination), error) || error)
        return PasteStep::nothing;
    // Looks at the link itself: a folder or a link of that name is not offered for replacement.
    return fs::is_regular_file(linkStatus(destination)) ? PasteStep::askFirst : PasteStep::nothing;
}

bool CopyThroughTemporary(const juce::File& source, const juce::File& destination)
{
    juce::FileInputStream in(source);
    if (!in.openedOk())
        return false;
    // Deleted again by its destructor when the copy does not get as far as the rename.
    const juce::TemporaryFile temporary(destination, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out(temporary.getFile());
        if (!out.openedOk())
            return false;
        const auto length = in.getTotalLength();
        if (out.writeFromInputStream(in, -1) != length || !in.getStatus().wasOk())
            return false;
        // Writes are buffered, so a full disk may show only after the flush.
        out.flush();
        if (!out.getStatus().wasOk())
            return false;
    }
    std::error_code error;
    // The temporary lies in the destination's folder, so this stays on one volume and swaps in the
    // finished file whole.
    fs::rename(toPath(temporary.getFile()), toPath(destination), error);
    return !error;
}

// Only finds a free name and creates nothing: with "untitled folder" and "untitled folder 1"
// taken, it returns "untitled folder 2".
juce::String NewFolderName(const juce::File& parent)
{
    const juce::String base("untitled folder");
    auto name = base;
    for (int n = 1; isTaken(parent.getChildFile(name)); ++n)
        name = base + " " + juce::String(n);
    return name;
}
} // namespace PresetFiles
