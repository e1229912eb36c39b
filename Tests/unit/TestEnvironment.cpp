// Points HOME and the XDG folders at a fresh temporary tree for the whole test
// process, so logs and settings never touch the real user folders.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "TestEnvironment.h"

namespace
{
std::filesystem::path& root()
{
    static std::filesystem::path path;
    return path;
}

class TempHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/vellacor-test-XXXXXX";
        root() = mkdtemp(pattern);
        setenv("HOME", root().c_str(), 1);
        setenv("XDG_DATA_HOME", (root() / ".local/share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root() / ".config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (root() / "Documents").c_str(), 1);
    }

    void TearDown() override
    {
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
    return root() / ".local/share";
}
