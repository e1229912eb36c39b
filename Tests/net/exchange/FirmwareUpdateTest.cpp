// The firmware update against a simulated unit on 127.0.0.2 with synthetic images: the
// upload on the wire, the status texts, the waits for the unit, and how the update ends
// when an upload keeps failing, the unit does not come back, or a stop is requested.
// Each test process runs in its own loopback-only namespace.
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/UpdateDevice/UpdateOrRepair.h"
#include "SimulatedUnit.h"
#include "SyntheticFirmware.h"
#include "TestEnvironment.h"

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* unitAddress = "127.0.0.2";

const juce::String uploadDisplay = "Upload Display Firmware";
const juce::String installingDisplay = "Upload Display Firmware... OK \n \nInstalling Display Firmware";
const juce::String uploadMainboard = installingDisplay + "... OK \n \nUpload Mainboard Firmware";
const juce::String waitingForRespawn = uploadMainboard + "... OK \n \nWaiting for respawn";
const juce::String installingPots =
    waitingForRespawn + "... OK \n \nDevice Respawned! \n \nInstalling Pot Firmware";

juce::String potText(int done)
{
    juce::String text = "This may take some Time (Sorry)\n\n";
    for (int pot = 0; pot < 8; ++pot)
        text += pot < done ? "Pot OK\n" : "Pot UPDATE\n";
    return text;
}

// One record of the capture with its raw bytes (JSON escapes undone; latin-1, one char per byte).
struct Captured
{
    double t = 0;
    std::string line, bytes;
};

std::string decodeJsonString(const std::string& line, std::size_t at)
{
    std::string out;
    for (; at < line.size() && line[at] != '"'; ++at)
    {
        if (line[at] != '\\')
        {
            out += line[at];
            continue;
        }
        const char c = line[++at];
        if (c == 'u')
        {
            out += static_cast<char>(std::stoi(line.substr(at + 1, 4), nullptr, 16));
            at += 4;
        }
        else
            out += c == 'n'   ? '\n'
                   : c == 'r' ? '\r'
                   : c == 't' ? '\t'
                   : c == 'b' ? '\b'
                   : c == 'f' ? '\f'
                              : c;
    }
    return out;
}

std::vector<Captured> capture(const SimulatedUnit& unit, const std::string& mustContain)
{
    std::vector<Captured> records;
    juce::StringArray lines;
    unit.captureFile().readLines(lines);
    for (const auto& text : lines)
    {
        const auto line = text.toStdString();
        if (line.find(mustContain) == std::string::npos)
            continue;
        Captured record;
        record.line = line;
        // Read by hand: a line with a NUL in its bytes is more than a juce::var can hold.
        record.t = std::stod(line.substr(line.find("\"t\": ") + 5));
        const auto bytes = line.find("\"bytes\": \"");
        if (bytes != std::string::npos)
            record.bytes = decodeJsonString(line, bytes + 10);
        records.push_back(record);
    }
    return records;
}

std::vector<Captured> chunksOf(const SimulatedUnit& unit, const std::string& name)
{
    std::vector<Captured> chunks;
    for (auto& record : capture(unit, "\"method\": \"POST\""))
        if (record.bytes.find("Content-Name: " + name + "\r\n") != std::string::npos)
            chunks.push_back(record);
    return chunks;
}

std::string bodyOf(const std::string& request)
{
    return request.substr(request.find("\r\n\r\n") + 4);
}

class FirmwareUpdate : public InstanceTest
{
protected:
    explicit FirmwareUpdate(const char* restartSeconds = "1", const char* potSeconds = "0.3")
        : unit("", unitAddress,
               juce::StringArray{"--firmware", "1.3.999", "--install-seconds", "0.5", "--restart-seconds",
                                 restartSeconds, "--pot-seconds", potSeconds})
    {
    }

    void SetUp() override
    {
        InstanceTest::SetUp();
        ASSERT_TRUE(unit.running());
        tcpip->SetIp(unitAddress);
    }

    // Quick pauses that still outlast the simulated unit's install and restart start.
    void quickTiming()
    {
        updater->timing.installPause = 300ms;
        updater->timing.respawnPause = 1500ms;
        updater->timing.uploadRetryPause = 200ms;
    }

    std::vector<juce::String> texts() const
    {
        const std::lock_guard<std::mutex> lock(textMutex);
        return shown;
    }

    // The texts without repeats of the one before.
    std::vector<juce::String> distinctTexts() const
    {
        std::vector<juce::String> distinct;
        for (const auto& text : texts())
            if (distinct.empty() || distinct.back() != text)
                distinct.push_back(text);
        return distinct;
    }

    bool waitForText(const std::function<bool(const juce::String&)>& wanted, std::chrono::seconds timeout)
    {
        for (const auto end = Clock::now() + timeout; Clock::now() < end; std::this_thread::sleep_for(5ms))
            for (const auto& text : texts())
                if (wanted(text))
                    return true;
        return false;
    }

    std::vector<std::string> log101() const { return logEntries(product->name, 101); }

    // The update on a thread of its own. Leaving the test early (a failed assertion) stops it
    // first, so that waiting for its end does not run a whole update.
    struct RunningUpdate
    {
        explicit RunningUpdate(UpdateDevice& device)
            : updater(device),
              result(std::async(std::launch::async, [&device] { return device.updateFirmware(); }))
        {
        }
        ~RunningUpdate() { updater.RequestStop(); }

        UpdateDevice& updater;
        std::future<int> result;
    };

    SimulatedUnit unit;
    std::shared_ptr<TCPIP> tcpip = std::make_shared<TCPIP>(data, files, product);
    mutable std::mutex textMutex;
    std::vector<juce::String> shown;
    std::unique_ptr<UpdateOrRepair> updater = std::make_unique<UpdateOrRepair>(
        tcpip,
        [this](const juce::String& text)
        {
            const std::lock_guard<std::mutex> lock(textMutex);
            shown.push_back(text);
        },
        data, product, SyntheticFirmwareImages());
};

// With the real 10 s pauses: the pots take long enough to be still at work after the restart wait.
class FirmwareUpdateInRealTime : public FirmwareUpdate
{
protected:
    FirmwareUpdateInRealTime() : FirmwareUpdate("1", "2") {}
};

TEST_F(FirmwareUpdateInRealTime, WholeUpdateOnTheWire)
{
    ASSERT_EQ(updater->checkDalmoricFirmware(), UpdateDevice::updateNeeded);
    const auto start = Clock::now();
    ASSERT_EQ(updater->updateFirmware(), UpdateDevice::updated);
    EXPECT_LT(Clock::now() - start, 100s);

    // Every chunk on a connection of its own, with the exact header; together the image.
    const struct
    {
        const char* name;
        FirmwareImageKind kind;
        std::size_t chunks;
        std::string firstHeader, lastHeader;
    } images[] = {
        {"dware", FirmwareImageKinds::display, 929,
         "POST /up HTTP/1.1\r\nHost: 127.0.0.2\r\nContent-Length: 255\r\nContent-Name: dware\r\n"
         "Content-Range: 0-255/236841\r\nConnection: close\r\n\r\n",
         "POST /up HTTP/1.1\r\nHost: 127.0.0.2\r\nContent-Length: 201\r\nContent-Name: dware\r\n"
         "Content-Range: 236640-236841/236841\r\nConnection: close\r\n\r\n"},
        {"fware", FirmwareImageKinds::mainboard, 1249,
         "POST /up HTTP/1.1\r\nHost: 127.0.0.2\r\nContent-Length: 255\r\nContent-Name: fware\r\n"
         "Content-Range: 0-255/318277\r\nConnection: close\r\n\r\n",
         "POST /up HTTP/1.1\r\nHost: 127.0.0.2\r\nContent-Length: 37\r\nContent-Name: fware\r\n"
         "Content-Range: 318240-318277/318277\r\nConnection: close\r\n\r\n"},
    };
    for (const auto& image : images)
    {
        const auto chunks = chunksOf(unit, image.name);
        ASSERT_EQ(chunks.size(), image.chunks) << image.name;
        EXPECT_EQ(chunks.front().bytes.substr(0, image.firstHeader.size()), image.firstHeader);
        EXPECT_EQ(chunks.back().bytes.substr(0, image.lastHeader.size()), image.lastHeader);
        EXPECT_EQ(bodyOf(chunks.back().bytes).size(), image.name == std::string("dware") ? 201u : 37u);
        std::string whole;
        for (const auto& chunk : chunks)
            whole += bodyOf(chunk.bytes);
        EXPECT_TRUE(whole == SyntheticFirmwareBytes(image.kind)) << image.name;
    }
    EXPECT_EQ(capture(unit, "\"what\": \"image_accepted\"").size(), 2u);

    // The mainboard upload starts 10 s after the unit first reported the display image done,
    // and the restart wait lasts 10 s after its last chunk.
    const auto dware = chunksOf(unit, "dware");
    const auto fware = chunksOf(unit, "fware");
    double displayDone = 0;
    for (const auto& reply : capture(unit, "\"event\": \"reply\""))
        if (reply.t > dware.back().t && reply.bytes.find("\"fileBsy\":0,") != std::string::npos)
        {
            displayDone = reply.t;
            break;
        }
    ASSERT_GT(displayDone, 0);
    EXPECT_GE(fware.front().t - displayDone, 9.95);
    EXPECT_LT(fware.front().t - displayDone, 11.0);
    double firstDinfoAfter = 0;
    for (const auto& request : capture(unit, "\"path\": \"/dinfo\""))
        if (request.t > fware.back().t)
        {
            firstDinfoAfter = request.t;
            break;
        }
    EXPECT_GE(firstDinfoAfter - fware.back().t, 9.95);

    // The pots reached 255 on the unit before the update ended.
    const auto pots = capture(unit, "\"what\": \"pot_updated\"");
    ASSERT_FALSE(pots.empty());
    EXPECT_NE(pots.back().line.find("\"dstate\": 255"), std::string::npos);

    // The texts in order: busy while installing, then the pot lines as the pots finish.
    auto distinct = distinctTexts();
    ASSERT_GE(distinct.size(), 8u);
    const std::vector<juce::String> opening = {uploadDisplay,
                                               installingDisplay,
                                               installingDisplay + " 1,",
                                               installingDisplay + " 0,",
                                               uploadMainboard,
                                               waitingForRespawn,
                                               installingPots};
    EXPECT_EQ(std::vector<juce::String>(distinct.begin(), distinct.begin() + 7), opening);
    EXPECT_EQ(distinct.back(), juce::String());
    int lastPots = -1;
    for (std::size_t i = 7; i + 1 < distinct.size(); ++i)
    {
        int done = -1;
        for (int k = 0; k < 8; ++k)
            if (distinct[i] == potText(k))
                done = k;
        EXPECT_GT(done, lastPots) << distinct[i];
        lastPots = done;
    }
    EXPECT_GE(lastPots, 5) << "the pot lines follow the unit";
}

TEST_F(FirmwareUpdate, RefusedUploadIsRetriedThenFailsWithoutTheMainboardImage)
{
    quickTiming();
    ASSERT_EQ(updater->checkDalmoricFirmware(), UpdateDevice::updateNeeded);
    ASSERT_TRUE(unit.command("{\"cmd\": \"fault\", \"mode\": \"refuse\"}")["ok"]);
    EXPECT_EQ(updater->updateFirmware(), UpdateDevice::uploadFailed);
    EXPECT_EQ(distinctTexts(), std::vector<juce::String>({uploadDisplay, uploadDisplay + "... FAILED"}));
    EXPECT_EQ(log101(), std::vector<std::string>({"101:::Upload of dware failed, result -6, attempt 1",
                                                  "101:::Upload of dware failed, result -6, attempt 2",
                                                  "101:::Upload of dware failed, result -6, attempt 3",
                                                  "101:::Firmware update failed: Upload Display Firmware, "
                                                  "result -2"}));
    EXPECT_TRUE(chunksOf(unit, "fware").empty());
}

TEST_F(FirmwareUpdate, UploadCutOffMidImageStartsAgainFromItsFirstByte)
{
    quickTiming();
    updater->timing.uploadRetryPause = 3500ms;
    ASSERT_EQ(updater->checkDalmoricFirmware(), UpdateDevice::updateNeeded);
    RunningUpdate update(*updater);
    auto& result = update.result;
    for (const auto end = Clock::now() + 20s; chunksOf(unit, "dware").size() < 100 && Clock::now() < end;)
        std::this_thread::sleep_for(2ms);
    // Refused long enough that a chunk meets the refusal on a loaded machine too; the retry comes
    // after it has ended.
    ASSERT_TRUE(unit.command(R"({"cmd": "fault", "mode": "refuse", "seconds": 3})")["ok"]);
    ASSERT_TRUE(waitForText([](const juce::String& text) { return text == uploadMainboard; }, 90s))
        << juce::StringArray(distinctTexts().data(), static_cast<int>(distinctTexts().size()))
               .joinIntoString(" | ")
        << " | " << log101().size();
    updater->RequestStop();
    EXPECT_EQ(result.get(), UpdateDevice::stopped);

    int starts = 0;
    for (const auto& chunk : chunksOf(unit, "dware"))
        starts += chunk.bytes.find("Content-Range: 0-255/") != std::string::npos ? 1 : 0;
    EXPECT_EQ(starts, 2);
    const auto accepted = capture(unit, "\"what\": \"image_accepted\"");
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_NE(accepted[0].line.find("\"name\": \"dware\""), std::string::npos);
    EXPECT_EQ(log101().size(), 1u) << "the cut-off upload";
}

// The unit restarts for longer than the whole update may take.
class FirmwareUpdateUnitGone : public FirmwareUpdate
{
protected:
    FirmwareUpdateUnitGone() : FirmwareUpdate("60") {}
};

TEST_F(FirmwareUpdateUnitGone, UpdateEndsAtItsBound)
{
    quickTiming();
    // Long enough for both uploads to a simulated unit on a busy machine.
    updater->timing.overall = 40s;
    ASSERT_EQ(updater->checkDalmoricFirmware(), UpdateDevice::updateNeeded);
    const auto start = Clock::now();
    EXPECT_EQ(updater->updateFirmware(), UpdateDevice::timedOut);
    EXPECT_GE(Clock::now() - start, 40s);
    EXPECT_LT(Clock::now() - start, 41s);
    EXPECT_EQ(texts().back(), waitingForRespawn + "... FAILED");
    // Each refused poll waits 100 ms before the next: a few dozen, not thousands.
    int refused = 0;
    for (const auto& line : logEntries(product->name))
        refused += line.rfind("205:::", 0) == 0 ? 1 : 0;
    EXPECT_GT(refused, 10);
    EXPECT_LT(refused, 400);
}

// Where in the update the stop comes: once this text was shown, after a short delay.
struct StopCase
{
    const char* name;
    std::function<bool(const juce::String&)> reached;
    std::chrono::milliseconds delay;
    bool mainboardSent;
};

void PrintTo(const StopCase& c, std::ostream* out)
{
    *out << c.name;
}

// The pots take long enough to be still at work after the 10 s restart wait.
class FirmwareUpdateStop : public FirmwareUpdate, public ::testing::WithParamInterface<StopCase>
{
protected:
    FirmwareUpdateStop() : FirmwareUpdate("1", "2") {}
};

TEST_P(FirmwareUpdateStop, StopEndsTheUpdateWithinAFewPolls)
{
    quickTiming();
    updater->timing.installPause = 10s;
    updater->timing.respawnPause = 10s;
    ASSERT_EQ(updater->checkDalmoricFirmware(), UpdateDevice::updateNeeded);
    RunningUpdate update(*updater);
    auto& result = update.result;
    ASSERT_TRUE(waitForText(GetParam().reached, 60s));
    std::this_thread::sleep_for(GetParam().delay);
    const auto stop = Clock::now();
    updater->RequestStop();
    ASSERT_EQ(result.wait_for(1s), std::future_status::ready);
    EXPECT_LT(Clock::now() - stop, 500ms);
    EXPECT_EQ(result.get(), UpdateDevice::stopped);
    for (const auto& text : texts())
        EXPECT_FALSE(text.contains("FAILED")) << text;
    EXPECT_EQ(chunksOf(unit, "fware").empty(), !GetParam().mainboardSent);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, FirmwareUpdateStop,
    ::testing::Values(
        StopCase{"DisplayUpload", [](const juce::String& text) { return text == uploadDisplay; }, 30ms,
                 false},
        StopCase{"DisplayInstalling",
                 [](const juce::String& text) { return text == installingDisplay + " 1,"; }, 0ms, false},
        StopCase{"PauseAfterInstall",
                 [](const juce::String& text) { return text == installingDisplay + " 0,"; }, 1s, false},
        StopCase{"MainboardUpload", [](const juce::String& text) { return text == uploadMainboard; }, 30ms,
                 true},
        StopCase{"RespawnPause", [](const juce::String& text) { return text == waitingForRespawn; }, 1s,
                 true},
        StopCase{"PotUpdates", [](const juce::String& text) { return text.startsWith("This may take"); }, 0ms,
                 true}),
    [](const auto& test) { return std::string(test.param.name); });
} // namespace
