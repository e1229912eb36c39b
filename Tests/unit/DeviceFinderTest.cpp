#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Modules/Broadcast/Broadcast.h"
#include "Modules/DeviceFinder/DeviceFinder.h"
#include "Modules/GlobalData/GlobalData.h"
#include "Modules/GlobalData/ProductDescription.h"
#include "Modules/LoadAndSafe/SafeAndLoad.h"
#include "Modules/TCPIP/TCPIP.h"
#include "TestEnvironment.h"

namespace
{
class DeviceFinderName : public EmptySettingsTest
{
protected:
    std::shared_ptr<ProductDescription> product = std::make_shared<ProductDescription>();
    std::shared_ptr<GlobalData> data = std::make_shared<GlobalData>(*product);
    std::shared_ptr<SafeAndLoad> files = std::make_shared<SafeAndLoad>(*data, *product);
    DeviceFinder finder{std::make_shared<TCPIP>(data, files, product),
                        std::make_shared<Broadcast>(product->keyWord, data), product, data};
};
} // namespace

TEST_F(DeviceFinderName, GetDNameCutsTheQuotedFieldWithinTheReply)
{
    struct Case
    {
        std::string reply;
        std::string name;
    };
    const Case cases[] = {
        {"{SNR: \"VC12345678\", dname: \"Unit 7\", mac: \"02\"}", "Unit 7"},
        {"dname: \"a\" dname: \"b\"", "a"},
        {"dname: \"\", mac", ""},
        // At most 30 bytes when no quote ends the name.
        {"dname: \"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
        {"dname: \"short", "short"},
        // Without "dname:" the name is read from byte 7.
        {"0123456789ab\"cd", "789ab"},
        // Nothing follows the two skipped bytes.
        {"xx dname: \"", ""},
        {"dname:", ""},
        {"", ""},
        // The 30-byte cut falls inside the degree sign, which goes whole.
        {"dname: \"R\xC3\xA9gie principale \xE2\x80\x93 Salle n\xC2\xB0 2\"",
         "R\xC3\xA9gie principale \xE2\x80\x93 Salle n"},
        {"dname: \"ABCDEFGHIJKLMNOPQRSTUVWXYZ012\xF0\x9F\x8E\x9B\"", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012"},
        // The two skipped bytes end inside a character: the name begins with the next one.
        {"dname:\xF0\x9F\x8E\x9BUnit 7\"", "Unit 7"},
        {"012345\xF0\x90\x80\x80"
         "abc",
         "abc"},
        // A reply that is not strict UTF-8 names nothing.
        {"dname: \"\xC3", ""},
        {"dname: \"A\xC0\x80" + std::string(400, 'A') + " VELLACOR\"", ""},
        {"dname: \"\xE0\x80\x80\"", ""},
        {"dname: \"\xF0\x80\x80\x80\"", ""},
        {"dname: \"\xED\xA0\x80\"", ""},
        {"dname: \"Unit 7\", x: \"\xF0\x9F\x98", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(finder.GetDName(c.reply), c.name) << c.reply;
    EXPECT_TRUE(logEntries("Dalmoricon").empty());
}

TEST_F(DeviceFinderName, GetDNameGivesExitOnceAnExitIsRequested)
{
    data->pleaseExit = true;
    EXPECT_EQ(finder.GetDName("dname: \"Unit 7\""), "Exit");
    EXPECT_EQ(logEntries("Dalmoricon"), std::vector<std::string>{"0:::DeviceFinderForceQuit2"});
}
