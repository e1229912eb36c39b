// The master's periodic re-check on the bench: sweeps from vlc-dut, simulated units in
// vlc-unit1 and vlc-unit2. The test thread is the message thread.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "Modules/Broadcast/Broadcast.h"
#include "Modules/GlobalData/GlobalData.h"
#include "Modules/GlobalData/ProductDescription.h"
#include "Modules/LoadAndSafe/SafeAndLoad.h"
#include "Modules/MasterDeviceChecker/MasterDeviceChecker.h"
#include "Modules/TCPIP/TCPIP.h"
#include "SimulatedUnit.h"
#include "TestEnvironment.h"

namespace
{
using Clock = std::chrono::steady_clock;

// The members are built in the order they are declared and destroyed in reverse, so that order
// matters: product comes before the objects built from it, and the message thread outlives them
// all.
class MasterDeviceCheckerNetns : public EmptySettingsTest
{
protected:
    void SetUp() override
    {
        EmptySettingsTest::SetUp();
        data->isMaster = true;
    }

    // Bounded: a check sweeps two subnets, a few seconds at most.
    bool waitForIdle() const
    {
        // Measured on the steady clock, so a change of the system time cannot shorten or stretch
        // the wait. The return reads the flag again, so a check that ends right at the deadline
        // still counts.
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (!data->checkerIdle && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return data->checkerIdle;
    }

    // Counts log entries that equal the whole text, such as "0:::Check Device Thread started"; an
    // entry with anything added does not count. The totals run over the whole test, which is why
    // the second test sees 1 and later 2.
    static long threadLines(const char* what)
    {
        const auto lines = logEntries("Dalmoricon");
        return std::count(lines.begin(), lines.end(), std::string("0:::Check Device Thread ") + what);
    }

    // Makes the constructing thread JUCE's message thread. It stands first so that it is there
    // before the checker's collaborators and goes after them.
    juce::ScopedJuceInitialiser_GUI messageThread;
    std::shared_ptr<ProductDescription> product = std::make_shared<ProductDescription>();
    std::shared_ptr<GlobalData> data = std::make_shared<GlobalData>(*product);
    std::shared_ptr<SafeAndLoad> files = std::make_shared<SafeAndLoad>(*data, *product);
    std::shared_ptr<TCPIP> tcpip = std::make_shared<TCPIP>(data, files, product);
    std::shared_ptr<Broadcast> broadcast = std::make_shared<Broadcast>(product->keyWord, data);
};

// Seconds after start of each sweep the unit heard (its two subnets' requests count once).
std::vector<double> sweepTimes(const SimulatedUnit& unit, double startUnixSeconds)
{
    std::vector<double> times;
    for (const auto& record : unit.events("udp_in"))
    {
        const double t = static_cast<double>(record["t"]) - startUnixSeconds;
        // The gap is measured from the last time kept, not from the last record: requests at 0.1,
        // 0.2, 10.1 and 10.2 s give 0.1 and 10.1. The empty test must come first, because back()
        // needs an element.
        if (times.empty() || t - times.back() > 3.0)
            times.push_back(t);
    }
    return times;
}

double unixSeconds()
{
    // Wall-clock time, because it is compared with stamps written by the simulator, which is
    // another process; a steady clock has no agreed starting point.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST_F(MasterDeviceCheckerNetns, SweepsAtOnceAndThenEveryTenSeconds)
{
    SimulatedUnit unit("vlc-unit1", Bench::unit1);
    ASSERT_TRUE(unit.running());

    const double start = unixSeconds();
    auto checker = std::make_unique<MasterDeviceChecker>(data, tcpip, broadcast);
    checker->StartCheck();
    // The dispatch loop blocks the test thread, so another thread has to stop it. 11.5 s lies
    // after the second sweep, due at about 10 s, and well before a third at about 20 s.
    std::thread stopper(
        []
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(11500));
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    // JUCE timers fire on the message thread, so the periodic tick needs this loop to run.
    juce::MessageManager::getInstance()->runDispatchLoop();
    // A std::thread that is destroyed while still joinable terminates the program.
    stopper.join();
    // Gone while its second check still sweeps: the thread keeps what it uses.
    checker.reset();
    ASSERT_TRUE(waitForIdle());

    const auto times = sweepTimes(unit, start);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_LT(times[0], 0.5);
    EXPECT_GT(times[1], 9.8);
    EXPECT_LT(times[1], 10.8);
    // Two sweeps times two subnets make four requests.
    EXPECT_EQ(unit.events("udp_in").size(), 4u);
    EXPECT_EQ(threadLines("started"), 2);
    EXPECT_EQ(threadLines("ended"), 2);
    EXPECT_EQ(data->menuDeviceCount, 1);
    EXPECT_EQ(data->GetMenuDeviceIp(1), Bench::unit1);
}

TEST_F(MasterDeviceCheckerNetns, OneCheckAtATimeAfterARunningSearch)
{
    SimulatedUnit first("vlc-unit1", Bench::unit1);
    SimulatedUnit second("vlc-unit2", Bench::unit2);
    ASSERT_TRUE(first.running() && second.running());
    // Marks unit1 as in use, so that further down the free list holds unit2 alone while the menu
    // holds both.
    data->SetUsedIp(1, Bench::unit1);
    data->usedIpCount = 1;

    // Holds the check back: its thread starts and logs that, but waits for the search to end
    // before it sweeps.
    data->deviceFinderRunning = 1;
    MasterDeviceChecker checker(data, tcpip, broadcast);
    checker.StartCheck();
    // No dispatch loop runs in this test, so ticks are called by hand.
    checker.timerCallback(); // before the new thread has run a line
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    checker.timerCallback();
    checker.StartCheck();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(data->checkerIdle);
    // Two ticks and a second StartCheck came while the first check was waiting, and none of them
    // started another thread.
    EXPECT_EQ(threadLines("started"), 1);
    EXPECT_TRUE(first.events("udp_in").empty()) << "no sweep while a search runs";

    data->deviceFinderRunning = 0;
    ASSERT_TRUE(checker.WaitUntilIdle());
    EXPECT_EQ(threadLines("started"), 1);
    EXPECT_EQ(threadLines("ended"), 1);
    EXPECT_EQ(first.events("udp_in").size(), 2u);
    EXPECT_EQ(data->menuDeviceCount, 2);
    EXPECT_EQ(data->freeIpCount, 2);
    EXPECT_EQ(data->freeIpListCount, 1);
    EXPECT_EQ(data->GetFreeIp(1), Bench::unit2);
    // Sorted before comparing, because either unit may answer first.
    juce::StringArray menu{data->GetMenuDeviceIp(1).c_str(), data->GetMenuDeviceIp(2).c_str()};
    menu.sort(false);
    EXPECT_EQ(menu, juce::StringArray({Bench::unit1, Bench::unit2}));
    // These tables are read from index 1, and the same index must mean the same unit in each of
    // them.
    for (int i = 1; i <= 2; ++i)
    {
        EXPECT_EQ(data->GetCheckerIp(i), data->GetMenuDeviceIp(i));
        EXPECT_EQ(data->GetFoundName(i), broadcast->GetFoundName(i).toStdString());
    }

    checker.timerCallback(); // idle again: the next tick checks
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(threadLines("started"), 2);
    EXPECT_EQ(first.events("udp_in").size(), 4u);
}

TEST_F(MasterDeviceCheckerNetns, AnExitEndsTheWaitForASearchWithoutASweep)
{
    SimulatedUnit unit("vlc-unit1", Bench::unit1);
    ASSERT_TRUE(unit.running());
    // A marker: a sweep would replace it with the number of units found, which is 1 on this bench,
    // so 7 at the end shows that the menu was left alone.
    data->menuDeviceCount = 7;
    data->deviceFinderRunning = 1; // a search that never ends

    MasterDeviceChecker checker(data, tcpip, broadcast);
    checker.StartCheck();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    data->pleaseExit = true;
    // One deadline covers both the call to WaitUntilIdle and the polling after it, so together
    // they get one second from the exit request.
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    checker.WaitUntilIdle();
    EXPECT_LT(Clock::now(), deadline);
    while (!data->checkerIdle && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(data->checkerIdle);
    EXPECT_EQ(threadLines("ended"), 1);
    EXPECT_TRUE(unit.events("udp_in").empty());
    EXPECT_EQ(data->menuDeviceCount, 7);
}
} // namespace
