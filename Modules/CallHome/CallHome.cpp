/*
 * Asks the update server whether a newer version exists, either automatically when the stored day
 * is past or at the user's request. Both ways meet in one request step, whose reply is parsed and
 * turned into a message box; the automatic way stays silent unless there is an update. The day of
 * the last check is kept in a small file under the local application data folder. Network,
 * browser, date and boxes are reached through replaceable function members set in the constructor.
 */
#include "CallHome.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../Platform/CalendarTime.h"
#include "../../Platform/ExternalOpener.h"
#include "../../Platform/KnownFolders.h"
#include "../GlobalData/GlobalData.h"
#include "../GlobalData/ProductDescription.h"
#include "../GlobalData/TextConversions.h"
#include "../GlobalData/WorkerThreads.h"
#include "../GlobalData/WriteLog.h"
#include "../LoadAndSafe/FolderLevel.h"
#include "../LoadAndSafe/SettingsText.h"

#ifndef VELLACOR_UPDATE_SERVER
#error "VELLACOR_UPDATE_SERVER names the update server, https://host[:port]"
#endif

namespace fs = std::filesystem;

namespace
{
const char* const makerFolderName = "Quorvane";
const char* const deviceFolderName = "Pemberlo";
const char* const settingsFileName = "UpdateSettings.ini";
const char* const boxLogDevice = "Dalmoricon";
constexpr int connectTimeoutMs = 10000;
constexpr int unreadableReplyCode = 121;

constexpr int noAppDataFolder = -11;
constexpr int settingsIsFolder = 0;
constexpr int noSettingsFile = -10;
constexpr int emptySettings = -5;
constexpr int malformedSettings = -10;

} // namespace

CallHome::CallHome(std::shared_ptr<GlobalData> data, std::shared_ptr<ProductDescription> product)
    : site(VELLACOR_UPDATE_SERVER), globalData(std::move(data)), productDescription(std::move(product))
{
    // The request holds only a weak reference, so it does not keep the shared data alive; once
    // that data is gone, the request counts as cancelled.
    std::weak_ptr<GlobalData> weakData = globalData;
    fetch = [weakData](const std::string& url, bool post)
    {
        HttpsClient::Request request;
        request.url = url;
        request.post = post;
        request.connectTimeoutMs = connectTimeoutMs;
        request.cancelled = [weakData]
        {
            const auto shared = weakData.lock();
            return shared == nullptr || shared->pleaseExit.load();
        };
        return HttpsClient::fetch(request);
    };
    openPage = [](const std::string& page) { return ExternalOpener::open(page); };
    today = [] { return CalendarTime::local(std::time(nullptr)); };
    // Does nothing by default: until another function is assigned, no box appears and no answer
    // callback runs.
    showBox = [](Box, std::function<void(int)>) {};
}

int CallHome::isCheckDue()
{
    const std::tm now = today();
    dayOfYear = now.tm_yday;
    year = now.tm_year;
    // The stored values are compared only after a successful load. The year test covers the turn
    // of the year: day 0 of year 126 is not above a stored day 364, but 126 is above 125.
    const bool due = LoadFile() != 1 || year > storedYear || dayOfYear > storedDayOfYear;
    if (!due)
        return 0;
    // The day is written before the server is asked, so a failed request is not repeated on the
    // same day. Day 41 of year 125 is stored as "41:::125".
    std::stringstream content;
    content << intToString(dayOfYear) << ":::" << intToString(year);
    SafeFile(content);
    return 1;
}

// Returns the folder's path, creating what is missing. On failure it returns an empty string and
// sets result, which is otherwise left untouched, so callers preset it to 1.
std::string CallHome::settingsFolder(const FolderFailure& maker, const FolderFailure& device, int& result)
{
    const std::string appData = KnownFolders::localAppData();
    if (appData.empty())
    {
        result = noAppDataFolder;
        return {};
    }
    fs::path path = fs::u8path(appData);
    const char* const names[] = {makerFolderName, deviceFolderName};
    const FolderFailure* failures[] = {&maker, &device};
    const char* const noAccessTexts[] = {
        "No access rights for creating the company folder in the AppData folder",
        "No access rights for creating the device folder in the AppData folder"};
    const char* const failedTexts[] = {"Error on create the company folder in AppData folder",
                                       "Error on create the device folder in AppData folder"};
    for (int level = 0; level < 2; ++level)
    {
        // The path grows with each pass, so the device folder is made inside the maker's folder,
        // and a failure at the first level ends the attempt.
        path /= names[level];
        const FolderLevel made = MakeFolderLevel(path);
        if (made == FolderLevel::ready)
            continue;
        // Tells the two failures apart: "failed" means creation went wrong, while the other
        // outcome is logged as lacking access rights.
        const bool writable = made == FolderLevel::failed;
        const FolderFailure& failure = *failures[level];
        WriteLog(writable ? failure.failedCode : failure.noAccessCode,
                 writable ? failedTexts[level] : noAccessTexts[level], __FILE__, __LINE__,
                 productDescription->name);
        result = writable ? failure.failedResult : failure.noAccessResult;
        return {};
    }
    return path.u8string();
}

// Gives 1 only when both stored values were read. The error numbers are not unique (-10 stands for
// an absent and for a malformed file), so compare with 1.
int CallHome::LoadFile()
{
    int result = 1;
    const std::string folder = settingsFolder({101, -1, 103, -3}, {102, -2, 104, -4}, result);
    if (folder.empty())
        return result;
    const fs::path file = fs::u8path(folder) / settingsFileName;
    std::error_code error;
    // Checked before opening, so that a folder with the file's name gets its own result.
    if (fs::is_directory(file, error))
        return settingsIsFolder;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return noSettingsFile;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty())
        return emptySettings;
    if (!SettingsText::ReadUpdateDay(text, storedDayOfYear, storedYear))
        return malformedSettings;
    return 1;
}

int CallHome::SafeFile(std::stringstream& content)
{
    int result = 1;
    const std::string folder = settingsFolder({111, -1, 114, -4}, {112, -2, 115, -5}, result);
    // Unlike in LoadFile(), an absent application data folder counts as success here.
    if (folder.empty())
        return result == noAppDataFolder ? 1 : result;
    std::ofstream out(fs::u8path(folder) / settingsFileName, std::ios::binary | std::ios::trunc);
    out << content.str();
    return 1;
}

bool CallHome::exitRequested() const
{
    return globalData->pleaseExit.load();
}

std::string CallHome::requestUrl() const
{
    const std::string path = UpdateProtocol::requestPath(globalData->GetSerial(), productDescription->version,
                                                         UpdateProtocol::platformWord);
    // An empty path must not become the bare site address; callers take an empty string to mean
    // that no request can be made.
    return path.empty() ? std::string() : site + path;
}

void CallHome::calling()
{
    if (isCheckDue() == 0 || requestUrl().empty())
        return;
    // Runs on the calling thread and blocks until the server answers or the request ends, unlike
    // the manual check.
    ask(false);
}

int CallHome::ManuelUpdate()
{
    if (requestUrl().empty())
    {
        showBox(Box::unitNeeded, [](int) {});
        return 1;
    }
    // The captured shared pointer keeps this object alive until the worker is done. It also means
    // the object must be owned by a shared_ptr, or shared_from_this() throws.
    WorkerThreads::start([self = shared_from_this()] { self->ask(true); });
    return 1;
}

void CallHome::ask(bool manual)
{
    // Built again here because the manual check runs later on another thread, when the serial may
    // have changed.
    const std::string url = requestUrl();
    if (url.empty())
        return;
    const HttpsClient::Reply reply = fetch(url, manual);
    // The program may have begun to close during the request; no box may be opened then.
    if (exitRequested())
        return;
    if (reply.received)
        report(UpdateProtocol::readReply(reply.body), reply.body, manual);
    else if (manual)
        showServerUnavailable(); // the user asked: no answer at all is an answer too
}

void CallHome::report(const UpdateProtocol::Reply& reply, const std::string& body, bool manual)
{
    using Outcome = UpdateProtocol::Reply::Outcome;
    if (reply.outcome == Outcome::unreadable)
        WriteLog(unreadableReplyCode,
                 "Update server reply not understood: " + UpdateProtocol::escapedForLog(body), __FILE__,
                 __LINE__, productDescription->name);

    auto self = shared_from_this();
    if (reply.outcome == Outcome::update)
    {
        // The link is copied into the callback, since reply is only a reference and may be gone
        // when the user answers.
        showBox(manual ? Box::manualUpdate : Box::updateQuestion,
                [self, link = reply.link](int result) { self->updateAnswered(result, link); });
        return;
    }
    // From here on only a user who asked gets a box; an unreadable reply then shows the same one
    // as no answer at all.
    if (!manual)
        return;
    if (reply.outcome == Outcome::noUpdate)
        showBox(Box::noUpdate, [self](int) { self->logBoxClosed("Delete no update"); });
    else
        showServerUnavailable();
}

void CallHome::showServerUnavailable()
{
    showBox(Box::serverUnavailable,
            [self = shared_from_this()](int) { self->logBoxClosed("Delete no update and v3"); });
}

void CallHome::updateAnswered(int result, const std::string& link)
{
    // Only 1 opens the page, and only if a usable address came out of the link; closing the box is
    // logged in either case.
    if (result == 1)
    {
        const std::string page = UpdateProtocol::downloadPage(site, link);
        if (!page.empty())
            openPage(page);
    }
    logBoxClosed("Delete Choose Device and v3");
}

void CallHome::logBoxClosed(const char* what)
{
    WriteLog(0, what, __FILE__, __LINE__, boxLogDevice);
    WriteLog(0, juce::String(what) + " done", __FILE__, __LINE__, boxLogDevice);
}
