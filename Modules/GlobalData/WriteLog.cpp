#include "WriteLog.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "../../Platform/CalendarTime.h"
#include "../../Platform/KnownFolders.h"

namespace
{
const char* const logMakerFolder = "Quorvane";

// Namespace-scope statics: they must outlive the worker threads that the thread
// registry joins while the library's statics are destroyed.
std::once_flag nameOnce;
std::string name;
std::mutex writeMutex;

const std::string& logFileName()
{
    // Shared by every instance of the process; a session past midnight keeps its first day's file.
    std::call_once(nameOnce, [] {
        const std::time_t now = std::time(nullptr);
        const std::tm local = CalendarTime::local(now);
        char text[32] = {};
        std::strftime(text, sizeof(text), "%d-%m-%Y", &local);
        name = std::string(text) + ".txt";
    });
    return name;
}

std::string baseName(const char* path)
{
    const std::string full = path != nullptr ? path : "";
    const auto cut = full.find_last_of("/\\");
    return cut == std::string::npos ? full : full.substr(cut + 1);
}

bool ensureDirectory(const std::filesystem::path& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return true;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}
} // namespace

std::string logFilePath(const std::string& device)
{
    const std::string appData = KnownFolders::localAppData();
    if (appData.empty())
        return {};
    std::filesystem::path folder = std::filesystem::u8path(appData) / logMakerFolder;
    if (!device.empty())
        folder /= std::filesystem::u8path(device);
    return (folder / logFileName()).u8string();
}

void WriteLog(int code, juce::String message, const char* sourceFile, int line, std::string device)
{
    if (code < lowestLoggedCode)
        return;
    try
    {
        const std::string utf8 = logFilePath(device);
        if (utf8.empty())
            return;
        // The stream opens wide-character paths on Windows, where a narrow fopen would read
        // the UTF-8 path in the ANSI code page.
        const auto path = std::filesystem::u8path(utf8);
        if (!ensureDirectory(path.parent_path()))
            return;

        const std::string text = std::to_string(code) + ":::" + message.toStdString() + ":::" +
                                 baseName(sourceFile) + ":::" + std::to_string(line) + ":::\n";

        // One write per line under a process-wide lock, so concurrent writers never interleave.
        const std::lock_guard<std::mutex> lock(writeMutex);
        std::ofstream file(path, std::ios::binary | std::ios::app);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    catch (...)
    {
        // Logging must never take the caller down.
    }
}
