/*
 * Checks how the settings file and the address file are read and written in the product's folder,
 * and what is returned and logged when that fails. The fixture ties a ProductDescription, a
 * GlobalData and a SafeAndLoad together: loads fill the record, and setters of the record cause
 * the settings file to be written. A master uses folder "1", another instance the folder of its
 * own number. Three tables drive the parameterised tests, for settings texts, addresses and
 * blocked folders. A result of 1 also covers cases with nothing to do, 0 means that no address was
 * taken, and negative results stand for failures.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/GlobalData/GlobalData.h"
#include "Modules/GlobalData/ProductDescription.h"
#include "Modules/LoadAndSafe/SafeAndLoad.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace
{
// Creates the missing folders first, as opening a file does not. The stream is a temporary that
// closes at the end of its statement, so the file is complete on return. Binary mode keeps the
// line breaks exact.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The settings text of a fresh record. It serves as input for a load and as the expected result of
// a write.
const char* const initialSettings =
    "Size = 0.1;\nKnob Resolution = 0;\nSerial = ;\nFPS = 30;\nZeroPreset = 1;\nMonoMode = 0;\n";

// Starts each test as master with a fresh record, so files go to folder "1" unless a test changes
// isMaster.
class SafeAndLoadTest : public EmptySettingsTest
{
protected:
    void SetUp() override
    {
        // This override replaces the base version, so the base set-up runs only because it is
        // called here.
        EmptySettingsTest::SetUp();
        data.isMaster = true;
    }

    fs::path productFolder() const { return testAppData() / "Quorvane" / "Vellacor"; }
    fs::path masterFile(const char* name) const { return productFolder() / "1" / name; }

    // The order of these three members matters: data is built from product, and files from both.
    ProductDescription product;
    GlobalData data{product};
    SafeAndLoad files{data, product};
};

enum class ZeroPreset
{
    off,
    on
};

// Whether the record is marked to be written back.
enum class Settings
{
    // Not marked to be written back.
    clean,
    dirty
};

// One settings text and the record expected after loading it. Keys are not compared, values count
// by position, and a number outside its range leaves its field alone. A resolution that is missing
// altogether reads as 0, though, while one out of range keeps 0.001.
struct GuiCase
{
    const char* name;
    // A value starts two bytes after its "=", which skips the usual blank, and ends before the
    // semicolon. In "Size=;4.2" that start is already behind the semicolon, so the rest of the
    // text is taken and the size becomes 4.2.
    const char* text;
    // 0 and 5 are accepted. 60, negative numbers, nan and text that does not parse keep the 0.1.
    float size;
    // Read as a whole number, so 2.5 loads as 2. 1000 is still accepted, 1001 and -1 are not.
    float knobResolution;
    const char* serial;
    // Off needs exactly "0" after the one blank. "00", a second blank before the 0 and an empty
    // value all give on.
    ZeroPreset zeroPreset;
    // The period is 1000 / fps in whole milliseconds: 60 gives 16 and 7 gives 142. A rate of 1001
    // would give 0 and is ignored, as are zero, negative and wordlike rates.
    int fps, framePeriod;
    // In these rows the record ends up dirty when the fps value was accepted, even if it is the 30
    // it had before. Without a usable fps it stays clean.
    Settings settings;
};

// Loaded into a fresh record (size 0.1, resolution 0.001, fps 30, period 33, zero preset on).
const GuiCase guiCases[] = {
    {"WorkedExample",
     "Size = 0.35;\nKnob Resolution = 120;\nSerial = 4711;\nFPS = 60;\nZeroPreset = 0;\nMonoMode = 1;\n",
     0.35f, 120.0f, "4711", ZeroPreset::off, 60, 16, Settings::dirty},
    {"WindowsLineBreaks",
     "Size = 0.35;\r\nKnob Resolution = 120;\r\nSerial = 4711;\r\nFPS = 60;\r\nZeroPreset = 0;\r\nMonoMode = "
     "1;\r\n",
     0.35f, 120.0f, "4711", ZeroPreset::off, 60, 16, Settings::dirty},
    {"OtherKeysSamePositions", "Groesse = 0.35;\nx = 120;\nS/N = 4711;\nRate = 60;\nZ = 0;\n", 0.35f, 120.0f,
     "4711", ZeroPreset::off, 60, 16, Settings::dirty},
    {"InitialValuesRoundTrip", initialSettings, 0.1f, 0.0f, "", ZeroPreset::on, 30, 33, Settings::dirty},
    {"ZeroPresetDoubleZero", "Size = 1;\nK = 1;\nS = ;\nF = 30;\nZ = 00;\n", 1.0f, 1.0f, "", ZeroPreset::on,
     30, 33, Settings::dirty},
    {"ZeroPresetBlankZero", "Size = 1;\nK = 1;\nS = ;\nF = 30;\nZ =  0;\n", 1.0f, 1.0f, "", ZeroPreset::on,
     30, 33, Settings::dirty},
    {"ZeroPresetEmpty", "Size = 1;\nK = 1;\nS = ;\nF = 30;\nZ = ;\n", 1.0f, 1.0f, "", ZeroPreset::on, 30, 33,
     Settings::dirty},
    {"EmptyFpsKeepsRate", "Size = 1;\nK = 1;\nS = ;\nFPS = ;\nZ = 0;\n", 1.0f, 1.0f, "", ZeroPreset::off, 30,
     33, Settings::clean},
    {"ZeroFpsIgnored", "Size = 1;\nK = 1;\nS = ;\nFPS = 0;\nZ = 0;\n", 1.0f, 1.0f, "", ZeroPreset::off, 30,
     33, Settings::clean},
    {"NegativeFpsIgnored", "Size = 1;\nK = 1;\nS = ;\nFPS = -5;\nZ = 0;\n", 1.0f, 1.0f, "", ZeroPreset::off,
     30, 33, Settings::clean},
    {"TextFpsIgnored", "Size = 1;\nK = 1;\nS = ;\nFPS = abc;\nZ = 0;\n", 1.0f, 1.0f, "", ZeroPreset::off, 30,
     33, Settings::clean},
    {"ResolutionTruncated", "Size = 2;\nK = 2.5;\nS = ;\nF = 7;\nZ = 1;\n", 2.0f, 2.0f, "", ZeroPreset::on, 7,
     142, Settings::dirty},
    {"UnparsableSizeKept", "Size = big;\nK = 5;\nS = ;\nF = 30;\nZ = 1;\n", 0.1f, 5.0f, "", ZeroPreset::on,
     30, 33, Settings::dirty},
    {"EmptySizeKept", "Size = ;\nK = 5;\nS = ;\nF = 30;\nZ = 1;\n", 0.1f, 5.0f, "", ZeroPreset::on, 30, 33,
     Settings::dirty},
    {"OverflowingSizeKept", "Size = 1e999;\nK = 5;\nS = ;\nF = 30;\nZ = 1;\n", 0.1f, 5.0f, "", ZeroPreset::on,
     30, 33, Settings::dirty},
    {"NoSemicolonAtAll", "Size = 0.35", 0.1f, 0.0f, "", ZeroPreset::on, 30, 33, Settings::clean},
    {"SemicolonBeforeEqualsTakesTheRest", "Size=;4.2", 4.2f, 0.0f, "", ZeroPreset::on, 30, 33,
     Settings::clean},
    {"EqualsAsLastCharacterGivesEmpty", "Size = 0.5;;=", 0.5f, 0.0f, "", ZeroPreset::on, 30, 33,
     Settings::clean},
    // Each value is held to its control's range; outside it the value is left as it was.
    {"SliderEnds", "Size = 5;\nK = 1000;\nS = ;\nF = 1000;\nZ = 1;\n", 5.0f, 1000.0f, "", ZeroPreset::on,
     1000, 1, Settings::dirty},
    {"SmallestValues", "Size = 0;\nK = 0;\nS = ;\nF = 1;\nZ = 1;\n", 0.0f, 0.0f, "", ZeroPreset::on, 1, 1000,
     Settings::dirty},
    {"SizeAboveTheSliderKept", "Size = 60;\nK = 5;\nS = ;\nF = 30;\nZ = 1;\n", 0.1f, 5.0f, "", ZeroPreset::on,
     30, 33, Settings::dirty},
    {"HugeSizeKept", "Size = 1e10;\nK = 5;\nS = ;\nF = 30;\nZ = 1;\n", 0.1f, 5.0f, "", ZeroPreset::on, 30, 33,
     Settings::dirty},
    {"NegativeSizeKept", "Size = -0.5;\nK = 5;\nS = ;\nF = 30;\nZ = 1;\n", 0.1f, 5.0f, "", ZeroPreset::on, 30,
     33, Settings::dirty},
    {"NanSizeKept", "Size = nan;\nK = 5;\nS = ;\nF = 30;\nZ = 1;\n", 0.1f, 5.0f, "", ZeroPreset::on, 30, 33,
     Settings::dirty},
    {"ResolutionAtTheIntLimitKept", "Size = 1;\nKnob Resolution = 2147483647;\nS = ;\nF = 30;\nZ = 1;\n",
     1.0f, 0.001f, "", ZeroPreset::on, 30, 33, Settings::dirty},
    {"ResolutionBeyondTheIntLimitKept", "Size = 1;\nK = 99999999999;\nS = ;\nF = 30;\nZ = 1;\n", 1.0f, 0.001f,
     "", ZeroPreset::on, 30, 33, Settings::dirty},
    {"ResolutionAboveTheSliderKept", "Size = 1;\nK = 1001;\nS = ;\nF = 30;\nZ = 1;\n", 1.0f, 0.001f, "",
     ZeroPreset::on, 30, 33, Settings::dirty},
    {"NegativeResolutionKept", "Size = 1;\nK = -1;\nS = ;\nF = 30;\nZ = 1;\n", 1.0f, 0.001f, "",
     ZeroPreset::on, 30, 33, Settings::dirty},
    {"FpsAboveAMillisecondPeriodIgnored", "Size = 1;\nK = 1;\nS = ;\nF = 1001;\nZ = 0;\n", 1.0f, 1.0f, "",
     ZeroPreset::off, 30, 33, Settings::clean},
    {"FpsAtTheIntLimitIgnored", "Size = 1;\nK = 1;\nS = ;\nF = 2147483647;\nZ = 0;\n", 1.0f, 1.0f, "",
     ZeroPreset::off, 30, 33, Settings::clean},
    {"SerialInUtf8", "Size = 1;\nK = 1;\nSerial = R\xC3\xA9gie;\nF = 30;\nZ = 1;\n", 1.0f, 1.0f,
     "R\xC3\xA9gie", ZeroPreset::on, 30, 33, Settings::dirty},
};

// GoogleTest finds this function through the namespace of the type and prints the row's name in
// place of the raw bytes of the struct.
void PrintTo(const GuiCase& c, std::ostream* out)
{
    *out << c.name;
}

// Joins the fixture with the table parameter. GoogleTest builds a new object for each row, so no
// row sees values loaded by another.
class GuiSettingsLoad : public SafeAndLoadTest, public ::testing::WithParamInterface<GuiCase>
{
};
} // namespace

TEST_P(GuiSettingsLoad, TakesFiveValuesByPositionAndNeverRewritesTheFile)
{
    const GuiCase& c = GetParam();
    writeFile(masterFile("GuiSettings.txt"), c.text);

    // A text with unusable values still counts as loaded; what was refused shows only in the
    // record.
    EXPECT_EQ(files.LoadDalmoricGuiSettings(), 1);
    EXPECT_FLOAT_EQ(data.size, c.size);
    EXPECT_FLOAT_EQ(data.knobResolution, c.knobResolution);
    EXPECT_EQ(data.GetSerial(), c.serial);
    EXPECT_EQ(data.zeroPreset, c.zeroPreset == ZeroPreset::on);
    EXPECT_EQ(data.fps, c.fps);
    EXPECT_EQ(data.framePeriod, c.framePeriod);
    EXPECT_EQ(data.guiSettingsDirty, c.settings == Settings::dirty);
    // Raised in each row, also where the resolution kept its old value.
    EXPECT_TRUE(data.knobResolutionChanged);
    // Some rows hold MonoMode = 1, but that is the sixth value and the load takes five.
    EXPECT_FALSE(data.monoMode);
    // Being dirty is a mark in memory. The load writes nothing itself, so the file keeps its
    // bytes, \r\n included.
    EXPECT_EQ(readWholeFile(masterFile("GuiSettings.txt")), c.text);
}

// The row names become part of the test names, so they must be unique and consist of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, GuiSettingsLoad, ::testing::ValuesIn(guiCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A missing file gives -5, while an empty one or a directory of that name gives 1. The record is
// compared once at the end because none of the three loads may change it.
TEST_F(SafeAndLoadTest, GuiSettingsMissingEmptyOrADirectoryChangeNothing)
{
    EXPECT_EQ(files.LoadDalmoricGuiSettings(), -5);
    writeFile(masterFile("GuiSettings.txt"), "");
    EXPECT_EQ(files.LoadDalmoricGuiSettings(), 1);
    // The file has to go first, since a directory cannot be created under a name that is taken.
    fs::remove(masterFile("GuiSettings.txt"));
    fs::create_directories(masterFile("GuiSettings.txt"));
    EXPECT_EQ(files.LoadDalmoricGuiSettings(), 1);

    EXPECT_FALSE(data.knobResolutionChanged);
    EXPECT_FALSE(data.guiSettingsDirty);
    EXPECT_FLOAT_EQ(data.size, 0.1f);
    EXPECT_EQ(data.fps, 30);
}

// Bad bytes in the serial make the file count as unreadable, with the same -5 as a missing one.
// Size = 2 stands before them and is not taken either.
TEST_F(SafeAndLoadTest, GuiSettingsThatAreNotUtf8AreUnreadableAsAWhole)
{
    // A serial set beforehand shows that the load leaves it alone, where an empty one could not.
    // LoadSerial must not mark the record dirty, as the last check relies on that.
    data.LoadSerial("4711");
    for (const char* invalid :
         {"\xC0\x80", "\xE0\x80\x80", "\xF0\x80\x80\x80", "\xED\xA0\x80", "\xF0\x9F\x8E"})
    {
        const std::string text =
            std::string("Size = 2;\nK = 7;\nSerial = 12") + invalid + ";\nFPS = 60;\nZ = 0;\n";
        writeFile(masterFile("GuiSettings.txt"), text);

        EXPECT_EQ(files.LoadDalmoricGuiSettings(), -5);
        EXPECT_EQ(readWholeFile(masterFile("GuiSettings.txt")), text);
    }
    // Checked after the loop: one load that let a value through would leave 2, 7 or 60 behind.
    EXPECT_FLOAT_EQ(data.size, 0.1f);
    EXPECT_FLOAT_EQ(data.knobResolution, 0.001f);
    EXPECT_EQ(data.GetSerial(), "4711");
    EXPECT_EQ(data.fps, 30);
    EXPECT_TRUE(data.zeroPreset);
    EXPECT_FALSE(data.knobResolutionChanged);
    EXPECT_FALSE(data.guiSettingsDirty);
}

// Values are cut at byte positions: a serial value that begins one byte into a character (no
// "=" left, or a character right after the "=") is no text and leaves the serial alone.
TEST_F(SafeAndLoadTest, ASerialCutInsideACharacterIsLeftAlone)
{
    // In the first text no "=" is left after K = 7, in the second the character follows its "="
    // without a blank. Both cuts begin at the byte A9, the second half of the character. The size
    // and the resolution before it still load.
    for (const char* text : {"Size = 2;\nK = 7;\xC3\xA9;", "Size = 2;\nK = 7;\nSerial =\xC3\xA9;\nF = 60;\n"})
    {
        // Set again in each pass, so both texts start from the same serial.
        data.LoadSerial("4711");
        writeFile(masterFile("GuiSettings.txt"), text);

        EXPECT_EQ(files.LoadDalmoricGuiSettings(), 1);
        EXPECT_FLOAT_EQ(data.size, 2.0f);
        EXPECT_FLOAT_EQ(data.knobResolution, 7.0f);
        EXPECT_EQ(data.GetSerial(), "4711");
    }
}

// Refused values must not reach the disk through a later write. The size stays 0.1 in place of 60,
// and the resolution stays 0.001, which the text shows as 0, so the result equals the initial
// settings.
TEST_F(SafeAndLoadTest, AResolutionOutOfRangeIsNeitherLoadedNorWrittenBack)
{
    writeFile(masterFile("GuiSettings.txt"),
              "Size = 60;\nKnob Resolution = 2147483647;\nSerial = ;\nFPS = 30;\nZ = 1;\n");
    ASSERT_EQ(files.LoadDalmoricGuiSettings(), 1);
    EXPECT_EQ(data.GuiSettingsText(), initialSettings);
}

// For a master the instance number does not count: with number 4 the file still goes to folder
// "1", and no folder "4" appears.
TEST_F(SafeAndLoadTest, MasterWritesIntoFolderOneWithExactBytes)
{
    data.instanceNumber = 4;
    // The value is the one the record already has, yet the setter writes the file, and it writes
    // the whole record and not just this line.
    data.SetZeroPreset(true);
    EXPECT_EQ(readWholeFile(masterFile("GuiSettings.txt")), initialSettings);
    EXPECT_FALSE(fs::exists(productFolder() / "4"));
    // The temporary file of the atomic write is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(productFolder() / "1"), fs::directory_iterator()), 1);
}

// Instance 2 writes to folder "2" and must not create folder "1". The two setters each write, and
// the file at the end holds both new values.
TEST_F(SafeAndLoadTest, OtherInstancesWriteIntoTheirNumberedFolder)
{
    data.isMaster = false;
    data.instanceNumber = 2;
    data.SetSize(0.35f);
    data.SetKnobResolution(120.0f);
    EXPECT_EQ(
        readWholeFile(productFolder() / "2" / "GuiSettings.txt"),
        "Size = 0.35;\nKnob Resolution = 120;\nSerial = ;\nFPS = 30;\nZeroPreset = 1;\nMonoMode = 0;\n");
    EXPECT_FALSE(fs::exists(productFolder() / "1"));

    // Becoming master later moves the files to folder 1.
    data.isMaster = true;
    // SafeFiles takes the name without its extension and adds .txt itself.
    std::stringstream address("192.168.1.20");
    EXPECT_EQ(files.SafeFiles("IP", address), 1);
    EXPECT_EQ(readWholeFile(masterFile("IP.txt")), "192.168.1.20");
}

// The second text is shorter than the first. Writing over the old bytes in place would leave the
// tail "200.255" and give "1.2.3.4200.255".
TEST_F(SafeAndLoadTest, SafeFilesReplacesTheWholeFile)
{
    std::stringstream longer("10.100.200.255");
    std::stringstream shorter("1.2.3.4");
    EXPECT_EQ(files.SafeFiles("IP", longer), 1);
    EXPECT_EQ(files.SafeFiles("IP", shorter), 1);
    EXPECT_EQ(readWholeFile(masterFile("IP.txt")), "1.2.3.4");
}

// A directory in the place of the file gives 1, like a successful write, and stays a directory.
TEST_F(SafeAndLoadTest, SafeFilesLeavesADirectoryOfThatNameAlone)
{
    fs::create_directories(masterFile("IP.txt"));
    std::stringstream content("1.2.3.4");
    EXPECT_EQ(files.SafeFiles("IP", content), 1);
    EXPECT_TRUE(fs::is_directory(masterFile("IP.txt")));
}

// A write that fails gives -6 and one log line with code 116 and the file name. Folder "1" exists
// afterwards but is empty, so no temporary file is left behind.
TEST_F(SafeAndLoadTest, FailedWriteIsReportedAndLogged)
{
    // Root may write anywhere, so the write is made to fail by a temporary name that is too long.
    const std::string baseName(230, 'n');
    std::stringstream content("x");
    EXPECT_EQ(files.SafeFiles(baseName, content), -6);
    EXPECT_EQ(logEntries("Vellacor"), std::vector<std::string>{"116:::Could not write " + baseName + ".txt"});
    EXPECT_EQ(std::distance(fs::directory_iterator(productFolder() / "1"), fs::directory_iterator()), 0);
}

// Only POSIX finds the folder through the environment; Windows always has a known folder.
#ifndef _WIN32
TEST_F(SafeAndLoadTest, NoLocalAppDataMeansNothingIsReadOrWritten)
{
    // Both variables must be set at this point, because a std::string cannot be built from a null
    // pointer.
    const std::string home = std::getenv("HOME");
    const std::string xdg = std::getenv("XDG_DATA_HOME");
    unsetenv("HOME");
    unsetenv("XDG_DATA_HOME");
    std::stringstream content("1.2.3.4");
    // The results are kept and checked after the environment is back, so a failing check cannot
    // leave the variables unset for the tests that follow.
    const int saved = files.SafeFiles("IP", content);
    const int loaded = files.LoadFiles();
    const int loadedGui = files.LoadDalmoricGuiSettings();
    // Restored before testAppData is called again and before any other test runs.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);

    EXPECT_EQ(saved, 1);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(loadedGui, 1);
    EXPECT_EQ(data.GetIp(), "");
    EXPECT_FALSE(data.knobResolutionChanged);
    // Not even the base folder may be created when there is no place to look.
    EXPECT_FALSE(fs::exists(testAppData()));
}
#endif

namespace
{
// One content of IP.txt with the result of LoadFiles and the address expected in the record
// afterwards.
struct IpCase
{
    const char* name;
    const char* text; // nullptr: no IP.txt
    int result;
    const char* stored;
};

// Blanks and line breaks around the address are trimmed, but anything after a blank inside the
// text refuses it. An address has four parts from 0 to 255. "0004" is refused for its four digits
// although its value would fit, and so are signs and empty parts.
const IpCase ipCases[] = {
    {"Plain", "192.168.1.20", 1, "192.168.1.20"},
    {"TrailingLineBreakTrimmed", "192.168.1.20\n", 1, "192.168.1.20"},
    {"SurroundingBlanksTrimmed", " \t10.0.0.7 \r\n", 1, "10.0.0.7"},
    {"Extremes", "0.0.0.0", 1, "0.0.0.0"},
    {"AllOnes", "255.255.255.255", 1, "255.255.255.255"},
    {"Missing", nullptr, 0, "9.9.9.9"},
    {"Empty", "", 0, "9.9.9.9"},
    {"OnlyBlanks", " \n", 0, "9.9.9.9"},
    {"PartAbove255", "256.1.1.1", 0, "9.9.9.9"},
    {"ThreeParts", "1.2.3", 0, "9.9.9.9"},
    {"FiveParts", "1.2.3.4.5", 0, "9.9.9.9"},
    {"FourDigits", "1.2.3.0004", 0, "9.9.9.9"},
    {"Letters", "a.b.c.d", 0, "9.9.9.9"},
    {"HostName", "unit.local", 0, "9.9.9.9"},
    {"TrailingWord", "192.168.1.20 evil", 0, "9.9.9.9"},
    {"HeaderInjection", "192.168.1.20\r\nHost: x", 0, "9.9.9.9"},
    {"Sign", "+1.2.3.4", 0, "9.9.9.9"},
    {"EmptyPart", "1..3.4", 0, "9.9.9.9"},
    {"NotUtf8", "192.168.1.20\xC0\x80", 0, "9.9.9.9"},
};

void PrintTo(const IpCase& c, std::ostream* out)
{
    *out << c.name;
}

// Gives the fixture an IpCase per test, so each address is loaded into a record of its own.
class IpFileLoad : public SafeAndLoadTest, public ::testing::WithParamInterface<IpCase>
{
};
} // namespace

TEST_P(IpFileLoad, AcceptsOnlyATrimmedDottedAddress)
{
    const IpCase& c = GetParam();
    // With an address already present, a refused file can be told from one that cleared the
    // address.
    data.SetIp("9.9.9.9");
    // Created up front, so the row without a file tests a missing file in an existing folder.
    fs::create_directories(productFolder() / "1");
    if (c.text != nullptr)
        writeFile(masterFile("IP.txt"), c.text);
    EXPECT_EQ(files.LoadFiles(), c.result);
    EXPECT_EQ(data.GetIp(), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Table, IpFileLoad, ::testing::ValuesIn(ipCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Gives 0 like a missing file, unlike the settings load, which returns 1 for a directory of that
// name.
TEST_F(SafeAndLoadTest, IpFileNameTakenByADirectoryIsNoAddress)
{
    fs::create_directories(masterFile("IP.txt"));
    EXPECT_EQ(files.LoadFiles(), 0);
    EXPECT_EQ(data.GetIp(), "");
}

namespace
{
// The folder that is blocked, from the outermost inwards. folderCaseName uses the value as an
// index into its names, so the order must match there.
enum Level
{
    makerLevel,
    productLevel,
    masterLevel,
    slaveLevel
};

// What takes the folder's name: a read-only file (no access) or a writable one (creation fails).
enum class Blocker
{
    readOnlyFile,
    writableFile
};

// A blocked folder level and what the three calls do with it. The codes appear in the log and the
// results are returned; both can differ between loading and saving.
struct FolderCase
{
    Level level;
    Blocker blocker;
    int load, save, loadGui; // log codes; the results follow from them
    int loadResult, saveResult, loadGuiResult;
    const char* message;
    // Set for one row, where the maker folder cannot be created: there the saved text ends in
    // "Ordern" and the loaded one in "Ordner".
    const char* saveMessage; // where SafeFiles words it differently
};

const char* const makerNoAccess =
    "Keine Zugriffsrechte für das Erstellen des Firmen Ordners im APPData Ordner";
const char* const productNoAccess =
    "Keine Zugriffsrechte für das Erstellen des Geräte Ordners im APPData Ordner";
const char* const productFailed = "Fehler beim Erstellen des Geräte Ordners im APPData Ordner";

// At the maker and product levels SafeFiles logs a code of its own, for example 111 where the
// loads log 101. At the master and slave levels the three calls share the codes 112 and 115 and
// the results -2 and -5.
const FolderCase folderCases[] = {
    {makerLevel, Blocker::readOnlyFile, 101, 111, 101, -1, -1, -1, makerNoAccess, nullptr},
    {makerLevel, Blocker::writableFile, 103, 114, 103, -3, -4, -3,
     "Fehler beim Erstellen des Firmen Ordners im APPData Ordner",
     "Fehler beim Erstellen des Firmen Ordners im APPData Ordern"},
    {productLevel, Blocker::readOnlyFile, 102, 112, 102, -2, -2, -2, productNoAccess, nullptr},
    {productLevel, Blocker::writableFile, 104, 115, 104, -4, -5, -4, productFailed, nullptr},
    {masterLevel, Blocker::readOnlyFile, 112, 112, 112, -2, -2, -2, productNoAccess, nullptr},
    {masterLevel, Blocker::writableFile, 115, 115, 115, -5, -5, -5, productFailed, nullptr},
    {slaveLevel, Blocker::readOnlyFile, 112, 112, 112, -2, -2, -2,
     "No Access rights to create the Slave Number : 3folder", nullptr},
    {slaveLevel, Blocker::writableFile, 115, 115, 115, -5, -5, -5,
     "Error on create the Slave Number : 3folder", nullptr},
};

// Prints the expected log message, as a folder row has no name field.
void PrintTo(const FolderCase& c, std::ostream* out)
{
    *out << c.message;
}

class FolderFailure : public SafeAndLoadTest, public ::testing::WithParamInterface<FolderCase>
{
};
} // namespace

// Puts a file where one folder should be and makes the three calls in turn. Each has to return its
// result, add one log line and leave both the record and the blocking file as they were.
TEST_P(FolderFailure, GivesTheLevelsCodeAndLogLineAndTouchesNothing)
{
    const FolderCase& c = GetParam();
    // The log lies in the maker folder too: a maker folder of another name keeps it writable.
    product.makerFolder = "QuorvaneSettings";
    data.isMaster = c.level != slaveLevel;
    // Used by the slave rows, whose messages contain this 3. A master goes to folder "1"
    // regardless.
    data.instanceNumber = 3;
    const fs::path maker = testAppData() / product.makerFolder;
    // One path per level. writeFile creates its parents as real folders, so the blocked level is
    // the first one that fails.
    const fs::path blocked = c.level == makerLevel     ? maker
                             : c.level == productLevel ? maker / "Vellacor"
                             : c.level == masterLevel  ? maker / "Vellacor" / "1"
                                                       : maker / "Vellacor" / "3";
    writeFile(blocked, "in the way");
    // Both settings leave the owner the right to read, which the last check needs to compare the
    // file's content.
    fs::permissions(blocked, c.blocker == Blocker::readOnlyFile
                                 ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read
                                 : fs::perms::owner_read | fs::perms::owner_write);

    std::stringstream content("1.2.3.4");
    // The order of these three calls is the order of the log lines compared below.
    EXPECT_EQ(files.LoadFiles(), c.loadResult);
    EXPECT_EQ(files.SafeFiles("IP", content), c.saveResult);
    EXPECT_EQ(files.LoadDalmoricGuiSettings(), c.loadGuiResult);

    const std::string saveMessage = c.saveMessage != nullptr ? c.saveMessage : c.message;
    // The whole log is compared, so an extra line fails the test as much as a missing one.
    EXPECT_EQ(logEntries("Vellacor"),
              (std::vector<std::string>{std::to_string(c.load) + ":::" + c.message,
                                        std::to_string(c.save) + ":::" + saveMessage,
                                        std::to_string(c.loadGui) + ":::" + c.message}));
    EXPECT_EQ(data.GetIp(), "");
    EXPECT_FALSE(data.knobResolutionChanged);
    EXPECT_EQ(readWholeFile(blocked), "in the way");
}

namespace
{
// Builds names such as MakerNoAccess or SlaveCreationFailed. They stay unique because the table
// holds each pair of level and blocker once.
std::string folderCaseName(const ::testing::TestParamInfo<FolderCase>& test)
{
    // Indexed by Level, so a new level needs its name here at the same position.
    const char* const levelNames[] = {"Maker", "Product", "Master", "Slave"};
    return std::string(levelNames[test.param.level]) +
           (test.param.blocker == Blocker::readOnlyFile ? "NoAccess" : "CreationFailed");
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Table, FolderFailure, ::testing::ValuesIn(folderCases), folderCaseName);
