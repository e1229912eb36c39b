// The processor's line to its unit: the poll of value datagrams, the one-at-a-time queue
// of requests, and what the unit reported. Worker threads hold it by shared ownership,
// so none of them depends on the processor still being there.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceValues.h"

class Broadcast;
class GlobalData;
class ProductDescription;
class TCPIP;

class UnitLink : public std::enable_shared_from_this<UnitLink>
{
public:
    UnitLink(std::shared_ptr<GlobalData> globalData, std::shared_ptr<TCPIP> tcpip,
             std::shared_ptr<Broadcast> broadcast, std::shared_ptr<ProductDescription> productDescription);

    // One poll on the calling thread: at most one datagram (about 50 ms), parsed; after more
    // than ten empty polls a reachability probe, and a unit that does not answer counts as lost.
    void PollDevice();
    // Starts the poll thread unless it runs. With fetchRanges it keeps polling (eleven tries,
    // 100 ms apart) until the unit's ranges are known, and then asks "/info".
    void StartPoll(bool fetchRanges);
    bool PollRunning() const { return pollRunning; }

    // Queues one GET with the one-read flag; requests reach the unit in order, one at a time.
    // done (optional) gets the request's result on the sending thread.
    void Send(const std::string& path, std::function<void(int)> done = {});
    // Reads the unit's serial and value port after an address change (queued like a request).
    void ReadSerialAndPort();
    // Reads the value port once; repeated calls while one is queued do nothing.
    void ReadPort();

    // A knob request is queued or on its way: the next one waits, so they never pile up.
    bool KnobRequestPending() const { return knobRequestPending; }
    // Queues a knob request; the controls it carried come back from TakeFailedControls when it failed.
    void SendKnobRequest(const std::string& path, std::vector<int> controls);
    std::vector<int> TakeFailedControls();

    // Forget what an earlier unit reported.
    void Reset();

    DeviceValues values;

private:
    void enqueue(std::function<void()> job);
    void runQueue();
    void pollThread(bool fetchRanges);

    const std::shared_ptr<GlobalData> globalData;
    const std::shared_ptr<TCPIP> tcpip;
    const std::shared_ptr<Broadcast> broadcast;
    const std::shared_ptr<ProductDescription> productDescription;

    std::atomic<int> missedPolls{0};
    std::atomic<bool> pollRunning{false};
    std::atomic<bool> knobRequestPending{false};
    std::atomic<bool> portReadPending{false};
    std::atomic<std::int64_t> lastPortRead{0}; // steady clock ticks; message thread only writes

    std::mutex queueMutex;
    std::deque<std::function<void()>> queue;
    bool queueRunning = false;
    std::vector<int> failedControls;
};
