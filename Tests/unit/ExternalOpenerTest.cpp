// The POSIX opener starts xdg-open as a child; the Windows one hands the target to the shell.
#ifndef _WIN32
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/ExternalOpener.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace
{
// The ids of this process's children, zombies included.
std::vector<pid_t> children()
{
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc"))
    {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = readWholeFile(entry.path() / "stat");
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const auto nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + nameEnd + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid())
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

// A stand-in xdg-open, first on PATH, that writes its one argument next to itself and then
// stays a moment, as a browser start does.
class ExternalOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\"\n"
                                              "[ $# -eq 1 ] && mv \"$0.tmp\" \"$0.arg\"\nsleep 0.3\n";
        fs::permissions(folder / "xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        savedPath = path != nullptr ? path : "";
        ::setenv("PATH", (folder.string() + ":" + savedPath).c_str(), 1);
    }

    void TearDown() override { ::setenv("PATH", savedPath.c_str(), 1); }

    // The argument the stand-in got, once it has written it; empty after 5 s.
    std::string receivedArgument() const
    {
        for (int i = 0; i < 500 && !fs::exists(folder / "xdg-open.arg"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return readWholeFile(folder / "xdg-open.arg");
    }

    const fs::path folder = testHome() / "opener";
    std::string savedPath;
};

TEST_F(ExternalOpenerTest, TheOpenerGetsTheTargetAsOneArgumentAndLeavesNoChild)
{
    const std::string target = "/tmp/Presets/a b;$(touch pwned)`id`'\"";
    ASSERT_TRUE(children().empty());
    ASSERT_TRUE(ExternalOpener::open(target));
    EXPECT_TRUE(children().empty()) << "the opener runs on, but not as a child of the host";
    EXPECT_EQ(receivedArgument(), target);
    EXPECT_FALSE(fs::exists("pwned"));
    std::this_thread::sleep_for(std::chrono::milliseconds(400)); // the opener has ended
    EXPECT_TRUE(children().empty());
}

TEST_F(ExternalOpenerTest, NothingStartsWithoutATargetOrAnOpener)
{
    EXPECT_FALSE(ExternalOpener::open(""));
    ::setenv("PATH", (folder / "missing").c_str(), 1);
    EXPECT_FALSE(ExternalOpener::open("http://10.0.0.2"));
    EXPECT_TRUE(children().empty());
    EXPECT_FALSE(fs::exists(folder / "xdg-open.arg"));
}
} // namespace

#endif
