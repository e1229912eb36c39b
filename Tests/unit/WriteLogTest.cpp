/*
 * Runs WriteLog against real files below the test's application data folder and reads them back.
 * Entries go into one file per device and day, so the tests work out the same folder and file name
 * before comparing. The cases cover the line format, the lowest code that is logged, the folder
 * choice, a folder that cannot be made, and several threads writing at once.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/GlobalData/WriteLog.h"
#include "Platform/CalendarTime.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace
{
std::string readFile(const fs::path& path)
{
    // Binary mode keeps line ends as they were written. A missing file gives an empty string, so
    // the comparison fails and nothing is thrown.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string todaysName()
{
    const std::time_t now = std::time(nullptr);
    const std::tm local = CalendarTime::local(now);
    char text[32];
    std::strftime(text, sizeof(text), "%d-%m-%Y.txt", &local);
    return text;
}

using WriteLogTest = EmptySettingsTest;
} // namespace

TEST_F(WriteLogTest, WritesOneLinePerCallInTheDeviceFolder)
{
    // -50 is the lowest code still written. The source path is cut to its file name after either
    // kind of slash.
    WriteLog(-50, "Grenze", "C:\\a\\b\\unit.src", 12, "Vellacor");
    WriteLog(7, juce::String::fromUTF8("Größe ok"), "/home/dev/Modules/TCPIP/TCPIP.cpp", 345, "Vellacor");
    WriteLog(0, "plain", "NoFolder.cpp", 1, "Dalmoricon");

    const fs::path vellacor = testAppData() / "Quorvane" / "Vellacor" / todaysName();
    EXPECT_EQ(readFile(vellacor), "-50:::Grenze:::unit.src:::12:::\n"
                                  "7:::Größe ok:::TCPIP.cpp:::345:::\n");
    EXPECT_EQ(readFile(testAppData() / "Quorvane" / "Dalmoricon" / todaysName()), "0:::plain:::NoFolder.cpp:::1:::\n");
}

TEST_F(WriteLogTest, CodesBelowMinusFiftyCreateNothing)
{
    WriteLog(-51, "never", "x.cpp", 1, "Vellacor");
    EXPECT_FALSE(fs::exists(testAppData() / "Quorvane"));
}

TEST_F(WriteLogTest, EmptyDeviceWritesIntoTheMakerFolder)
{
    WriteLog(3, "top", "x.cpp", 9, "");
    EXPECT_EQ(readFile(testAppData() / "Quorvane" / todaysName()), "3:::top:::x.cpp:::9:::\n");
}

TEST_F(WriteLogTest, UnwritableFolderIsSilentlySkipped)
{
    fs::create_directories(testAppData());
    // The temporary stream closes at the end of this statement, so the plain file is on disk
    // before WriteLog wants a folder of that name.
    std::ofstream(testAppData() / "Quorvane") << "a file where the folder should be";
    EXPECT_NO_THROW(WriteLog(1, "lost", "x.cpp", 1, "Vellacor"));
    fs::remove(testAppData() / "Quorvane");
}

TEST_F(WriteLogTest, ConcurrentWritersProduceWholeLines)
{
    // Each thread logs its own index as the code and a text of 100 plus that index characters, so
    // a mixed or torn line shows in its length. The count must come to 8 * 200 = 1600. Reading the
    // code from one character needs at most ten threads.
    constexpr int threads = 8;
    constexpr int linesEach = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < linesEach; ++i)
                WriteLog(t, juce::String::repeatedString("x", 100 + t), "w.cpp", i, "Vellacor");
        });
    for (auto& writer : writers)
        writer.join();

    std::ifstream file(testAppData() / "Quorvane" / "Vellacor" / todaysName());
    int count = 0;
    for (std::string line; std::getline(file, line); ++count)
    {
        // On an empty line, line[0] is the terminating zero, which gives -48 and stops the test at
        // the next check.
        const int t = line[0] - '0';
        ASSERT_GE(t, 0);
        ASSERT_LT(t, threads);
        EXPECT_EQ(line.rfind(std::to_string(t) + ":::" + std::string(static_cast<size_t>(100 + t), 'x') + ":::w.cpp:::", 0), 0u) << line;
    }
    EXPECT_EQ(count, threads * linesEach);
}
