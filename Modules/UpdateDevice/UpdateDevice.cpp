/*
 * Decides whether the unit needs new firmware and, in a separate call, carries the update through:
 * display image, wait until it is processed, mainboard image, wait for the restart, then follow
 * the pots. The steps run in sequence on the calling thread and block it. They share one deadline,
 * set when the update starts, and the stop flag that RequestStop raises from another thread; both
 * reach into running requests through stopCondition and into the waits through pause. A step
 * reports failure as false, and fail turns that into the final result and status text.
 */
#include "UpdateDevice.h"

#include <algorithm>

#include "../GlobalData/GlobalData.h"
#include "../GlobalData/OutsideText.h"
#include "../GlobalData/ProductDescription.h"
#include "../GlobalData/TextConversions.h"
#include "../GlobalData/WriteLog.h"
#include "../TCPIP/TCPIP.h"
#include "../TCPIP/UnitProtocol.h"
#include "FirmwareReplies.h"

namespace
{
using Clock = std::chrono::steady_clock;

constexpr const char* checkOperation = "CheckDeviceSequenz";
// Shorter than this, a "/dinfo" reply is no answer at all.
constexpr std::size_t shortestAnswer = 5;

// Each text contains the one before it, so the label shows the finished steps as well. The order
// of these definitions matters, since they are initialised from top to bottom and each uses an
// earlier one.
const juce::String uploadDisplay = "Upload Display Firmware";
const juce::String installingDisplay = uploadDisplay + "... OK \n \nInstalling Display Firmware";
const juce::String uploadMainboard = installingDisplay + "... OK \n \nUpload Mainboard Firmware";
const juce::String waitingForRespawn = uploadMainboard + "... OK \n \nWaiting for respawn";
const juce::String installingPots =
    waitingForRespawn + "... OK \n \nDevice Respawned! \n \nInstalling Pot Firmware";

juce::String potText(int dstate)
{
    juce::String text = "This may take some Time (Sorry)\n\n";
    // Bit 0 is the first line: a dstate of 5 (bits 0 and 2) marks the first and third pot as OK
    // and the other six as UPDATE.
    for (int bit = 0; bit < 8; ++bit)
        text += (dstate & (1 << bit)) != 0 ? "Pot OK\n" : "Pot UPDATE\n";
    return text;
}
} // namespace

UpdateDevice::UpdateDevice(std::shared_ptr<TCPIP> client, StatusText status, std::shared_ptr<GlobalData> data,
                           std::shared_ptr<ProductDescription> product, FirmwareImages firmware)
    : tcpip(std::move(client)), statusLabel(std::move(status)), globalData(std::move(data)),
      productDescription(std::move(product)), images(std::move(firmware))
{
}

UpdateDevice::StatusText UpdateDevice::LabelStatus(juce::Label& label)
{
    juce::Component::SafePointer<juce::Label> safe(&label);
    return [safe](const juce::String& text)
    {
        // The status is set from the thread that runs the update, while JUCE components belong to
        // the message thread. The SafePointer yields null once the label is deleted, so a late
        // text is dropped.
        juce::MessageManager::callAsync(
            [safe, text]
            {
                if (auto* shown = safe.getComponent())
                    shown->setText(text, juce::dontSendNotification);
            });
    };
}

int UpdateDevice::checkDalmoricFirmware()
{
    if (!imagesUsable())
        return upToDate;
    std::string reply;
    const int result = tcpip->GetSite(UnitProtocol::deviceInfoPath, false, reply, stopCondition());
    constexpr auto anywhere = UnitProtocol::Error404Match::anywhere;
    if (result < 0 || UnitProtocol::ContainsError404(reply, anywhere) || reply.size() < shortestAnswer)
    {
        // A stopped check says nothing about the unit, and the probe could wait seconds more.
        if (stopRequested)
            return noAnswer;
        UnitProtocol::LogFailedRead(*tcpip, checkOperation, checkOperation, result, reply,
                                    productDescription->name, UnitProtocol::Error404Line::withProbe,
                                    anywhere);
        return noAnswer;
    }
    // The unit did answer, only too briefly to hold a version, so this is neither noAnswer nor a
    // reason to update.
    if (reply.size() < UnitProtocol::minimumDeviceInfoLength)
        return upToDate;
    const int firmware = FirmwareReplies::ParseFirmwareNumber(reply);
    // 0 means that the version could not be read; without the first test it would count as older
    // than any required firmware.
    return firmware != 0 && firmware < requiredFirmware ? updateNeeded : upToDate;
}

int UpdateDevice::updateFirmware()
{
    // Set once for the whole update, so retries and slow steps use up the same time budget. It
    // must precede the first request or pause, as those read it.
    deadline = Clock::now() + timing.overall;
    if (!imagesUsable())
        return badImage;

    show(uploadDisplay);
    if (!upload(images.display, FirmwareImageKinds::display))
        return fail(uploadDisplay, uploadFailed);
    show(installingDisplay);
    // The mainboard upload starts only after the unit has reported the display file as processed
    // and the install pause has passed.
    if (!waitForDisplayInstalled(installingDisplay) || !pause(timing.installPause))
        return fail(installingDisplay, timedOut);

    show(uploadMainboard);
    if (!upload(images.mainboard, FirmwareImageKinds::mainboard))
        return fail(uploadMainboard, uploadFailed);
    show(waitingForRespawn);
    // The pause must come first: waitForRespawn accepts any answer with "dname", so a unit that
    // had not yet gone down would pass as restarted.
    if (!pause(timing.respawnPause) || !waitForRespawn())
        return fail(waitingForRespawn, timedOut);

    if (!followPots(installingPots))
        return fail(installingPots, timedOut);
    show({});
    return updated;
}

void UpdateDevice::RequestStop()
{
    {
        // pause tests the flag while holding this mutex. Raising it under the same lock keeps the
        // notification from falling between that test and the wait, where it would be lost.
        const std::lock_guard<std::mutex> lock(stopMutex);
        stopRequested = true;
    }
    stopChanged.notify_all();
}

bool UpdateDevice::imagesUsable()
{
    // Having neither image is the normal state of a build without firmware and gets a single line.
    // If just one is absent, the loop below reports it as missing.
    if (images.display.empty() && images.mainboard.empty())
    {
        log("Firmware check skipped: this build holds no firmware images", __LINE__);
        return false;
    }
    bool usable = true;
    for (const auto& [image, kind] : {std::pair{&images.display, &FirmwareImageKinds::display},
                                      std::pair{&images.mainboard, &FirmwareImageKinds::mainboard}})
    {
        // The loop goes on after a bad image, so one run logs the problems of both.
        const auto problem = CheckFirmwareImage(*image, *kind);
        if (problem.empty())
            continue;
        log(std::string("Firmware image ") + kind->uploadName + " not usable: " + problem, __LINE__);
        usable = false;
    }
    return usable;
}

void UpdateDevice::show(const juce::String& text)
{
    if (!stopRequested && statusLabel)
        statusLabel(text);
}

int UpdateDevice::fail(const juce::String& text, int result)
{
    // A stop or exit outranks the given result and leaves the label alone. Next comes the
    // deadline: an upload cut off by it arrives here as uploadFailed and is returned as timedOut.
    if (stopRequested || globalData->pleaseExit)
        return stopped;
    if (Clock::now() >= deadline)
        result = timedOut;
    show(text + "... FAILED");
    // Only the last line of the accumulated text names the failed step; a text without a line
    // break is used whole.
    log(("Firmware update failed: " + text.fromLastOccurrenceOf("\n", false, false).trim()).toStdString() +
            ", result " + intToString(result),
        __LINE__);
    return result;
}

bool UpdateDevice::running() const
{
    return !stopRequested && !globalData->pleaseExit && Clock::now() < deadline;
}

// True once the time is up, false when a stop, an exit or the deadline ends the wait. An early
// wake-up does no harm, because the loop tests everything again.
bool UpdateDevice::pause(std::chrono::milliseconds duration)
{
    const auto end = std::min(Clock::now() + duration, deadline);
    std::unique_lock<std::mutex> lock(stopMutex);
    while (running())
    {
        const auto now = Clock::now();
        if (now >= end)
            return true;
        // pleaseExit has no wake-up of its own here: look again every stopCheckPeriod.
        stopChanged.wait_for(lock, std::min<Clock::duration>(end - now, stopCheckPeriod));
    }
    return false;
}

StopCondition UpdateDevice::stopCondition() const
{
    // Passes the address of the flag, not its value, so a stop raised later still ends a request
    // under way. This object must therefore outlive the request.
    return {&stopRequested, deadline};
}

bool UpdateDevice::poll(const char* path, std::string& reply)
{
    return tcpip->GetSite(path, true, reply, stopCondition()) == 1;
}

bool UpdateDevice::upload(const FirmwareImage& image, const FirmwareImageKind& kind)
{
    // Each attempt sends the image again from its first byte. The pause falls only between
    // attempts, not before the first or after the last.
    for (int attempt = 1; attempt <= timing.uploadAttempts; ++attempt)
    {
        if (attempt > 1 && !pause(timing.uploadRetryPause))
            return false;
        if (!running())
            return false;
        const int result =
            tcpip->UploadFile(image.data, static_cast<int>(image.size), kind.uploadName, stopCondition());
        if (result == 1)
            return true;
        // Not worth a retry: the stop or the deadline that caused it would end the next attempt
        // too.
        if (result == TCPIP::uploadStopped)
            return false;
        log(std::string("Upload of ") + kind.uploadName + " failed, result " + intToString(result) +
                ", attempt " + intToString(attempt),
            __LINE__);
    }
    return false;
}

bool UpdateDevice::waitForDisplayInstalled(const juce::String& installing)
{
    while (running())
    {
        std::string reply;
        const auto busy =
            poll(UnitProtocol::infoPath, reply) ? FirmwareReplies::ReadFileBusy(reply) : std::string();
        // A failed request and a reply without the field are treated alike: wait, then ask again.
        // A readable but unfinished value leads straight to the next request.
        if (busy.empty())
        {
            pause(timing.failedPoll);
            continue;
        }
        show(installing + " " + OutsideText::ToJuce(busy));
        if (busy == FirmwareReplies::fileProcessed)
            return true;
    }
    return false;
}

bool UpdateDevice::waitForRespawn()
{
    while (running())
    {
        std::string reply;
        if (poll(UnitProtocol::deviceInfoPath, reply) && reply.find("dname") != std::string::npos)
            return true;
        // The result can be ignored, since the loop condition notices a stop or the deadline
        // itself.
        pause(timing.failedPoll);
    }
    return false;
}

bool UpdateDevice::followPots(const juce::String& installing)
{
    std::string reply;
    // Shows the heading unless every pot is already done; an unreadable state counts as not done.
    if (!poll(UnitProtocol::infoPath, reply) ||
        FirmwareReplies::ParseDstate(reply) != FirmwareReplies::allPotsDone)
        show(installing);
    while (running())
    {
        // An unreadable state becomes -1, which leaves the last pot list on the label and polls
        // again.
        const int dstate = poll(UnitProtocol::infoPath, reply) ? FirmwareReplies::ParseDstate(reply) : -1;
        if (dstate >= 0 && dstate != FirmwareReplies::allPotsDone)
            show(potText(dstate));
        // Also runs after the finished state was seen, so success is reported one poll period
        // later, and a stop within that period still makes the step fail.
        if (!pause(timing.potPoll))
            return false;
        if (dstate == FirmwareReplies::allPotsDone)
            return true;
    }
    return false;
}

void UpdateDevice::log(const std::string& message, int line) const
{
    // __FILE__ is always this file, so callers pass their own __LINE__ to have the entry point at
    // the place that logged it.
    WriteLog(101, juce::String(message), __FILE__, line, productDescription->name);
}
