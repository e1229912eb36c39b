// The processor's line to its unit: a long-lived receiver of the unit's value datagrams,
// a long-lived sender that takes requests one at a time in order, and what the unit
// reported. Both workers hold the link by shared ownership, so neither depends on the
// processor still being there; Stop ends them at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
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

    // Starts the receiver and the sender; call once, after construction.
    void Start();
    // Ends both workers and drops what is still queued; returns at once.
    void Stop();

    // The receiver listens while this is on (the unit is connected) and frees the port while off.
    void SetReceiving(bool on);
    // The result of one receive window: a datagram is parsed; after more than
    // missedWindowsBeforeProbe empty windows a reachability probe, and a unit that does not
    // answer counts as lost (GlobalData::unitLostRequest).
    void TakeWindow(const std::string& text);
    // Asks for the unit's ranges: unless a datagram brings them within eleven receive
    // windows, "/info" is fetched. Repeated calls while waiting do nothing more.
    void RequestRanges();

    // Queues one GET with the one-read flag; requests reach the unit in order, one at a time.
    // done (optional) gets the request's result on the sending thread.
    void Send(const std::string& path, std::function<void(int)> done = {});
    // Queues one GET like Send; done gets the result and the reply text on the sending thread.
    void Fetch(const std::string& path, std::function<void(int, const std::string&)> done);
    // Reads the unit's serial and value port after an address change (queued like a request).
    void ReadSerialAndPort();
    // Reads the value port once; repeated calls while one is queued do nothing.
    void ReadPort();

    // A knob request is queued or on its way: the next one waits, so they never pile up.
    bool KnobRequestPending() const { return knobRequestPending; }
    // Queues a knob request; the controls it carried come back from TakeFailedControls when it failed.
    void SendKnobRequest(const std::string& path, std::vector<int> controls);
    bool HasFailedControls() const { return anyFailed; }
    std::vector<int> TakeFailedControls();

    // Forget what an earlier unit reported.
    void Reset();

    DeviceValues values;

    // One receive window of the receiver; it ends by time, and a window without a datagram
    // from the unit counts as missed.
    static constexpr auto receiveWindow = std::chrono::milliseconds(50);
    static constexpr int missedWindowsBeforeProbe = 10;

private:
    void enqueue(std::function<void()> job);
    void sendLoop();
    void receiveLoop();
    // Waits until the receiver should listen; false once stopped.
    bool waitUntilReceiving();
    // Sleeps out the rest of a window that ended early (port busy or unknown); false once stopped.
    bool finishWindow(std::chrono::steady_clock::time_point windowStart);
    void countRangeWindow();
    void fetchRanges();

    const std::shared_ptr<GlobalData> globalData;
    const std::shared_ptr<TCPIP> tcpip;
    const std::shared_ptr<Broadcast> broadcast;
    const std::shared_ptr<ProductDescription> productDescription;

    std::atomic<bool> stopped{false};
    std::atomic<int> missedPolls{0};
    std::atomic<bool> knobRequestPending{false};
    std::atomic<bool> portReadPending{false};
    std::atomic<bool> anyFailed{false};
    std::atomic<std::int64_t> lastPortRead{0}; // steady milliseconds; message thread only writes

    std::atomic<bool> rangesWanted{false};
    std::atomic<bool> infoPending{false};
    int windowsWithoutRanges = 0; // receiver only

    std::mutex receiveMutex;
    std::condition_variable receiveWake;
    bool receiving = false;
    std::atomic<bool> receivingWanted{false};

    std::mutex queueMutex;
    std::condition_variable queueWake;
    std::deque<std::function<void()>> queue;
    std::vector<int> failedControls;
};
