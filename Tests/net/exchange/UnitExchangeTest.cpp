// A processor against a simulated unit on 127.0.0.2: what it reads on connecting, the
// requests it sends, what it takes from the unit's datagrams, and how it tells a silent
// unit from a vanished one. Each test process runs in its own loopback-only namespace.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Modules/GlobalData/WorkerThreads.h"
#include "ProcessorTestSupport.h"
#include "SimulatedUnit.h"

namespace juce
{
void PrintTo(const StringArray& paths, std::ostream* out)
{
    *out << "{" << paths.joinIntoString(", ") << "}";
}
} // namespace juce

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* unitAddress = "127.0.0.2";

// A UDP socket on one loopback address that sends to the processor's side, 127.0.0.1.
class LoopbackSender
{
public:
    explicit LoopbackSender(const char* address) : handle(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = ::inet_addr(address);
        bound = handle >= 0 && ::bind(handle, reinterpret_cast<sockaddr*>(&from), sizeof(from)) == 0;
    }
    ~LoopbackSender()
    {
        if (handle >= 0)
            ::close(handle);
    }
    LoopbackSender(const LoopbackSender&) = delete;
    LoopbackSender& operator=(const LoopbackSender&) = delete;

    bool send(std::uint16_t port, const std::string& text) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = ::inet_addr("127.0.0.1");
        return bound && ::sendto(handle, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to),
                                 sizeof(to)) == static_cast<ssize_t>(text.size());
    }

private:
    int handle;
    bool bound = false;
};

// Sends a value text from another loopback address to the processor's value port, one every
// interval, at most maxCount of them and for at most 10 s.
class StrangerDatagrams
{
public:
    explicit StrangerDatagrams(std::string text, std::chrono::milliseconds interval = 10ms,
                               int maxCount = 1000)
        : thread([this, text, interval, maxCount] { run(text, interval, maxCount); })
    {
    }
    ~StrangerDatagrams()
    {
        stop = true;
        thread.join();
    }
    int sent() const { return count; }

private:
    void run(const std::string& text, std::chrono::milliseconds interval, int maxCount)
    {
        const LoopbackSender stranger("127.0.0.3");
        for (const auto until = Clock::now() + 10s; !stop && Clock::now() < until && count < maxCount;)
        {
            if (stranger.send(49152, text))
                ++count;
            std::this_thread::sleep_for(interval);
        }
    }

    std::atomic<bool> stop{false};
    std::atomic<int> count{0};
    std::thread thread;
};

// Bypass on, knob 1 changed to 90 of 100, a full meter: a value text that is not the unit's.
std::string strangerText()
{
    std::string text =
        "{\"Vellacor 3\":[[1, 1, 0, 0, 0],[50, 100, 0, 0, 0],[50, 100, 0, 0, 0],[90, 100, 0, 0, 1]";
    for (int g = 4; g < 14; ++g)
        text += ",[50, 100, 0, 0, 0]";
    return text + "],\"meter\": 255}";
}

class UnitExchange : public ::testing::Test
{
protected:
    void tick()
    {
        const auto start = Clock::now();
        processor.timerCallback();
        longestTick = std::max(longestTick, Clock::now() - start);
        std::this_thread::sleep_for(2ms);
    }

    // Runs ticks until condition holds, at most for timeout; says whether it held.
    bool tickUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline)
        {
            tick();
            if (condition())
                return true;
        }
        return condition();
    }

    void tickFor(std::chrono::milliseconds duration)
    {
        tickUntil([] { return false; }, duration);
    }

    void command(const juce::String& json) { ASSERT_TRUE(unit.command(json)["ok"]) << json; }

    void group(int index, const juce::String& fields)
    {
        command("{\"cmd\": \"group\", \"index\": " + juce::String(index) + ", " + fields + "}");
    }

    void connect()
    {
        data.SetIp(unitAddress);
        data.ipChangeRequest = true;
        data.connected = true;
    }

    bool knobShows(int knob, float value) const
    {
        return std::abs(processor.GetKnobValue(knob) - value) < 1e-6;
    }

    // Connects and waits until the unit's values are in the knobs (knob 0 shows knob0) and the
    // unit has had its own values back; later sentPaths() leave that echo out.
    void connectAndLoad(float knob0)
    {
        connect();
        ASSERT_TRUE(tickUntil([&] { return knobShows(0, knob0); }, 5s)) << processor.GetKnobValue(0);
        ASSERT_TRUE(waitForSent(1));
        echoes = 1;
    }

    // The requests that set values on the unit, in the order it received them.
    juce::StringArray sentPaths() const
    {
        juce::StringArray sent;
        int skip = echoes;
        for (const auto& path : unit.requestPaths())
            if ((path.startsWith("/knob?") || path.startsWith("/balance?")) && skip-- <= 0)
                sent.add(path);
        return sent;
    }

    bool waitForSent(int count, std::chrono::milliseconds timeout = 3s)
    {
        return tickUntil([&] { return sentPaths().size() >= count; }, timeout);
    }

    void expectKnobs(const KnobValues& expected) const
    {
        for (int i = 0; i < knobCount; ++i)
            EXPECT_NEAR(processor.GetKnobValue(i), expected[static_cast<size_t>(i)], 1e-6)
                << "knob " << i;
    }

    // The unit's current value of one control, as it holds it now.
    double unitValue(int control) { return unit.command("{\"cmd\": \"get\"}")["groups"][control][0]; }

    std::string stateChunk()
    {
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        return std::string(static_cast<const char*>(block.getData()), block.getSize());
    }

    void restore(const std::string& chunk)
    {
        processor.setStateInformation(chunk.data(), static_cast<int>(chunk.size()));
    }

    juce::ScopedJuceInitialiser_GUI gui;
    SimulatedUnit unit{"", unitAddress};
    OndravexProcessor processor;
    GlobalData& data = *processor.GetGlobalData();
    Clock::duration longestTick{};
    int echoes = 0;
};
} // namespace

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")

TEST_F(UnitExchange, ConnectingReadsTheUnitAndChangesNothingOnIt)
{
    ASSERT_TRUE(unit.running());
    // Positions that the knobs' 0.01 steps cannot hold exactly: sent back, they would change.
    group(1, "\"value\": 100, \"max\": 255");
    group(3, "\"value\": 37");
    group(9, "\"value\": -7, \"max\": 12, \"min\": -24");
    group(0, "\"value\": 1");
    group(11, "\"value\": 1");

    connectAndLoad(0.39f);
    tickFor(1s);

    // Every knob not at 0 and every switch go back once, as the unit's own numbers.
    EXPECT_EQ(unit.requestPaths(),
              juce::StringArray({"/dinfo", "/info", "/knob?1/100/3/37/5/50/7/50/9/-7/2/50/4/50/6/50/8/50/0/1/10/0/11/1/12/0"}));
    EXPECT_EQ(unitValue(1), 100);
    EXPECT_EQ(unitValue(9), -7);
    expectKnobs({0.39f, 0.37f, 0.5f, 0.5f, 0.47f, 0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(switchesOf(data), "0101");
    EXPECT_EQ(changedSwitchesOf(data), "0000");
    EXPECT_EQ(data.GetSerial(), unit.command("{\"cmd\": \"get\"}")["serial"].toString().toStdString());
    EXPECT_EQ(data.devicePort, 49152);
}

TEST_F(UnitExchange, RangesComeFromInfoWhenNoDatagramsArriveAndSilenceKeepsTheConnection)
{
    ASSERT_TRUE(unit.running());
    command("{\"cmd\": \"datagrams\", \"mode\": \"stop\"}");
    group(3, "\"value\": 37");

    connect();
    ASSERT_TRUE(tickUntil([&] { return knobShows(1, 0.37f); }, 6s));
    ASSERT_TRUE(waitForSent(1));
    echoes = 1;
    // The second "/info" is the range fetch after eleven empty receive windows; then the echo.
    auto paths = unit.requestPaths();
    paths.removeRange(3, paths.size());
    EXPECT_EQ(paths, juce::StringArray({"/dinfo", "/info", "/info"}));

    auto probes = [&]
    {
        int count = 0;
        for (const auto& record : unit.events("close"))
            count += record["reason"].toString() == "peer closed before a request" ? 1 : 0;
        return count;
    };
    const int probesBefore = probes();
    EXPECT_GE(probesBefore, 1);
    // A unit that only stops sending is probed again and again, and stays in use.
    ASSERT_TRUE(tickUntil([&] { return probes() >= probesBefore + 2; }, 5s));
    EXPECT_TRUE(data.connected);
    EXPECT_FALSE(data.unitLostRequest);

    // A unit that no longer accepts connections is gone: an open editor is asked to show it.
    command("{\"cmd\": \"reboot\", \"seconds\": 60}");
    ASSERT_TRUE(tickUntil([&] { return !data.connected; }, 5s));
    EXPECT_TRUE(data.unitLostRequest);
    EXPECT_TRUE(data.repaintRequest);
    EXPECT_EQ(sentPaths(), juce::StringArray());
}

TEST_F(UnitExchange, DatagramsFromAnotherAddressAreIgnored)
{
    ASSERT_TRUE(unit.running());
    connectAndLoad(0.5f);
    command("{\"cmd\": \"datagrams\", \"mode\": \"stop\"}");
    HostLog host;
    processor.addListener(&host);
    const float needle = data.needleValue;

    int sent = 0;
    {
        StrangerDatagrams stranger(strangerText());
        tickFor(1500ms);
        sent = stranger.sent();
    }
    processor.removeListener(&host);

    EXPECT_GT(sent, 20);
    EXPECT_EQ(host.lines, "");
    EXPECT_TRUE(knobShows(1, 0.5f));
    EXPECT_EQ(switchesOf(data), "0000");
    EXPECT_EQ(data.needleValue, needle);
    EXPECT_TRUE(data.connected);
}

TEST_F(UnitExchange, AChangeOnTheUnitReachesTheHostWithinASecondWhileAnotherSenderFloodsThePort)
{
    ASSERT_TRUE(unit.running());
    connectAndLoad(0.5f);
    HostLog host;
    processor.addListener(&host);
    const auto hostHas = [&host] { return host.lines.find("value 1 0.8\n") != std::string::npos; };

    int sent = 0;
    std::optional<Clock::duration> arrived;
    {
        // 200 datagrams a second, for at most 3 s.
        StrangerDatagrams stranger(strangerText(), 5ms, 600);
        tickFor(300ms);
        // The unit's changed flag is up for 800 ms, as after a turn on its front panel.
        group(3, "\"value\": 80, \"changed\": 1");
        const auto changed = Clock::now();
        const auto watch = [&]
        {
            if (!arrived && hostHas())
                arrived = Clock::now() - changed;
            return false;
        };
        tickUntil(watch, 800ms);
        group(3, "\"changed\": 0");
        tickUntil(watch, 200ms);
        sent = stranger.sent();
    }
    processor.removeListener(&host);

    EXPECT_GT(sent, 180) << "the flood lasted the whole second";
    ASSERT_TRUE(arrived.has_value()) << host.lines;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(*arrived).count(), 1000);
    EXPECT_TRUE(knobShows(1, 0.8f));
    EXPECT_EQ(switchesOf(data), "0000") << "nothing of the other sender's text is taken";
    EXPECT_TRUE(data.connected);
}

// The receive itself: what another sender or an oversize datagram costs within one window.
TEST(DeviceReceive, OtherSendersAndCutDatagramsAreDroppedAndTheWindowEndsByTime)
{
    constexpr std::uint16_t port = 49170;
    auto product = std::make_shared<ProductDescription>();
    auto data = std::make_shared<GlobalData>(*product);
    data->SetIp(unitAddress);
    data->devicePort = port;
    Broadcast broadcast(product->keyWord, data);
    ASSERT_EQ(broadcast.ReceiveFromDevice(), ""); // binds the port; nothing waits yet

    const LoopbackSender stranger("127.0.0.3");
    const LoopbackSender unitSide(unitAddress);
    const std::string unitText = "{\"Vellacor 2\":[[0, 1, 0, 0, 0]],\"meter\": 99}";
    ASSERT_TRUE(stranger.send(port, strangerText()));
    ASSERT_TRUE(unitSide.send(port, std::string(2100, 'x'))); // longer than the buffer: cut
    ASSERT_TRUE(stranger.send(port, strangerText()));
    ASSERT_TRUE(unitSide.send(port, unitText));
    EXPECT_EQ(broadcast.ReceiveFromDevice(), unitText);

    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(stranger.send(port, strangerText()));
    const auto start = Clock::now();
    EXPECT_EQ(broadcast.ReceiveFromDevice(), "");
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(tookMs, (UnitLink::receiveWindow - 5ms).count()) << "other senders do not end the window";
    EXPECT_LT(tookMs, (UnitLink::receiveWindow + 450ms).count());
}

TEST_F(UnitExchange, AChangeOnTheUnitMovesTheHostParameterAndIsNotSentBack)
{
    ASSERT_TRUE(unit.running());
    connectAndLoad(0.5f);
    HostLog host;
    processor.addListener(&host);

    group(3, "\"value\": 80, \"changed\": 1");
    ASSERT_TRUE(tickUntil([&] { return knobShows(1, 0.8f); }, 3s));
    EXPECT_NE(host.lines.find("value 1 0.8\n"), std::string::npos) << host.lines;
    EXPECT_FLOAT_EQ(processor.getParameter(1), 0.8f);

    group(3, "\"changed\": 0");
    group(10, "\"value\": 1"); // Hz60 switched on the unit
    ASSERT_TRUE(tickUntil([&] { return switchesOf(*processor.GetGlobalData()) == "1000"; }, 3s));
    tickFor(500ms);
    processor.removeListener(&host);

    EXPECT_EQ(switchesOf(data), "1000"); // saved states follow the panel
    EXPECT_EQ(changedSwitchesOf(data), "0000");
    EXPECT_EQ(sentPaths(), juce::StringArray());
}

TEST_F(UnitExchange, RequestPaths)
{
    ASSERT_TRUE(unit.running());
    group(3, "\"value\": 0, \"max\": 10, \"min\": 0");
    group(5, "\"value\": 0, \"max\": 10, \"min\": 0");
    group(9, "\"value\": 0, \"max\": 12, \"min\": -24");
    group(7, "\"value\": 0, \"max\": 0, \"min\": 0"); // no range: knob 3 has nothing to send
    connectAndLoad(0.5f);

    auto turn = [this](std::vector<std::pair<int, double>> knobs)
    {
        return [this, knobs]
        {
            for (const auto& [knob, value] : knobs)
                processor.SetKnobValue(knob, value);
        };
    };
    struct Step
    {
        const char* what;
        std::function<void()> change;
        juce::StringArray expected;
    };
    const Step steps[] = {
        {"two knobs: the first as a float, the second whole",
         turn({{1, 0.55}, {2, 0.77}}),
         {"/knob?3/5.5/5/7"}},
        {"one knob", turn({{1, 0.1}}), {"/knob?3/1"}},
        {"one knob, fraction kept", turn({{1, 0.55}}), {"/knob?3/5.5"}},
        {"a negative first value", turn({{4, 0.3}, {5, 0.25}}), {"/knob?9/-13.2/2/25"}},
        {"a negative later value, truncated toward zero", turn({{2, 0.5}, {4, 0.35}}), {"/knob?5/5/9/-11"}},
        {"a knob whose row has no range is left out", turn({{3, 0.9}, {6, 0.75}}), {"/knob?4/75"}},
        {"a switch", [this] { data.SetHz60(1); }, {"/knob?10/1"}},
        {"knobs before switches",
         [this, turn]
         {
             turn({{8, 0.25}})();
             data.SetBypass(1);
         },
         {"/knob?8/25/0/1"}},
        {"setting 13, its whole part", [this] { data.SetKnob13Value(8.9f); }, {"/knob?13/8"}},
        {"balance", [this] { data.SetBalance(0.25f); }, {"/balance?0.25"}},
        {"the scaled request, then the turned knobs",
         [this]
         {
             setKnobs(processor, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
             data.sendScaledRequest = true;
         },
         {"/knob?1/255/3/255/5/255/7/255/9/255/2/255/",
          "/knob?1/100/3/10/5/10/9/12/2/100/4/100/6/100/8/100"}},
    };
    for (const auto& step : steps)
    {
        const int before = sentPaths().size();
        step.change();
        waitForSent(before + step.expected.size());
        tickFor(300ms); // nothing further follows
        juce::StringArray got = sentPaths();
        got.removeRange(0, before);
        EXPECT_EQ(got, step.expected) << step.what;
    }
}

TEST_F(UnitExchange, ARestoredStateIsPushedAtOnceWithUntouchedValuesAsTheUnitsOwnNumbers)
{
    ASSERT_TRUE(unit.running());
    for (int g = 1; g <= 9; ++g)
        group(g, "\"value\": 100, \"max\": 255"); // shows as 0.39, which is 99.45 on the unit
    group(0, "\"value\": 1");
    connectAndLoad(0.39f);
    const std::string unchanged = stateChunk();

    // The restore passes the throttle even right after a send.
    data.lastSendTime = juce::Time::currentTimeMillis();
    restore(unchanged);
    ASSERT_TRUE(tickUntil([&] { return sentPaths().size() >= 1; }, 1s));
    EXPECT_EQ(sentPaths()[0],
              "/knob?1/100/3/100/5/100/7/100/9/100/2/100/4/100/6/100/8/100/0/1/10/0/11/0/12/0");

    // However often the same state comes back, the unit keeps its own values.
    for (int round = 0; round < 2; ++round)
    {
        tickFor(500ms);
        restore(unchanged);
        tickFor(500ms);
    }
    for (int g = 1; g <= 9; ++g)
        EXPECT_EQ(unitValue(g), 100.0) << "control " << g;
}

TEST_F(UnitExchange, AStateRestoredBeforeConnectingIsPushedAndKept)
{
    ASSERT_TRUE(unit.running());
    setKnobs(processor, {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f});
    setSwitches(processor, "1000");
    restore(stateChunk());
    ASSERT_TRUE(processor.IsStateArrived());

    connect();
    ASSERT_TRUE(waitForSent(1, 5s));
    tickFor(1s);

    EXPECT_EQ(sentPaths()[0], "/knob?1/25/3/25/5/25/7/25/9/25/2/25/4/25/6/25/8/25/0/0/10/1/11/0/12/0");
    expectKnobs({0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f});
    EXPECT_FLOAT_EQ(processor.getParameter(0), 0.25f);
    EXPECT_EQ(switchesOf(data), "1000");
    EXPECT_EQ(unitValue(1), 25.0);
}

TEST_F(UnitExchange, HostChangesWaitWhileDeactivated)
{
    ASSERT_TRUE(unit.running());
    connectAndLoad(0.5f);
    setDeactivated(processor, true);
    processor.setParameter(1, 0.55f);
    tickFor(500ms);
    EXPECT_EQ(sentPaths(), juce::StringArray());

    setDeactivated(processor, false);
    ASSERT_TRUE(waitForSent(1));
    tickFor(300ms);
    EXPECT_EQ(sentPaths(), juce::StringArray({"/knob?3/55"}));
}

TEST_F(UnitExchange, ARequestStillUnansweredHoldsTheNextWithoutHoldingTheTick)
{
    ASSERT_TRUE(unit.running());
    group(3, "\"value\": 0, \"max\": 10, \"min\": 0");
    group(5, "\"value\": 0, \"max\": 10, \"min\": 0");
    connectAndLoad(0.5f);
    command("{\"cmd\": \"fault\", \"mode\": \"stall\", \"path\": \"/knob\", \"count\": 1, \"seconds\": 1.5}");

    processor.SetKnobValue(1, 0.1);
    ASSERT_TRUE(waitForSent(1));
    processor.SetKnobValue(1, 0.55);
    processor.SetKnobValue(2, 0.77);
    longestTick = {};
    tickFor(800ms);
    EXPECT_EQ(sentPaths(), juce::StringArray({"/knob?3/1"}));
    EXPECT_LT(longestTick, 500ms);

    // The unanswered request counts as failed; its knob goes again with the gathered changes.
    ASSERT_TRUE(waitForSent(2, 4s));
    tickFor(300ms);
    EXPECT_EQ(sentPaths(), juce::StringArray({"/knob?3/1", "/knob?3/5.5/5/7"}));
}

TEST_F(UnitExchange, ARefusedRequestIsSentAgain)
{
    ASSERT_TRUE(unit.running());
    group(3, "\"value\": 0, \"max\": 10, \"min\": 0");
    connectAndLoad(0.5f);
    command("{\"cmd\": \"fault\", \"mode\": \"refuse\", \"seconds\": 1}");

    processor.SetKnobValue(1, 0.55);
    data.SetHz60(1);
    tickFor(500ms);
    EXPECT_EQ(sentPaths(), juce::StringArray());
    ASSERT_TRUE(waitForSent(1, 4s));
    tickFor(300ms);
    EXPECT_EQ(sentPaths(), juce::StringArray({"/knob?3/5.5/10/1"}));
    EXPECT_EQ(unitValue(3), 5.5);
    EXPECT_EQ(unitValue(10), 1.0);
}

TEST_F(UnitExchange, TheRangeFetchTakesNoErrorReply)
{
    ASSERT_TRUE(unit.running());
    command("{\"cmd\": \"datagrams\", \"mode\": \"stop\"}");
    connect();
    ASSERT_TRUE(tickUntil([&] { return data.devicePort != 0; }, 3s));
    // The next "/info" is the range fetch after eleven empty polls.
    command("{\"cmd\": \"fault\", \"mode\": \"error404\", \"path\": \"/info\", \"count\": 1}");
    ASSERT_TRUE(tickUntil([&] { return knobShows(1, 0.5f); }, 8s));
    // The refused range fetch and the next one (the search that the first tick started may have
    // asked the unit too, earlier).
    const auto paths = unit.requestPaths();
    ASSERT_GE(paths.size(), 2);
    EXPECT_EQ(juce::StringArray(paths.begin() + paths.size() - 2, 2), juce::StringArray({"/info", "/info"}));
    // The needle moved once, by the unit's meter 99 (0.3): the error page never counted as values.
    EXPECT_FLOAT_EQ(data.needleValue, 0.4f * 0.3f);
}

TEST_F(UnitExchange, AKnobChangeGoesOutAtOnceWhileTheReceiverWaitsOnASilentSocket)
{
    ASSERT_TRUE(unit.running());
    group(3, "\"value\": 0, \"max\": 10, \"min\": 0");
    connectAndLoad(0.5f);
    command("{\"cmd\": \"datagrams\", \"mode\": \"stop\"}");
    tickFor(300ms);

    processor.SetKnobValue(1, 0.55);
    const auto start = Clock::now();
    ASSERT_TRUE(waitForSent(1, 1s));
    EXPECT_LT(Clock::now() - start, 200ms) << "a send never waits for a receive window";
    EXPECT_EQ(sentPaths(), juce::StringArray({"/knob?3/5.5"}));
}

TEST_F(UnitExchange, DestroyingAnInstanceEndsItsWorkersWhateverTheUnitDoes)
{
    ASSERT_TRUE(unit.running());
    const int before = WorkerThreads::running();
    struct Case
    {
        const char* name;
        const char* fault; // sent to the unit before the instance goes, or null
    };
    const Case cases[] = {
        {"answering", nullptr},
        {"stalled", "{\"cmd\": \"fault\", \"mode\": \"stall\", \"seconds\": 30}"},
        {"refusing", "{\"cmd\": \"fault\", \"mode\": \"refuse\", \"seconds\": 30}"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto other = std::make_unique<OndravexProcessor>();
        auto& otherData = *other->GetGlobalData();
        otherData.SetIp(unitAddress);
        otherData.ipChangeRequest = true;
        otherData.connected = true;
        for (int i = 0; i < 100; ++i)
        {
            other->timerCallback();
            std::this_thread::sleep_for(2ms);
        }
        if (c.fault != nullptr)
        {
            command(c.fault);
            other->SetKnobValue(1, 0.9); // a request that waits on the stalled unit
            other->timerCallback();
            std::this_thread::sleep_for(100ms);
        }
        const auto start = Clock::now();
        other.reset();
        EXPECT_LT(Clock::now() - start, 100ms);
        const auto deadline = Clock::now() + 1s;
        while (WorkerThreads::running() > before + 2 && Clock::now() < deadline) // this fixture's two
            std::this_thread::sleep_for(5ms);
        EXPECT_LE(WorkerThreads::running(), before + 2) << "the instance's workers end within a second";
        command("{\"cmd\": \"fault\", \"mode\": \"none\"}");
    }
}

TEST_F(UnitExchange, HundredInstancesComeAndGoWhileTheUnitAnswers)
{
    ASSERT_TRUE(unit.running());
    connectAndLoad(0.5f);
    for (int i = 0; i < 100; ++i)
    {
        OndravexProcessor other;
        auto& otherData = *other.GetGlobalData();
        otherData.SetIp(unitAddress);
        otherData.ipChangeRequest = true;
        otherData.connected = true;
        other.timerCallback();
        other.SetKnobValue(i % 9, (i % 10) / 10.0);
        other.timerCallback();
        tick();
    }
    EXPECT_TRUE(data.connected);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
