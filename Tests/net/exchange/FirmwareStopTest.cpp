// How soon the firmware check and update end against a simulated unit on 127.0.0.2 that stops
// answering: a stop requested during a stalled request, and the update's overall bound during
// an upload. Quick enough for the sanitizer builds. Each test process runs in its own
// loopback-only namespace.
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/TCPIP/UnitProtocol.h"
#include "Modules/UpdateDevice/UpdateOrRepair.h"
#include "SimulatedUnit.h"
#include "SyntheticFirmware.h"
#include "TestEnvironment.h"

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* unitAddress = "127.0.0.2";

class FirmwareStop : public InstanceTest
{
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        ASSERT_TRUE(unit.running());
        tcpip->SetIp(unitAddress);
    }

    std::unique_ptr<UpdateOrRepair> newUpdater() const
    {
        return std::make_unique<UpdateOrRepair>(tcpip, nullptr, data, product, SyntheticFirmwareImages());
    }

    // How often text stands in the unit's capture so far (read raw: chunk bytes are no juce::var).
    std::size_t captured(const std::string& text) const
    {
        const auto all = unit.captureFile().loadFileAsString().toStdString();
        std::size_t count = 0;
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
            ++count;
        return count;
    }

    bool waitForCaptured(const std::string& text, std::size_t count, std::chrono::seconds timeout) const
    {
        for (const auto end = Clock::now() + timeout; Clock::now() < end; std::this_thread::sleep_for(50ms))
            if (captured(text) >= count)
                return true;
        return false;
    }

    std::vector<std::string> log101() const { return logEntries(product->name, 101); }

    SimulatedUnit unit{"", unitAddress};
    std::shared_ptr<TCPIP> tcpip = std::make_shared<TCPIP>(data, files, product);
};

// The unit takes the request and never answers; its time-outs are seconds, the stop is not.
TEST_F(FirmwareStop, StopEndsAStalledRequestAtOnce)
{
    const struct
    {
        const char* name;
        const char* stalledPath;
        std::function<int(UpdateDevice&)> run;
        int result;
    } cases[] = {
        {"check", "/dinfo", [](UpdateDevice& job) { return job.checkDalmoricFirmware(); },
         UpdateDevice::noAnswer},
        {"poll after the display upload", "/info", [](UpdateDevice& job) { return job.updateFirmware(); },
         UpdateDevice::stopped},
    };
    std::size_t stalls = 0;
    for (const auto& c : cases)
    {
        ASSERT_TRUE(unit.command(juce::String(R"({"cmd": "fault", "mode": "stall", "path": ")") +
                                 c.stalledPath + R"("})")["ok"]);
        auto updater = newUpdater();
        auto result = std::async(std::launch::async, [&] { return c.run(*updater); });
        ASSERT_TRUE(waitForCaptured("\"event\": \"stall\"", ++stalls, 30s)) << c.name;
        std::this_thread::sleep_for(200ms); // well into the read's wait
        const auto stop = Clock::now();
        updater->RequestStop();
        ASSERT_EQ(result.wait_for(1s), std::future_status::ready) << c.name;
        EXPECT_LT(Clock::now() - stop, 1s) << c.name;
        EXPECT_EQ(result.get(), c.result) << c.name;
        EXPECT_EQ(log101(), std::vector<std::string>()) << c.name << ": a stop is no failure of the unit";
        ASSERT_TRUE(unit.command(R"({"cmd": "fault", "mode": "none"})")["ok"]);
    }
}

// The bound ends the upload in the middle of the image, not after its last chunk.
TEST_F(FirmwareStop, OverallBoundEndsAnUpload)
{
    auto updater = newUpdater();
    updater->timing.overall = 200ms;
    const auto start = Clock::now();
    EXPECT_EQ(updater->updateFirmware(), UpdateDevice::timedOut);
    EXPECT_LT(Clock::now() - start, 1s);
    const auto chunks = captured("Content-Name: dware");
    EXPECT_GT(chunks, 0u);
    EXPECT_LT(chunks, FirmwareImageKinds::display.totalSize / UnitProtocol::uploadChunkBytes);
    EXPECT_EQ(log101(), std::vector<std::string>({"101:::Firmware update failed: Upload Display Firmware, "
                                                  "result -3"}));
}
} // namespace
