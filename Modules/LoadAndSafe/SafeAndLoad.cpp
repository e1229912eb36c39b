/*
 * Finds or makes the instance's folder, replaces text files in it and reads two of them back into
 * GlobalData. Saving and both loads start with prepareFolder, which walks the levels one by one,
 * logs the first failure and hands back a code that the callers return unchanged. A save goes
 * through a temporary file and a rename; a load parses the whole text first and stores values only
 * afterwards, so an unreadable file changes nothing in GlobalData. The operation matters to
 * prepareFolder only for the choice of codes and wording.
 */
#include "SafeAndLoad.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "../../Platform/KnownFolders.h"
#include "../GlobalData/GlobalData.h"
#include "../GlobalData/Ipv4Text.h"
#include "../GlobalData/ProductDescription.h"
#include "../GlobalData/TextConversions.h"
#include "../GlobalData/WriteLog.h"
#include "FolderLevel.h"
#include "SettingsText.h"

namespace fs = std::filesystem;

namespace
{
struct Failure
{
    int logCode;
    int result;
};

// Folder levels: maker, product, instance. Codes per operation (load, save, loadGui).
const Failure noAccess[3][3] = {
    {{101, -1}, {111, -1}, {101, -1}},
    {{102, -2}, {112, -2}, {102, -2}},
    {{112, -2}, {112, -2}, {112, -2}},
};
// Indexed as [level][operation], in the order of the Operation enum. A product folder that cannot
// be made during a save is row 1, column 1: 115 is logged and -5 returned.
const Failure createFailed[3][3] = {
    {{103, -3}, {114, -4}, {103, -3}},
    {{104, -4}, {115, -5}, {104, -4}},
    {{115, -5}, {115, -5}, {115, -5}},
};

// False only when the file cannot be opened; an empty file succeeds with empty text, and the
// callers tell the two apart. Binary mode hands the bytes to the parsers without line-end
// translation.
bool readWholeFile(const fs::path& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

SafeAndLoad::SafeAndLoad(GlobalData& data, ProductDescription& product)
    : globalData(data), productDescription(product)
{
}

std::string SafeAndLoad::InstanceFolder() const
{
    const std::string appData = KnownFolders::localAppData();
    if (appData.empty())
        return {};
    return (fs::u8path(appData) / fs::u8path(productDescription.makerFolder) /
            fs::u8path(productDescription.name) / instanceFolderName())
        .u8string();
}

std::string SafeAndLoad::instanceFolderName() const
{
    return globalData.isMaster ? "1" : intToString(globalData.instanceNumber);
}

// Goes from the outermost level inwards and stops at the first one that cannot be made, so levels
// made before it stay on disk. The output folder is set only when 0 is returned.
int SafeAndLoad::prepareFolder(Operation operation, std::string& folder)
{
    const std::string appData = KnownFolders::localAppData();
    if (appData.empty())
        return 1;

    // Read once: a master change during the call must not split the levels.
    const std::string instance = instanceFolderName();
    // Taken from the text just read and not from isMaster, so the wording below fits the folder in
    // hand even if the flag changes now.
    const bool master = instance == "1";
    const std::string levels[3] = {productDescription.makerFolder, productDescription.name, instance};
    const int op = static_cast<int>(operation);

    fs::path path = fs::u8path(appData);
    for (int level = 0; level < 3; ++level)
    {
        path /= fs::u8path(levels[level]);
        const FolderLevel made = MakeFolderLevel(path);
        if (made == FolderLevel::ready)
            continue;

        // Not ready leaves two outcomes, so one flag is enough to pick both the table and the
        // message.
        const bool writable = made == FolderLevel::failed;
        const Failure failure = !writable ? noAccess[level][op] : createFailed[level][op];
        juce::String message;
        // The slave wording is for the instance level alone. A master's instance folder falls
        // through to the device wording at the end, which it shares with the product level.
        if (level == 2 && !master)
            message = juce::String(!writable ? "No Access rights to create the Slave Number : "
                                             : "Error on create the Slave Number : ") +
                      instance + "folder";
        else if (level == 0)
            message = juce::String::fromUTF8(
                !writable ? "Keine Zugriffsrechte für das Erstellen des Firmen Ordners im APPData Ordner"
                : operation == Operation::save
                    ? "Fehler beim Erstellen des Firmen Ordners im APPData Ordern"
                    : "Fehler beim Erstellen des Firmen Ordners im APPData Ordner");
        else
            message = juce::String::fromUTF8(
                !writable ? "Keine Zugriffsrechte für das Erstellen des Geräte Ordners im APPData Ordner"
                          : "Fehler beim Erstellen des Geräte Ordners im APPData Ordner");
        WriteLog(failure.logCode, message, __FILE__, __LINE__, productDescription.name);
        return failure.result;
    }
    folder = path.u8string();
    return 0;
}

int SafeAndLoad::SafeFiles(const std::string& baseName, std::stringstream& content)
{
    std::string folder;
    const int prepared = prepareFolder(Operation::save, folder);
    if (prepared != 0)
        return prepared;

    const fs::path target = fs::u8path(folder) / (baseName + ".txt");
    std::error_code error;
    if (fs::is_directory(target, error))
        return 1;

    // Two host processes can share folder 1: write a temporary file and rename it over the
    // old one, so a reader never sees half a file.
    fs::path temporary = target;
    // The random part gives each writer its own temporary file, such as IP.txt.<uuid>.tmp, so two
    // saves at once do not write into each other. It lies in the target's folder, which keeps the
    // rename within one volume.
    temporary += "." + juce::Uuid().toString().toStdString() + ".tmp";
    bool written = false;
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << content.str();
        // Closed by hand so that an error while flushing the last bytes shows in the stream state
        // tested next. The file must also be closed before the rename, since Windows can refuse to
        // rename an open file.
        file.close();
        written = static_cast<bool>(file);
    }
    if (written)
    {
        fs::rename(temporary, target, error);
        written = !error;
    }
    if (!written)
    {
        // The old target is still in place after a failed write or rename; only the leftover is
        // cleared away. Its own error is ignored, as the save is reported as failed either way.
        fs::remove(temporary, error);
        WriteLog(116, juce::String("Could not write ") + baseName + ".txt", __FILE__, __LINE__,
                 productDescription.name);
        return -6;
    }
    return 1;
}

int SafeAndLoad::LoadFiles()
{
    std::string folder;
    const int prepared = prepareFolder(Operation::load, folder);
    if (prepared != 0)
        return prepared;

    std::string text;
    const fs::path path = fs::u8path(folder) / "IP.txt";
    std::error_code error;
    // A missing file is the normal state before an address was first saved, so it gives 0 without
    // a log entry.
    if (fs::is_directory(path, error) || !readWholeFile(path, text))
        return 0;

    // Only a plain dotted IPv4 address is ever handed on; anything else counts as no address.
    const std::string address = trimmedIpv4(text);
    if (address.empty())
        return 0;
    globalData.SetIp(address);
    return 1;
}

int SafeAndLoad::LoadDalmoricGuiSettings()
{
    std::string folder;
    const int prepared = prepareFolder(Operation::loadGui, folder);
    if (prepared != 0)
        return prepared;

    const fs::path path = fs::u8path(folder) / "GuiSettings.txt";
    std::error_code error;
    if (fs::is_directory(path, error))
        return 1;
    std::string text;
    if (!fs::exists(path, error) || !readWholeFile(path, text))
        return -5;
    // An empty file counts as loaded: the fields keep their values and knobResolutionChanged is
    // not raised.
    if (text.empty())
        return 1;

    const auto settings = SettingsText::ReadGuiSettings(text);
    if (!settings)
        return -5; // not text: as unreadable as a file that cannot be opened

    // Loading stores the fields directly: rewriting the file mid-load would lose the stored FPS.
    if (settings->size)
        globalData.size = *settings->size;
    if (settings->knobResolution)
        globalData.knobResolution = static_cast<float>(*settings->knobResolution);
    if (settings->serial)
        globalData.LoadSerial(*settings->serial);
    // Unlike the others this value is not optional and is stored on each successful parse. Only
    // the exact text "0" gives false, so a file cut off before the fifth value sets it to true.
    globalData.zeroPreset = settings->zeroPreset;
    if (settings->fps)
        globalData.SetFps(*settings->fps);
    // Raised even when the file held no usable resolution and the field kept its old value.
    globalData.knobResolutionChanged = true;
    return 1;
}
