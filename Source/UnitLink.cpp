#include "UnitLink.h"

#include <chrono>
#include <thread>

#include "../Modules/Broadcast/Broadcast.h"
#include "../Modules/GlobalData/GlobalData.h"
#include "../Modules/GlobalData/ProductDescription.h"
#include "../Modules/GlobalData/WorkerThreads.h"
#include "../Modules/TCPIP/TCPIP.h"
#include "../Modules/TCPIP/UnitProtocol.h"

namespace
{
constexpr int missedPollsBeforeProbe = 10;
constexpr int rangePolls = 11;
constexpr auto rangePollPause = std::chrono::milliseconds(100);
constexpr int noUnitPage = 5;
} // namespace

UnitLink::UnitLink(std::shared_ptr<GlobalData> data, std::shared_ptr<TCPIP> client, std::shared_ptr<Broadcast> sweep,
                   std::shared_ptr<ProductDescription> product)
    : globalData(std::move(data)), tcpip(std::move(client)), broadcast(std::move(sweep)),
      productDescription(std::move(product))
{
}

void UnitLink::PollDevice()
{
    const std::string text = broadcast->ReceiveFromDevice();
    if (!text.empty())
        globalData->needleValue = values.ParseDeviceValues(text);
    else
        ++missedPolls;

    if (missedPolls <= missedPollsBeforeProbe)
        return;
    if (tcpip->ProbeConnect() <= 0)
    {
        globalData->requestedPage = noUnitPage;
        globalData->repaintRequest = true;
        globalData->connected = false;
    }
    missedPolls = 0;
}

void UnitLink::StartPoll(bool fetchRanges)
{
    if (pollRunning.exchange(true))
        return;
    auto self = shared_from_this();
    if (!WorkerThreads::start([self, fetchRanges] { self->pollThread(fetchRanges); }))
        pollRunning = false;
}

void UnitLink::pollThread(bool fetchRanges)
{
    if (!fetchRanges)
    {
        PollDevice();
        pollRunning = false;
        return;
    }
    for (int attempt = 0; attempt < rangePolls && !values.rangesKnown() && !globalData->pleaseExit; ++attempt)
    {
        PollDevice();
        if (!values.rangesKnown())
            std::this_thread::sleep_for(rangePollPause);
    }
    if (!values.rangesKnown() && !globalData->pleaseExit)
    {
        std::string reply;
        // An error page or a broken read holds no values; parsing it would only move the needle.
        if (tcpip->GetSite(UnitProtocol::infoPath, true, reply) == 1 && !UnitProtocol::ContainsError404(reply))
            globalData->needleValue = values.ParseDeviceValues(reply);
    }
    pollRunning = false;
}

void UnitLink::Send(const std::string& path, std::function<void(int)> done)
{
    auto client = tcpip;
    enqueue([client, path, done] {
        const int result = client->GetSite(path, true);
        if (done)
            done(result);
    });
}

void UnitLink::enqueue(std::function<void()> job)
{
    const std::lock_guard<std::mutex> lock(queueMutex);
    queue.push_back(std::move(job));
    if (queueRunning)
        return;
    queueRunning = true;
    auto self = shared_from_this();
    if (!WorkerThreads::start([self] { self->runQueue(); }))
    {
        queueRunning = false;
        queue.clear();
        knobRequestPending = false;
        portReadPending = false;
    }
}

void UnitLink::runQueue()
{
    while (true)
    {
        std::function<void()> job;
        {
            const std::lock_guard<std::mutex> lock(queueMutex);
            // Once the plug-in closes, what is still queued is dropped rather than sent late.
            if (queue.empty() || globalData->pleaseExit)
            {
                queue.clear();
                queueRunning = false;
                knobRequestPending = false;
                portReadPending = false;
                return;
            }
            job = std::move(queue.front());
            queue.pop_front();
        }
        job();
    }
}

void UnitLink::SendKnobRequest(const std::string& path, std::vector<int> controls)
{
    knobRequestPending = true;
    std::weak_ptr<UnitLink> weak = shared_from_this();
    Send(path, [weak, controls](int result) {
        auto self = weak.lock();
        if (!self)
            return;
        if (result < 0)
        {
            const std::lock_guard<std::mutex> lock(self->queueMutex);
            self->failedControls.insert(self->failedControls.end(), controls.begin(), controls.end());
        }
        self->knobRequestPending = false;
    });
}

std::vector<int> UnitLink::TakeFailedControls()
{
    const std::lock_guard<std::mutex> lock(queueMutex);
    std::vector<int> failed;
    failed.swap(failedControls);
    return failed;
}

void UnitLink::ReadSerialAndPort()
{
    auto client = tcpip;
    auto data = globalData;
    std::weak_ptr<UnitLink> weak = shared_from_this();
    const std::string device = productDescription->name;
    // This read covers the port too: a ReadPort meanwhile would ask "/info" a second time.
    portReadPending = true;
    enqueue([client, data, device, weak] {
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
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    if (now - lastPortRead < std::chrono::steady_clock::duration(std::chrono::seconds(1)).count())
        return;
    if (portReadPending.exchange(true))
        return;
    lastPortRead = now;
    auto client = tcpip;
    auto data = globalData;
    std::weak_ptr<UnitLink> weak = shared_from_this();
    const std::string device = productDescription->name;
    enqueue([client, data, device, weak] {
        data->devicePort = UnitProtocol::GetDevicePort(*client, device);
        if (auto self = weak.lock())
            self->portReadPending = false;
    });
}

void UnitLink::Reset()
{
    values.Clear();
    missedPolls = 0;
}
