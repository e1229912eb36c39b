/*
 * Checks the preset folder functions against tables of names and against real directory trees. The
 * name and attribute tables need no tree. The tree tests share a fixture that wipes and rebuilds
 * two sibling folders under the test home before each test, so two of them must not run at once in
 * the same home. Setup is written with std::filesystem and converted to juce::File at the call,
 * and the disk is then read back with std::filesystem, independently of the code being tested.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "Modules/PresetPage/PresetFiles.h"
#include "Platform/FolderAttributes.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace
{
// Wine, for one, has no symbolic links.
bool symbolicLinksWork()
{
#ifdef _WIN32
    // Answers for the whole platform without probing, so the tests that ask are skipped on every
    // Windows build, even where links could be made.
    return false;
#else
    return true;
#endif
}

// Goes through u8string because path.string() would use the narrow code page on Windows and lose
// characters outside it. The const char* argument relies on C++17, since C++20 makes u8string
// return char8_t text.
juce::File fileOf(const fs::path& path)
{
    return juce::File(juce::String::fromUTF8(path.u8string().c_str()));
}

// Replaces an existing file. The stream is a temporary, so it is flushed and closed before the
// function returns and the bytes can be read at once. Binary mode keeps line ends as given. The
// parent folder must exist: a failed open is silent here and shows up only in a later check.
void write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh tree: root is the preset root, outside a folder beside it.
class PresetTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::error_code error;
        // Removes links themselves, not their targets, so a link left by an earlier test cannot
        // lead the wipe elsewhere. The error code overload does not throw on a file system error.
        fs::remove_all(base, error);
        fs::create_directories(root);
        fs::create_directories(outside);
    }

    // Members are initialised in this order: root and outside are built from base, and rootFile
    // from root, so base must stay first.
    const fs::path base = testHome() / "preset-tree";
    const fs::path root = base / "Presets";
    const fs::path outside = base / "Elsewhere";
    const juce::File rootFile = fileOf(root);
};

TEST(PresetNamesTest, TypedNamesAreOneEntryInTheFolder)
{
    // The Windows rules are the POSIX rules plus more refusals, so three values cover both runs.
    // "CON" is posixOnly: it passes with the flag false and fails with it true. "COM0" and
    // "CONSOLE" pass both ways, because only exact device names are refused.
    enum Acceptance
    {
        everywhere,
        posixOnly,
        nowhere
    };
    struct Case
    {
        const char* name;
        Acceptance acceptance;
    };
    // The last rows: C1 controls (U+0080 to U+009F) are refused, the same bytes inside other
    // characters are not.
    const Case cases[] = {
        {"Warm.fxb", everywhere},
        {"My Preset", everywhere},
        {".fxb", everywhere},
        {"", nowhere},
        {".", nowhere},
        {"..", nowhere},
        {"../x.fxb", nowhere},
        {"a/b.fxb", nowhere},
        {"a\\b.fxb", nowhere},
        {"tab\there", nowhere},
        {"line\nbreak", nowhere},
        {"del\x7f", nowhere},
        {"a:b.fxb", posixOnly},
        {"what?.fxb", posixOnly},
        {"quote\".fxb", posixOnly},
        {"<x>|*.fxb", posixOnly},
        {"CON", posixOnly},
        {"con.fxb", posixOnly},
        {"LPT1.fxb", posixOnly},
        {"COM0.fxb", everywhere},
        {"CONSOLE.fxb", everywhere},
        {"Grüße.fxb", everywhere},
        {"\xc2\x80", nowhere},
        {"a\xc2\x85", nowhere},
        {"\xc2\x9f", nowhere},
        {"\xe2\x80\x9c", everywhere},
        {"a\xc2\xa0", everywhere},
        {"\xc4\x80", everywhere},
    };
    for (const auto& c : cases)
    {
        // Decoding comes before the check, so the rules see characters and not bytes: C2 80 is
        // U+0080 and is refused, while C4 80 is U+0100 and passes although it holds the same byte
        // 80.
        const auto name = juce::String::fromUTF8(c.name);
        EXPECT_EQ(PresetFiles::IsAcceptableNameOn(name, false), c.acceptance != nowhere) << c.name;
        EXPECT_EQ(PresetFiles::IsAcceptableNameOn(name, true), c.acceptance == everywhere) << c.name;
    }
}

// The rows fit a case-sensitive search for ".fxb" anywhere in the name, not a test of its end:
// "a.fxbx" and "Warm.fxb.old" stay as typed, while "Warm.FXB" gets a second extension.
TEST(PresetNamesTest, SaveAddsTheExtensionUnlessTheNameHoldsIt)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Warm", "Warm.fxb"},
        {"Warm.fxb", "Warm.fxb"},
        {"Warm.fxb.old", "Warm.fxb.old"},
        {"Warm.FXB", "Warm.FXB.fxb"},
        {"", ".fxb"},
        {"a.fxbx", "a.fxbx"},
    };
    for (const auto& [typed, saved] : cases)
        EXPECT_EQ(PresetFiles::SaveFileName(typed), saved) << typed;
}

TEST_F(PresetTreeTest, ChildrenOutsideTheRootAreRefused)
{
    // The skip returns from the test body, so it has to come before the first link is made.
    if (!symbolicLinksWork())
        GTEST_SKIP() << "this system makes no symbolic links";
    fs::create_directories(root / "Live");
    // The path root/Escape/a.fxb begins with the root's own text but lands in the outside folder,
    // so comparing path prefixes alone would accept it.
    fs::create_directory_symlink(outside, root / "Escape");
    enum Verdict
    {
        accepted,
        refused
    };
    // None of the a.fxb files exists, so acceptance does not depend on the child being there. ".."
    // from Live would land on the root itself and is still refused as a name.
    const struct
    {
        fs::path folder;
        const char* name;
        Verdict verdict;
    } cases[] = {
        {root, "a.fxb", accepted},   {root / "Live", "a.fxb", accepted},
        {root, "..", refused},       {root / "Live", "..", refused},
        {root, "../a.fxb", refused}, {root / "Escape", "a.fxb", refused},
        {outside, "a.fxb", refused}, {root / ".." / "Elsewhere", "a.fxb", refused},
    };
    for (const auto& c : cases)
    {
        const auto child = PresetFiles::ChildUnderRoot(rootFile, fileOf(c.folder), c.name);
        // A default juce::File is the refusal value.
        EXPECT_EQ(child != juce::File(), c.verdict == accepted) << c.folder << " " << c.name;
    }
}

// Links and named pipes as these need POSIX file systems.
#ifndef _WIN32
TEST_F(PresetTreeTest, ListingShowsRealFoldersFirstThenFilesAndLeavesOutLinksAndSpecials)
{
    // The names make the order visible: "alpha" before "Beta" needs case to be ignored, and "Beta
    // 9" before "Beta 10" needs digits compared as numbers. The folder ".hidden" is left out, but
    // the file ".dot.fxb" is listed.
    for (const char* folder : {"Zeta", "alpha", "Beta 10", "Beta 9", ".hidden"})
        fs::create_directories(root / folder);
    for (const char* file : {"b.fxb", "A.fxb", ".dot.fxb", "notes.txt"})
        write(root / file, "x");
    fs::create_directory_symlink(outside, root / "LinkedFolder");
    write(outside / "target.fxb", "x");
    fs::create_symlink(outside / "target.fxb", root / "linked.fxb");
    fs::create_symlink(root / "missing", root / "broken");
    // An assertion, because without the pipe on the disk its absence from the listing would prove
    // nothing.
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);

    const auto listing = PresetFiles::ListFolder(rootFile);

    // A link to a file is listed and loads like the file; a link to a folder is not listed.
    EXPECT_EQ(listing.names.joinIntoString("|"),
              "alpha|Beta 9|Beta 10|Zeta|.dot.fxb|A.fxb|b.fxb|linked.fxb|notes.txt");
    // names, isFolder and paths run in parallel: index 1 is "Beta 9" in each of them.
    EXPECT_EQ(listing.isFolder,
              (std::vector<bool>{true, true, true, true, false, false, false, false, false}));
    EXPECT_EQ(listing.paths[1], rootFile.getChildFile("Beta 9").getFullPathName());
    // A folder that does not exist gives an empty listing, not an error.
    EXPECT_TRUE(PresetFiles::ListFolder(rootFile.getChildFile("missing")).names.isEmpty());
}

// POSIX names are bytes: anything but "/" and NUL can be on the disk.
TEST_F(PresetTreeTest, NamesThatAreNotUtf8AreNotListed)
{
    // Three overlong forms, a surrogate, a four-byte character cut after three bytes, and a byte
    // that UTF-8 does not use. The A's are appended separately because a hex escape takes every
    // hex digit that follows, and A is one.
    const std::string invalid[] = {"\xC0\x80" + std::string(100, 'A'),
                                   "\xE0\x80\x80.fxb",
                                   "\xF0\x80\x80\x80.fxb",
                                   "\xED\xA0\x80.fxb",
                                   "cut \xF0\x9F\x8E",
                                   "\xFF"};
    // Each name is put on the disk as a file and as a folder, so both kinds of entry are checked.
    for (const auto& name : invalid)
    {
        write(root / name, "x");
        fs::create_directories(root / (name + " folder"));
    }
    write(root / "R\xC3\xA9gie.fxb", "x");
    // The literal is split because the "a" of "ance" would otherwise be read as part of the escape
    // \xA9. "gie" needs no split, as g is not a hex digit.
    fs::create_directories(root / "S\xC3\xA9"
                                  "ance");

    const auto listing = PresetFiles::ListFolder(rootFile);

    EXPECT_EQ(listing.names.joinIntoString("|"), juce::String::fromUTF8("S\xC3\xA9"
                                                                        "ance|R\xC3\xA9gie.fxb"));
    EXPECT_EQ(listing.isFolder, (std::vector<bool>{true, false}));
}
#endif

// Attributes are passed as plain numbers, so these rows run on every platform. One refused mark is
// enough: 0x10 | 0x20 | 0x2000 fails because of 0x20, although 0x2000 alone passes. For a reparse
// point the tag decides, so the cloud placeholder is listed while the link and the junction are
// not.
TEST(PresetListingTest, WindowsFoldersWithAMarkOrALinkAreNotListed)
{
    constexpr std::uint32_t folder = 0x10, reparsePoint = 0x400;
    const struct
    {
        const char* what;
        std::uint32_t attributes, reparseTag;
        bool listed;
    } cases[] = {
        {"plain folder", folder, 0, true},
        {"read-only", folder | 0x1, 0, false},
        {"hidden", folder | 0x2, 0, false},
        {"system", folder | 0x4, 0, false},
        {"archive", folder | 0x20, 0, false},
        {"temporary", folder | 0x100, 0, false},
        {"virtual", folder | 0x10000, 0, false},
        {"archive on a not indexed drive", folder | 0x20 | 0x2000, 0, false},
        {"not a folder", 0x20, 0, false},
        {"compressed", folder | 0x800, 0, true},
        {"not content indexed", folder | 0x2000, 0, true},
        {"encrypted", folder | 0x4000, 0, true},
        {"cloud, pinned", folder | 0x80000, 0, true},
        {"cloud placeholder", folder | reparsePoint | 0x100000 | 0x400000, 0x9000601a, true},
        {"symbolic link", folder | reparsePoint, 0xa000000c, false},
        {"junction", folder | reparsePoint, 0xa0000003, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderAttributes::isListedWindowsFolder(c.attributes, c.reparseTag), c.listed) << c.what;
}

TEST_F(PresetTreeTest, RenameNeverReplacesAnEntry)
{
    write(root / "a.fxb", "A");
    write(root / "b.fxb", "B");
    fs::create_directories(root / "Live");

    // A taken name is refused whether a file or a folder holds it, and so is a name with a path in
    // it. The refusals come first because the successful rename below uses up a.fxb.
    EXPECT_FALSE(PresetFiles::RenameEntry(rootFile, fileOf(root / "a.fxb"), "b.fxb"));
    EXPECT_FALSE(PresetFiles::RenameEntry(rootFile, fileOf(root / "a.fxb"), "Live"));
    EXPECT_FALSE(PresetFiles::RenameEntry(rootFile, fileOf(root / "a.fxb"), "../a.fxb"));
    EXPECT_EQ(readWholeFile(root / "a.fxb"), "A");
    EXPECT_EQ(readWholeFile(root / "b.fxb"), "B");
    EXPECT_FALSE(fs::exists(outside / "a.fxb"));

    // The new name is used as typed: no extension is added here, unlike in SaveFileName.
    EXPECT_TRUE(PresetFiles::RenameEntry(rootFile, fileOf(root / "a.fxb"), "c"));
    EXPECT_EQ(readWholeFile(root / "c"), "A");
    EXPECT_TRUE(PresetFiles::RenameEntry(rootFile, fileOf(root / "Live"), "Studio"));
    EXPECT_TRUE(fs::is_directory(root / "Studio"));
}

TEST_F(PresetTreeTest, DeleteRemovesOnlyRegularFiles)
{
    if (!symbolicLinksWork())
        GTEST_SKIP() << "this system makes no symbolic links";
    write(root / "a.fxb", "A");
    fs::create_directories(root / "Empty");
    fs::create_directories(root / "Full");
    write(root / "Full" / "x.fxb", "X");
    write(outside / "target.fxb", "T");
    fs::create_symlink(outside / "target.fxb", root / "link.fxb");
    fs::create_directory_symlink(outside, root / "LinkedFolder");

    EXPECT_TRUE(PresetFiles::DeleteFile(fileOf(root / "a.fxb")));
    EXPECT_FALSE(fs::exists(root / "a.fxb"));
    // The empty folder matters, because a plain remove call would delete it where it fails on a
    // full one.
    EXPECT_FALSE(PresetFiles::DeleteFile(fileOf(root / "Empty")));
    EXPECT_FALSE(PresetFiles::DeleteFile(fileOf(root / "Full")));
    // A link to a folder counts as a folder and stays, whereas the link to a file below is
    // deleted.
    EXPECT_FALSE(PresetFiles::DeleteFile(fileOf(root / "LinkedFolder")));
    EXPECT_TRUE(fs::is_directory(root / "Empty"));
    EXPECT_EQ(readWholeFile(root / "Full" / "x.fxb"), "X");
    EXPECT_TRUE(PresetFiles::DeleteFile(fileOf(root / "link.fxb")));
    EXPECT_EQ(readWholeFile(outside / "target.fxb"), "T") << "a link goes, never what it points at";
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(PresetTreeTest, PasteStepsAndTheCopy)
{
    fs::create_directories(root / "Live");
    write(root / "a.fxb", "new bytes");
    write(root / "Live" / "a.fxb", "old");
    // A folder with the source file's name. It blocks a paste into Dir, and is itself an empty
    // destination for the "free name" row.
    fs::create_directories(root / "Dir" / "a.fxb");
    const auto source = fileOf(root / "a.fxb");
    using PresetFiles::PasteStep;
    // PasteDestination puts the source's name below the folder and CheckPaste judges the pair.
    // Pasting a.fxb into Live meets the old file and asks; into root it meets itself and does
    // nothing. Live as a source does nothing even though Dir/Live is free, because it is not a
    // file.
    const struct
    {
        const char* name;
        juce::File source;
        fs::path folder;
        PasteStep step;
    } cases[] = {
        {"onto itself", source, root, PasteStep::nothing},
        {"missing source", fileOf(root / "gone.fxb"), root / "Live", PasteStep::nothing},
        {"folder as source", fileOf(root / "Live"), root / "Dir", PasteStep::nothing},
        {"free name", source, root / "Dir" / "a.fxb", PasteStep::copyNow},
        {"existing file", source, root / "Live", PasteStep::askFirst},
        {"existing folder", source, root / "Dir", PasteStep::nothing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            PresetFiles::CheckPaste(c.source, PresetFiles::PasteDestination(c.source, fileOf(c.folder))),
            c.step)
            << c.name;

    // A copy that fails must leave the old destination whole.
    EXPECT_FALSE(
        PresetFiles::CopyThroughTemporary(fileOf(root / "gone.fxb"), fileOf(root / "Live" / "a.fxb")));
    EXPECT_EQ(readWholeFile(root / "Live" / "a.fxb"), "old");
    // Replaces the existing file without asking, so the askFirst step has to be honoured before
    // this call.
    EXPECT_TRUE(PresetFiles::CopyThroughTemporary(source, fileOf(root / "Live" / "a.fxb")));
    EXPECT_EQ(readWholeFile(root / "Live" / "a.fxb"), "new bytes");
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "Live"), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST_F(PresetTreeTest, NewFolderTakesTheFirstFreeName)
{
    // Files and folders both take names. With the plain name and 1 taken by folders and 2 by a
    // file, the result is 3. When only 1 is taken, the plain name is still free and wins.
    const struct
    {
        std::vector<const char*> folders, files;
        const char* expected;
    } cases[] = {
        {{}, {}, "untitled folder"},
        {{"untitled folder"}, {}, "untitled folder 1"},
        {{}, {"untitled folder"}, "untitled folder 1"},
        {{"untitled folder", "untitled folder 1"}, {"untitled folder 2"}, "untitled folder 3"},
        {{"untitled folder 1"}, {}, "untitled folder"},
    };
    for (const auto& c : cases)
    {
        std::error_code error;
        // The root is emptied for each row, since names left from the row before would shift the
        // expected number. rootFile stays usable because the path is the same.
        fs::remove_all(root, error);
        fs::create_directories(root);
        for (const char* folder : c.folders)
            fs::create_directories(root / folder);
        for (const char* file : c.files)
            write(root / file, "x");
        EXPECT_EQ(PresetFiles::NewFolderName(rootFile), c.expected);
    }
}

TEST_F(PresetTreeTest, TheRootIsMadeBelowDocuments)
{
    // The known folders are UTF-8, also where the system's narrow code page is another.
    const auto documents = base / fs::u8path("Documents Jos\xc3\xa9");
    // The documents folder does not exist yet, so the whole chain has to be created. The second
    // argument becomes the folder above "Presets" and the third the one below it.
    const auto made = PresetFiles::PrepareRoot(documents.u8string(), "Quorvane", "Vellacor");
    EXPECT_EQ(made, fileOf(documents / "Quorvane" / "Presets" / "Vellacor"));
    EXPECT_TRUE(made.isDirectory());
    // An empty documents path gives a default juce::File.
    EXPECT_EQ(PresetFiles::PrepareRoot("", "Quorvane", "Vellacor"), juce::File());
}
} // namespace
