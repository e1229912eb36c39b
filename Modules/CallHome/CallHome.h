// The plug-in update check: once a day when an editor opens (calling) and whenever the user
// asks (ManuelUpdate), the update server is asked whether a newer plug-in exists for this
// platform, unit and version, and the download page is offered. Requests run on a worker;
// boxes are shown and answered on the message thread. Shared ownership keeps the object alive
// while its worker or an open box still needs it.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "../../Platform/HttpsClient.h"
#include "UpdateProtocol.h"

class GlobalData;
class ProductDescription;

class CallHome : public std::enable_shared_from_this<CallHome>
{
public:
    enum class Box
    {
        updateQuestion, // the automatic check found an update
        manualUpdate,   // the manual check found an update
        noUpdate,
        serverUnavailable,
        unitNeeded // the manual check has no serial to ask with
    };

    // Shows a box; called from any thread. answered runs later on the message thread with
    // 1 for "OK" and 0 for "Cancel", or never when the box could not be shown.
    using ShowBox = std::function<void(Box, std::function<void(int)> answered)>;
    using Fetch = std::function<HttpsClient::Reply(const std::string& url, bool post)>;
    using OpenPage = std::function<bool(const std::string& page)>;
    using Today = std::function<std::tm()>;

    CallHome(std::shared_ptr<GlobalData> data, std::shared_ptr<ProductDescription> product);

    // The automatic check, run on a worker: asks at most once a calendar day.
    void calling();
    // The manual check, called on the message thread: asks at once from a worker and shows
    // every outcome. Returns 1.
    int ManuelUpdate();

    // 1 when the day's check is due (and today's date is then stored), else 0.
    int isCheckDue();
    // Reads UpdateSettings.ini: 1 when both numbers were read, else a failure code.
    int LoadFile();
    // Replaces UpdateSettings.ini with the stream's content; a failure code only when its folder
    // cannot be made. A failed write still gives 1: the old day stays, so the next check asks again.
    int SafeFile(std::stringstream& content);

    // Seams, set before a check starts. The defaults talk to the real world: the build's
    // update server, the browser, the local clock; showBox shows nothing until set.
    std::string site;
    Fetch fetch;
    OpenPage openPage;
    Today today;
    ShowBox showBox;

private:
    struct FolderFailure
    {
        int noAccessCode, noAccessResult, failedCode, failedResult;
    };

    std::string requestUrl() const;
    // On the worker: asks the server and turns the reply into a box (or silence).
    void ask(bool manual);
    void report(const UpdateProtocol::Reply& reply, const std::string& body, bool manual);
    void showServerUnavailable();
    void updateAnswered(int result, const std::string& link);
    void logBoxClosed(const char* what);
    // The settings folder, made when missing; empty after a failure, whose code goes to result.
    std::string settingsFolder(const FolderFailure& maker, const FolderFailure& device, int& result);
    bool exitRequested() const;

    std::shared_ptr<GlobalData> globalData;
    std::shared_ptr<ProductDescription> productDescription;
    int dayOfYear = 0;
    int storedDayOfYear = 0;
    int year = 0;
    int storedYear = 0;
};
