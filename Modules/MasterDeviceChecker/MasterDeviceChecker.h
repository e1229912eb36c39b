// The master instance's periodic re-check: every 10 s a discovery sweep on a worker thread,
// turned into the lists of found units, units offered in the menu, and units no instance uses.
// The check thread shares ownership of what it uses and never touches the checker, so the
// checker may be destroyed while a check still runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <juce_events/juce_events.h>

class Broadcast;
class GlobalData;
class TCPIP;

class MasterDeviceChecker : public juce::Timer
{
public:
    static constexpr int checkPeriodMs = 10000;

    struct FoundUnit
    {
        std::string ip;
        std::string name;
    };

    // Starts the 10 s timer. The HTTP client is only kept alive: the check does not use it.
    MasterDeviceChecker(std::shared_ptr<GlobalData> globalData, std::shared_ptr<TCPIP> tcpip,
                        std::shared_ptr<Broadcast> broadcast);
    ~MasterDeviceChecker() override;

    // Starts a check unless one runs; the timer's tick does the same every 10 s.
    void timerCallback() override;
    // Called once right after creation, so the first check need not wait for the timer.
    void StartCheck();
    // Sleeps 100 ms at a time until no check runs, or until an exit is requested. True when idle.
    bool WaitUntilIdle();

    std::shared_ptr<GlobalData> GetGlobalData() const { return globalData; }
    std::shared_ptr<Broadcast> GetBroadcast() const { return broadcast; }

    // Writes one sweep's units (entries 1..n of the lists) into data: found and menu addresses,
    // discovery names, counts, and the free list of found addresses that no instance uses.
    static void StoreSweepLists(GlobalData& data, const std::vector<FoundUnit>& units);

private:
    void startCheckThread();

    const std::shared_ptr<GlobalData> globalData;
    const std::shared_ptr<TCPIP> tcpip;
    const std::shared_ptr<Broadcast> broadcast;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MasterDeviceChecker)
};

// The check thread's body: waits for a running device search, sweeps, stores the lists.
void delegatorCheck(std::shared_ptr<GlobalData> globalData, std::shared_ptr<Broadcast> broadcast);
