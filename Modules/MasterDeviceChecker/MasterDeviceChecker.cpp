/*
 * Runs discovery sweeps in the background and publishes their results as numbered lists in
 * GlobalData. The timer and StartCheck both lead to startCheckThread, where checkerIdle admits one
 * check at a time; the thread body then waits for a device search to end, sweeps, filters the
 * addresses and hands them to StoreSweepLists. The flag is the link between the two sides: cleared
 * before the thread starts, set again as the body finishes.
 */
#include "MasterDeviceChecker.h"

#include "../Broadcast/Broadcast.h"
#include "../GlobalData/GlobalData.h"
#include "../GlobalData/Ipv4Text.h"
#include "../GlobalData/WorkerThreads.h"
#include "../GlobalData/WriteLog.h"

namespace
{
constexpr int searchPollMs = 10;
constexpr int idlePollMs = 100;

bool usedByAnInstance(const GlobalData& data, const std::string& address)
{
    const int used = data.usedIpCount;
    for (int i = 1; i <= used; ++i)
        if (data.GetUsedIp(i) == address)
            return true;
    return false;
}
} // namespace

MasterDeviceChecker::MasterDeviceChecker(std::shared_ptr<GlobalData> data, std::shared_ptr<TCPIP> client,
                                         std::shared_ptr<Broadcast> sweep)
    : globalData(std::move(data)), tcpip(std::move(client)), broadcast(std::move(sweep))
{
    startTimer(checkPeriodMs);
}

MasterDeviceChecker::~MasterDeviceChecker()
{
    stopTimer();
}

void MasterDeviceChecker::timerCallback()
{
    startCheckThread();
}

void MasterDeviceChecker::StartCheck()
{
    startCheckThread();
}

void MasterDeviceChecker::startCheckThread()
{
    // Test-and-clear: a tick while a check runs starts nothing, and nobody reads "idle" between
    // this decision and the thread's start.
    if (!globalData->checkerIdle.exchange(false))
        return;
    // The lambda copies the shared pointers and does not capture this. If no thread could be
    // started, the flag must be put back here, or each later tick would find a check apparently
    // running.
    if (!WorkerThreads::start([data = globalData, sweep = broadcast] { delegatorCheck(data, sweep); }))
        globalData->checkerIdle = true;
}

bool MasterDeviceChecker::WaitUntilIdle()
{
    return globalData->WaitWhile([this] { return !globalData->checkerIdle; }, idlePollMs);
}

void MasterDeviceChecker::StoreSweepLists(GlobalData& data, const std::vector<FoundUnit>& units)
{
    // With two units found and the second in use, the free list holds the first alone:
    // freeIpListCount is 1, while freeIpCount and menuDeviceCount are 2.
    const int count = static_cast<int>(units.size());
    int free = 0;
    for (int i = 1; i <= count; ++i)
    {
        const FoundUnit& unit = units[static_cast<std::size_t>(i - 1)];
        data.SetCheckerIp(i, unit.ip);
        data.SetMenuDeviceIp(i, unit.ip);
        data.SetFoundName(i, unit.name);
        if (!usedByAnInstance(data, unit.ip))
            data.SetFreeIp(++free, unit.ip);
    }
    // Entries first, counts after: the menu reads the lists at any time, by their counts.
    data.freeIpListCount = free;
    // Does not count free units: it is the number found, held to at least 1, so an empty sweep
    // also gives 1.
    data.freeIpCount = count >= 2 ? count : 1;
    data.menuDeviceCount = count;
}

void delegatorCheck(std::shared_ptr<GlobalData> globalData, std::shared_ptr<Broadcast> broadcast)
{
    WriteLog(0, "Check Device Thread started", __FILE__, __LINE__, "Dalmoricon");
    GlobalData& data = *globalData;
    data.checkerIdle = false;
    // One sweep at a time from this side: a running device search goes first.
    if (data.WaitWhile([&data] { return data.deviceFinderRunning != 0; }, searchPollMs))
    {
        broadcast->BroadcastToAllInterfaces();
        const int count = broadcast->GetCount();
        std::vector<MasterDeviceChecker::FoundUnit> units;
        for (int i = 1; i <= count; ++i)
        {
            std::string address = broadcast->GetIpAt(i);
            // Skipped entries leave no gap, so a unit's number in the lists can be lower than its
            // number in the sweep.
            if (isDottedIpv4(address))
                units.push_back({std::move(address), broadcast->GetFoundName(i).toStdString()});
        }
        MasterDeviceChecker::StoreSweepLists(data, units);
    }

    // Also reached when the wait was broken off and no sweep ran; without it no further check
    // could start.
    data.checkerIdle = true;
    WriteLog(0, "Check Device Thread ended", __FILE__, __LINE__, "Dalmoricon");
}
