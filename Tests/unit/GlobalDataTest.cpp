/*
 * Checks the state that GlobalData shares between threads and the settings file it writes. Some
 * setters write the file at once, while the frame rate waits for SaveGuiSettingsIfDirty. Requests
 * consist of a stored value and a flag that the receiver takes with exchange, so each raised flag
 * is acted on once. The last test runs a writer against a reader to cover the texts and flags that
 * cross threads.
 */
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "Modules/GlobalData/GlobalData.h"
#include "Modules/GlobalData/ProductDescription.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace
{
class GlobalDataTest : public EmptySettingsTest
{
protected:
    void SetUp() override
    {
        EmptySettingsTest::SetUp();
        data.isMaster = true;
    }

    // The product name is part of the path, so products with different names keep separate
    // settings.
    fs::path settingsFile() const { return testAppData() / "Quorvane" / product.name / "1" / "GuiSettings.txt"; }

    // Must stay above data, whose initialiser uses it: members are built in the order of
    // declaration.
    ProductDescription product;
    GlobalData data{product};
};
} // namespace

TEST_F(GlobalDataTest, SetFpsGivesTheFramePeriodAndKeepsTheRateForZero)
{
    struct Case
    {
        int fps, period;
    };
    // The period is 1000 / fps in whole milliseconds, so 7 gives 142. The order matters: 0 and -5
    // come after 7 and must leave its rate and period in place.
    for (const auto& c : {Case{30, 33}, Case{60, 16}, Case{7, 142}, Case{0, 142}, Case{-5, 142}})
    {
        EXPECT_EQ(data.SetFps(c.fps), c.period) << c.fps;
        EXPECT_EQ(data.framePeriod, c.period);
    }
    EXPECT_EQ(data.fps, 7);
}

TEST_F(GlobalDataTest, SaveGuiSettingsIfDirtyWritesOnce)
{
    data.SetFps(60);
    EXPECT_TRUE(data.SaveGuiSettingsIfDirty());
    // With the file gone, a second write would show up as a new file.
    fs::remove(settingsFile());
    EXPECT_FALSE(data.SaveGuiSettingsIfDirty());
    EXPECT_FALSE(fs::exists(settingsFile()));
}

TEST_F(GlobalDataTest, WritersRewriteTheWholeSettingsFile)
{
    data.SetSize(2.0f);
    data.SetKnobResolution(120.0f);
    data.SetZeroPreset(false);
    // Binary mode keeps line endings untranslated, so the comparison sees the exact bytes.
    std::ifstream file(settingsFile(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The three setters wrote without a separate save call. Entries that were not set appear too,
    // with their defaults: an empty serial, 30 frames and mono off.
    EXPECT_EQ(text, "Size = 2;\nKnob Resolution = 120;\nSerial = ;\nFPS = 30;\nZeroPreset = 0;\nMonoMode = 0;\n");
}

TEST_F(GlobalDataTest, SerialRewritesTheFileOnlyForTheOlderUnits)
{
    data.SetSerial("AB12345678");
    EXPECT_EQ(data.GetSerial(), "AB12345678");
    EXPECT_FALSE(fs::exists(settingsFile()));

    // Under this product name SetSerial writes the file at once; the fixture's product above only
    // kept the serial in memory.
    ProductDescription older;
    older.name = "Dalmoricon";
    GlobalData olderData(older);
    olderData.isMaster = true;
    olderData.SetSerial("CD");
    EXPECT_TRUE(fs::exists(testAppData() / "Quorvane" / "Dalmoricon" / "1" / "GuiSettings.txt"));
}

TEST_F(GlobalDataTest, RequestsStoreTheirValueFirstAndClearOnce)
{
    data.RequestPresetLoad("/p/a.fxb");
    data.SetPresetSavePath("/p/b.fxb");
    data.SetBalance(0.25f);
    data.SetKnob13Value(0.75f);
    data.SetHz120(1);

    EXPECT_EQ(data.GetPresetLoadPath(), "/p/a.fxb");
    EXPECT_EQ(data.GetPresetSavePath(), "/p/b.fxb");
    EXPECT_FLOAT_EQ(data.balance, 0.25f);
    EXPECT_FLOAT_EQ(data.knob13Value, 0.75f);
    EXPECT_EQ(data.hz120, 1);
    // The first exchange takes the request and lowers the flag, so the second must find nothing.
    for (auto* flag : {&data.presetLoadRequest, &data.savePresetRequest, &data.balanceChanged, &data.knob13Changed,
                       &data.switchChanged[GlobalData::hz120Switch]})
    {
        EXPECT_TRUE(flag->exchange(false));
        EXPECT_FALSE(flag->exchange(false));
    }
    // Each switch has a flag of its own: setting hz120 must not announce a bypass change.
    EXPECT_FALSE(data.switchChanged[GlobalData::bypassSwitch]);
}

TEST_F(GlobalDataTest, ListsIgnoreIndexesOutsideTheTable)
{
    // 98 is the last usable index. Writes to 99 and -1 are dropped, and reads there give an empty
    // text.
    data.SetFoundIp(98, "10.0.0.98");
    data.SetFoundIp(99, "10.0.0.99");
    data.SetFoundIp(-1, "10.0.0.255");
    EXPECT_EQ(data.GetFoundIp(98), "10.0.0.98");
    EXPECT_EQ(data.GetFoundIp(99), "");
    EXPECT_EQ(data.GetFoundIp(-1), "");
}

TEST_F(GlobalDataTest, ExitAndSearchDoneLogIntoTheirFolders)
{
    data.SetDeviceFinderDone();
    data.SetPleaseExit();
    EXPECT_FALSE(data.deviceSearchPending);
    EXPECT_TRUE(data.pleaseExit);
    // is_empty throws when the folder does not exist, so this also fails if nothing was logged
    // there.
    EXPECT_FALSE(fs::is_empty(testAppData() / "Quorvane" / "Dalmoricon"));
    EXPECT_FALSE(fs::is_empty(testAppData() / "Quorvane" / "Vellacor"));
}

// Texts are rewritten by workers while other threads read them; run this under TSan.
TEST_F(GlobalDataTest, TextsAndFlagsCrossThreadsSafely)
{
    std::thread writer([this] {
        for (int i = 0; i < 2000; ++i)
        {
            data.SetIp(i % 2 ? "10.0.0.1" : "192.168.100.200");
            data.SetFoundName(1, i % 2 ? "a" : "a much longer name that forces an allocation");
            // The value goes in before the flag is raised, so a reader that takes the flag finds
            // this value or a newer one.
            data.knobValues[3] = static_cast<float>(i);
            data.knobChanged[3] = true;
        }
    });
    int seen = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const auto ip = data.GetIp();
        EXPECT_TRUE(ip.empty() || ip == "10.0.0.1" || ip == "192.168.100.200");
        seen += data.knobChanged[3].exchange(false) ? 1 : 0;
        (void)data.GetFoundName(1);
    }
    // The final checks need the writer to be finished, and a std::thread destroyed while still
    // joinable ends the program.
    writer.join();
    // Nothing is lost: the last writes stand, and the raised flag was taken or is still up.
    EXPECT_EQ(data.GetIp(), "10.0.0.1");
    // The last round is i = 1999, which is odd and so selects the short texts.
    EXPECT_EQ(data.GetFoundName(1), "a");
    EXPECT_EQ(data.knobValues[3], 1999.0f);
    // Several raises can merge into one before the reader looks, so only one is certain, not 2000.
    EXPECT_GE(seen + (data.knobChanged[3].exchange(false) ? 1 : 0), 1);
}
