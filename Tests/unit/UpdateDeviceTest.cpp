/*
 * Checks the steps that decide whether firmware is uploaded: reading version, busy flag and dstate
 * from the unit's replies, judging an image by its bytes, and refusing an update when an image
 * cannot be used. The reply and image tests are tables of input and expected result. The last two
 * tests run a real UpdateOrRepair through the fixture's check(), then look at the returned codes,
 * the texts it reported and the log entries it left.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/UpdateDevice/FirmwareImage.h"
#include "Modules/UpdateDevice/FirmwareReplies.h"
#include "Modules/UpdateDevice/UpdateOrRepair.h"
#include "SyntheticFirmware.h"
#include "TestEnvironment.h"

namespace
{
TEST(FirmwareRepliesTest, FirmwareNumberTable)
{
    // The digits are joined into one number that can be compared: 1.4.017 becomes 14017, above
    // 13999 for 1.3.999. That works only for the shape digit, digit, three digits, closed by a
    // quote or the end of the reply; other shapes give 0, which means no version was read.
    const struct
    {
        const char* reply;
        int number;
    } cases[] = {
        {"{SNR: \"VC1\", FWVer: \"1.3.999\", type: \"X\"}", 13999},
        {"FWVer: \"1.4.017\"", 14017},
        {"FWVer: \"2.0.000\"}", 20000},
        {"FWVer: \"1.4.017", 14017}, // the version at the very end of the reply
        {"FWVer: \"10.0.000\"", 0},  // read loosely, 10.0.000 would be 10000: a downgrade
        {"FWVer: \"1.5.1\"", 0},     // and 1.5.1 would be 151
        {"FWVer: \"1.4.0171\"", 0},
        {"FWVer: \"1.4.017.2\"", 0},
        {"FWVer: \"1.4.01", 0},
        {"FWVer: \"1,4,017\"", 0},
        {"FWVer: \" .4.017\"", 0},
        {"FWVer: \"", 0},
        {"FWVer:\"1.4.017\"", 0},
        {"dname: \"Vellacor 2\"", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirmwareReplies::ParseFirmwareNumber(c.reply), c.number) << c.reply;
}

TEST(FirmwareRepliesTest, FileBusyTable)
{
    // The result is the two characters after the colon, so a flag of 0 reads as "0,". With fewer
    // than two characters left, as in a reply ending in 0, the result is empty.
    const struct
    {
        const char* reply;
        const char* busy;
    } cases[] = {
        {"{\"meter\": 9,\"port\": 49152,\"fileBsy\":0,\"dstate\": 255}", "0,"},
        {"\"fileBsy\":1,\"dstate\"", "1,"},
        {"\"fileBsy\":0", ""},
        {"\"fileBsy\":", ""},
        {"{\"meter\": 9}", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirmwareReplies::ReadFileBusy(c.reply), c.busy) << c.reply;
}

TEST(FirmwareRepliesTest, DstateTable)
{
    // Values run from 0 to 255, and -1 means unreadable, so that 0 stays a real state. A number
    // with too many digits is refused, not cut: 1234 gives -1 and not 123.
    const struct
    {
        const char* reply;
        int dstate;
    } cases[] = {
        {"{\"port\": 49152,\"fileBsy\":0,\"dstate\": 255}", 255},
        {"\"dstate\":7,", 7},
        {"\"dstate\":   3}", 3},
        {"dstate: 0", 0},
        {"\"dstate\": 25", 25},
        {"\"dstate\": 256", -1},
        {"\"dstate\": 1234", -1},
        {"\"dstate\": -1", -1},
        {"\"dstate\": x", -1},
        {"\"dstate\" 255", -1},
        {"\"dstate\":", -1},
        {"\"dstate\"", -1},
        {"{\"meter\": 9}", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirmwareReplies::ParseDstate(c.reply), c.dstate) << c.reply;
}

TEST(FirmwareImageTest, ImageCheckTable)
{
    const auto display = SyntheticFirmwareBytes(FirmwareImageKinds::display);
    const auto mainboard = SyntheticFirmwareBytes(FirmwareImageKinds::mainboard);
    auto lengthOff = display;
    // The field at offset 0 must hold the size less eight bytes, 236841 - 8 = 236833; writing the
    // full size makes it wrong by those eight.
    PutLittleEndian32(lengthOff, 0, 236841);
    auto typeSwapped = display;
    PutLittleEndian32(typeSwapped, 4, 224);
    // An empty problem means the image is usable. Size is judged before the fields: a mainboard
    // image passed as display also has the wrong type, yet its size is what gets reported. The
    // last two cases keep the right size so that the length field and the type are reached.
    const struct
    {
        const char* name;
        std::string bytes;
        FirmwareImageKind kind;
        std::string problem;
    } cases[] = {
        {"display", display, FirmwareImageKinds::display, ""},
        {"mainboard", mainboard, FirmwareImageKinds::mainboard, ""},
        {"missing", "", FirmwareImageKinds::display, "missing"},
        {"one byte short", display.substr(1), FirmwareImageKinds::display, "size 236840, expected 236841"},
        {"mainboard as display", mainboard, FirmwareImageKinds::display, "size 318277, expected 236841"},
        {"length field counts the header", lengthOff, FirmwareImageKinds::display,
         "length field 236841, expected 236833"},
        {"mainboard type", typeSwapped, FirmwareImageKinds::display, "type 224, expected 240"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckFirmwareImage(FirmwareImageOf(c.bytes), c.kind), c.problem) << c.name;
}

TEST(FirmwareImageTest, ProductBuildHoldsNoImages)
{
    const auto images = EmbeddedFirmwareImages();
    EXPECT_TRUE(images.display.empty());
    EXPECT_TRUE(images.mainboard.empty());
}

class UpdateWithoutUsableImages : public InstanceTest
{
protected:
    // The client has no address: any request would fail, and the check would say -5.
    int check(FirmwareImages images)
    {
        // The callback writes into the fixture's texts, which outlives this local updater, so a
        // test can still inspect them after check() returns.
        UpdateOrRepair updater(
            client_, [this](const juce::String& text) { texts.push_back(text); }, data, product,
            std::move(images));
        const int result = updater.checkDalmoricFirmware();
        // Runs on the same updater after the check, so each call of check() leaves two log
        // entries, one from either step.
        EXPECT_EQ(updater.updateFirmware(), UpdateDevice::badImage);
        return result;
    }

    std::shared_ptr<TCPIP> client_ = std::make_shared<TCPIP>(data, files, product);
    std::vector<juce::String> texts;
};

TEST_F(UpdateWithoutUsableImages, ProductBuildNeverAsksTheUnitNorUploads)
{
    EXPECT_EQ(check(EmbeddedFirmwareImages()), UpdateDevice::upToDate);
    EXPECT_TRUE(texts.empty());
    const std::string skipped = "101:::Firmware check skipped: this build holds no firmware images";
    EXPECT_EQ(logEntries(product->name), std::vector<std::string>({skipped, skipped}));
}

TEST_F(UpdateWithoutUsableImages, OneBadImageStopsTheWholeUpdate)
{
    auto images = SyntheticFirmwareImages();
    auto bytes = SyntheticFirmwareBytes(FirmwareImageKinds::mainboard);
    // Gives the mainboard image the display's type, 240 in place of 224, while its size stays
    // right. The display image is good, so the refusal comes from this one alone.
    PutLittleEndian32(bytes, 4, 240);
    images.mainboard = FirmwareImageOf(bytes);
    EXPECT_EQ(check(images), UpdateDevice::upToDate);
    EXPECT_TRUE(texts.empty());
    const std::string bad = "101:::Firmware image fware not usable: type 240, expected 224";
    EXPECT_EQ(logEntries(product->name), std::vector<std::string>({bad, bad}));
}
} // namespace
