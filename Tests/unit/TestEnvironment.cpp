// Points HOME and the XDG folders at a fresh temporary tree for the whole test
// process, so logs and settings never touch the real user folders.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Modules/GlobalData/WorkerThreads.h"
#include "Modules/GlobalData/WriteLog.h"
#include "TestEnvironment.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "Platform/KnownFolders.h"
#endif

namespace
{
std::filesystem::path& root()
{
    static std::filesystem::path path;
    return path;
}

std::filesystem::path& appData()
{
    static std::filesystem::path path;
    return path;
}

class TempHome : public ::testing::Environment
{
    // The test process holds the worker registry as a plug-in instance would.
    std::unique_ptr<WorkerThreads::Owner> workers = std::make_unique<WorkerThreads::Owner>();

public:
#ifdef _WIN32
    // A process cannot redirect the local application data folder, and the tests empty it:
    // they run only in a throw-away Wine prefix whose folder points at a scratch directory.
    void SetUp() override
    {
        if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") == nullptr)
        {
            std::fprintf(stderr,
                         "These tests empty the local application data folder: run them under Wine.\n");
            std::exit(1);
        }
        appData() = std::filesystem::u8path(KnownFolders::localAppData());
        root() = std::filesystem::temp_directory_path() /
                 ("vellacor-test-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(root());
    }
#else
    void SetUp() override
    {
        char pattern[] = "/tmp/vellacor-test-XXXXXX";
        root() = mkdtemp(pattern);
        setenv("HOME", root().c_str(), 1);
        setenv("XDG_DATA_HOME", (root() / ".local/share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root() / ".config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (root() / "Documents").c_str(), 1);
        appData() = root() / ".local/share";
    }
#endif

    void TearDown() override
    {
        // Workers that tests left running finish before their folders go.
        workers.reset();
        std::error_code error;
        std::filesystem::remove_all(root(), error);
    }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new TempHome);
} // namespace

std::filesystem::path testHome()
{
    return root();
}

std::filesystem::path testAppData()
{
    return appData();
}

std::string readWholeFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> logEntries(const std::string& device)
{
    std::vector<std::string> entries;
    std::istringstream lines(readWholeFile(std::filesystem::u8path(logFilePath(device))));
    for (std::string line; std::getline(lines, line);)
        entries.push_back(line.substr(0, line.find(":::", line.find(":::") + 3)));
    return entries;
}

std::vector<std::string> logEntries(const std::string& device, int code)
{
    const std::string prefix = std::to_string(code) + ":::";
    std::vector<std::string> entries;
    for (auto& entry : logEntries(device))
        if (entry.rfind(prefix, 0) == 0)
            entries.push_back(std::move(entry));
    return entries;
}
