/*
 * Runs all traffic with the unit on two worker threads. One takes jobs from a queue and performs
 * the HTTP requests one after another; the other receives value texts window by window and feeds
 * them into values. Callers only queue work, and results come back through atomic flags, the list
 * of failed controls or a callback on the sending thread. Too many empty windows lead to a
 * connection probe, and missing ranges to a request for the unit's info page. Stop ends both loops
 * and drops what is still queued.
 */
#include "UnitLink.h"

#include "../Modules/Broadcast/Broadcast.h"
#include "../Modules/GlobalData/Clock.h"
#include "../Modules/GlobalData/GlobalData.h"
#include "../Modules/GlobalData/ProductDescription.h"
#include "../Modules/GlobalData/WorkerThreads.h"
#include "../Modules/TCPIP/TCPIP.h"
#include "../Modules/TCPIP/UnitProtocol.h"

namespace
{
// So many windows may pass without known ranges before the info page is requested.
constexpr int rangeWindows = 11;
} // namespace

UnitLink::UnitLink(std::shared_ptr<GlobalData> data, std::shared_ptr<TCPIP> client,
                   std::shared_ptr<Broadcast> sweep, std::shared_ptr<ProductDescription> product)
    : globalData(std::move(data)), tcpip(std::move(client)), broadcast(std::move(sweep)),
      productDescription(std::move(product))
{
}

// Each thread holds a shared pointer, so the link lives until both loops have ended, and Stop is
// what ends them. The link must already be owned by a shared_ptr, or shared_from_this throws.
void UnitLink::Start()
{
    auto self = shared_from_this();
    WorkerThreads::start([self] { self->sendLoop(); });
    WorkerThreads::start([self] { self->receiveLoop(); });
}

void UnitLink::Stop()
{
    {
        const std::lock_guard<std::mutex> lock(queueMutex);
        // Set under the lock so that the sending thread can't test the flag, miss the notification
        // and then wait for good.
        stopped = true;
        queue.clear();
    }
    queueWake.notify_all();
    {
        // stopped is already set, but passing through this lock matters: a receive thread between
        // its test and its wait would otherwise miss the wake-up.
        const std::lock_guard<std::mutex> lock(receiveMutex);
        receiving = false;
    }
    receiveWake.notify_all();
    broadcast->StopDeviceReceive();
}

void UnitLink::SetReceiving(bool on)
{
    // Called at every tick: the lock is taken only when the wish changes.
    if (receivingWanted.exchange(on) == on)
        return;
    {
        const std::lock_guard<std::mutex> lock(receiveMutex);
        if (receiving == on)
            return;
        receiving = on;
    }
    receiveWake.notify_all();
}

// Blocks while receiving is off; false means the loop should end. The lock is released while the
// socket closes, so SetReceiving doesn't have to wait for that. The wait tests its condition
// first, so a change made meanwhile is not lost.
bool UnitLink::waitUntilReceiving()
{
    std::unique_lock<std::mutex> lock(receiveMutex);
    if (!receiving && !stopped)
    {
        // Not connected: another instance may want the port meanwhile.
        lock.unlock();
        broadcast->CloseDeviceSocket();
        lock.lock();
        receiveWake.wait(lock, [this] { return receiving || stopped.load(); });
    }
    return !stopped && !globalData->pleaseExit;
}

// Waits until the window's end counted from its start, not for a full window from now. Only
// stopped cuts it short; a wake-up from SetReceiving doesn't.
bool UnitLink::finishWindow(std::chrono::steady_clock::time_point windowStart)
{
    std::unique_lock<std::mutex> lock(receiveMutex);
    receiveWake.wait_until(lock, windowStart + receiveWindow, [this] { return stopped.load(); });
    return !stopped;
}

void UnitLink::receiveLoop()
{
    while (waitUntilReceiving())
    {
        const auto start = std::chrono::steady_clock::now();
        const std::string text = broadcast->ReceiveFromDevice();
        // A busy or unknown port returns at once: the window still lasts its full time.
        if (text.empty() && !finishWindow(start))
            break;
        if (stopped || globalData->pleaseExit)
            break;
        TakeWindow(text);
        countRangeWindow();
    }
    broadcast->CloseDeviceSocket();
}

void UnitLink::TakeWindow(const std::string& text)
{
    if (!text.empty())
        globalData->needleValue = values.ParseDeviceValues(text);
    else
        ++missedPolls;

    // Once enough windows were empty, a connection attempt decides. If the unit can be reached,
    // the connection stands and the count starts again from 0.
    if (missedPolls <= missedWindowsBeforeProbe)
        return;
    if (tcpip->ProbeConnect() <= 0 && !globalData->pleaseExit)
    {
        globalData->repaintRequest = true;
        globalData->connected = false;
        // The page is the editor's to change, on the message thread.
        globalData->unitLostRequest = true;
    }
    missedPolls = 0;
}

void UnitLink::RequestRanges()
{
    rangesWanted = true;
}

// Does nothing until RequestRanges has been called. Windows 1 to 10 without ranges only count; the
// 11th starts a fetch and resets the count, so a fetch that brought no ranges is repeated 11
// windows later.
void UnitLink::countRangeWindow()
{
    if (!rangesWanted)
        return;
    if (values.rangesKnown())
    {
        rangesWanted = false;
        windowsWithoutRanges = 0;
        return;
    }
    if (++windowsWithoutRanges < rangeWindows)
        return;
    windowsWithoutRanges = 0;
    fetchRanges();
}

void UnitLink::fetchRanges()
{
    // One info request at a time: the flag stays up until the queued job has finished.
    if (infoPending.exchange(true))
        return;
    auto client = tcpip;
    auto data = globalData;
    // Weak, because a strong pointer in a queued job would make the link own itself through its
    // own queue.
    std::weak_ptr<UnitLink> weak = shared_from_this();
    enqueue(
        [client, data, weak]
        {
            std::string reply;
            // An error page or a broken read holds no values; parsing it would only move the needle.
            const bool usable = client->GetSite(UnitProtocol::infoPath, true, reply) == 1 &&
                                !UnitProtocol::ContainsError404(reply);
            auto self = weak.lock();
            if (!self)
                return;
            if (usable)
                data->needleValue = self->values.ParseDeviceValues(reply);
            self->infoPending = false;
        });
}

// done runs on the sending thread, so a slow one holds up the requests behind it.
void UnitLink::Send(const std::string& path, std::function<void(int)> done)
{
    auto client = tcpip;
    enqueue(
        [client, path, done]
        {
            const int result = client->GetSite(path, true);
            if (done)
                done(result);
        });
}

// Unlike in Send, done is called without a test and must not be empty.
void UnitLink::Fetch(const std::string& path, std::function<void(int, const std::string&)> done)
{
    auto client = tcpip;
    enqueue(
        [client, path, done]
        {
            std::string reply;
            const int result = client->GetSite(path, true, reply);
            done(result, reply);
        });
}

void UnitLink::enqueue(std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> lock(queueMutex);
        // After Stop a job is dropped without notice, and its callback never runs.
        if (stopped)
            return;
        queue.push_back(std::move(job));
    }
    queueWake.notify_one();
}

void UnitLink::sendLoop()
{
    for (;;)
    {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            queueWake.wait(lock, [this] { return stopped || !queue.empty(); });
            // Once the plug-in closes, what is still queued is dropped rather than sent late.
            if (stopped || globalData->pleaseExit)
                return;
            job = std::move(queue.front());
            queue.pop_front();
        }
        // Runs without the lock, so others can queue work during a slow request. The callback of
        // SendKnobRequest also takes queueMutex, which would deadlock if it were held here.
        job();
    }
}

void UnitLink::SendKnobRequest(const std::string& path, std::vector<int> controls)
{
    // Raised before queuing: set afterwards, it could follow the job's own reset and stay up with
    // no request in progress.
    knobRequestPending = true;
    std::weak_ptr<UnitLink> weak = shared_from_this();
    Send(path,
         [weak, controls](int result)
         {
             auto self = weak.lock();
             if (!self)
                 return;
             if (result < 0)
             {
                 const std::lock_guard<std::mutex> lock(self->queueMutex);
                 self->failedControls.insert(self->failedControls.end(), controls.begin(), controls.end());
                 self->anyFailed = true;
             }
             // Cleared after the failures are stored, so once no request is pending, its failed
             // controls can already be taken.
             self->knobRequestPending = false;
         });
}

// Empties the list in one step under the lock that the callback uses, so each failure is handed
// out once.
std::vector<int> UnitLink::TakeFailedControls()
{
    const std::lock_guard<std::mutex> lock(queueMutex);
    std::vector<int> failed;
    failed.swap(failedControls);
    anyFailed = false;
    return failed;
}

// Serial and port are read in one job, so no other queued request comes between them. The port is
// stored even if the serial could not be read.
void UnitLink::ReadSerialAndPort()
{
    auto client = tcpip;
    auto data = globalData;
    std::weak_ptr<UnitLink> weak = shared_from_this();
    const std::string device = productDescription->name;
    // This read covers the port too: a ReadPort meanwhile would ask "/info" a second time.
    portReadPending = true;
    enqueue(
        [client, data, device, weak]
        {
            const std::string serial = UnitProtocol::GetSerialFromDevice(*client, device);
            // A failed read never replaces the serial we know.
            if (serial != UnitProtocol::serialError)
                data->SetSerial(serial);
            data->devicePort = UnitProtocol::GetDevicePort(*client, device);
            if (auto self = weak.lock())
                self->portReadPending = false;
        });
}

void UnitLink::ReadPort()
{
    // A unit whose "/info" names no port is asked again once a second, not at every tick.
    const auto now = steadyMillisNow();
    if (now - lastPortRead < 1000)
        return;
    if (portReadPending.exchange(true))
        return;
    // Set only when a read is really queued; a call turned away by a pending read doesn't start
    // the second again.
    lastPortRead = now;
    auto client = tcpip;
    auto data = globalData;
    std::weak_ptr<UnitLink> weak = shared_from_this();
    const std::string device = productDescription->name;
    enqueue(
        [client, data, device, weak]
        {
            data->devicePort = UnitProtocol::GetDevicePort(*client, device);
            if (auto self = weak.lock())
                self->portReadPending = false;
        });
}

// Dropping the count keeps earlier empty windows from bringing the next probe forward.
void UnitLink::Reset()
{
    values.Clear();
    missedPolls = 0;
}
