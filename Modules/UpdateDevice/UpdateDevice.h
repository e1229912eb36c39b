// Brings the connected unit's firmware up to the version the plug-in needs: asks the unit for
// its version, then uploads the display and mainboard images, waits for the unit to install
// them and restart, and follows its pot updates, writing the progress into a status text.
// Runs on a worker; every wait, a request to the unit included, ends within stopCheckPeriod
// once a stop or an exit is requested, and the whole update ends after Timing::overall at the
// latest.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "FirmwareImage.h"

class GlobalData;
class ProductDescription;
class TCPIP;
struct StopCondition;

class UpdateDevice
{
public:
    // Receives each progress text on the worker; it must not touch components there.
    using StatusText = std::function<void(const juce::String&)>;

    // Results of checkDalmoricFirmware.
    static constexpr int updateNeeded = 1;
    static constexpr int upToDate = 0;
    static constexpr int noAnswer = -5;
    // Results of updateFirmware besides updated.
    static constexpr int updated = 1;
    static constexpr int badImage = -1;
    static constexpr int uploadFailed = -2;
    static constexpr int timedOut = -3;
    static constexpr int stopped = -4;

    struct Timing
    {
        std::chrono::milliseconds installPause{10000};
        std::chrono::milliseconds respawnPause{10000};
        std::chrono::milliseconds potPoll{100};
        std::chrono::milliseconds failedPoll{100};
        std::chrono::milliseconds uploadRetryPause{1000};
        std::chrono::milliseconds overall{std::chrono::minutes(20)};
        int uploadAttempts = 3;
    };
    static constexpr std::chrono::milliseconds stopCheckPeriod{50};

    UpdateDevice(std::shared_ptr<TCPIP> tcpip, StatusText statusLabel, std::shared_ptr<GlobalData> globalData,
                 std::shared_ptr<ProductDescription> productDescription, FirmwareImages images);
    virtual ~UpdateDevice() = default;

    // 1 when the unit's firmware is older than requiredFirmware, 0 when it is not, cannot be
    // read or this build holds no usable images, -5 when the unit did not answer properly.
    virtual int checkDalmoricFirmware();
    // The whole update: 1 once the unit reports every pot done, else one of the negative results.
    virtual int updateFirmware();

    // Ends a running check or update within stopCheckPeriod, the request in flight included;
    // no text is shown after it.
    void RequestStop();
    bool StopRequested() const { return stopRequested; }

    // A StatusText that sets label's text on the message thread while the label exists.
    static StatusText LabelStatus(juce::Label& label);

    Timing timing;

protected:
    int requiredFirmware = 0;

private:
    // Whether both images can be sent; logs why not.
    bool imagesUsable();
    void show(const juce::String& text);
    // Shows text + "... FAILED" (unless stopped) and returns the result for how the stage ended.
    int fail(const juce::String& text, int result);
    bool running() const;
    // Waits duration or until the update must end; false when it must.
    bool pause(std::chrono::milliseconds duration);
    // What ends a request of this updater early: the stop flag and the update's bound.
    StopCondition stopCondition() const;
    // One GET with the one-read flag; the reply of this request only (empty when it failed).
    bool poll(const char* path, std::string& reply);
    bool upload(const FirmwareImage& image, const FirmwareImageKind& kind);
    bool waitForDisplayInstalled(const juce::String& installing);
    bool waitForRespawn();
    bool followPots(const juce::String& installingPots);
    void log(const std::string& message, int line) const;

    const std::shared_ptr<TCPIP> tcpip;
    const StatusText statusLabel;
    const std::shared_ptr<GlobalData> globalData;
    const std::shared_ptr<ProductDescription> productDescription;
    const FirmwareImages images;

    std::atomic<bool> stopRequested{false};
    std::mutex stopMutex;
    std::condition_variable stopChanged;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};
