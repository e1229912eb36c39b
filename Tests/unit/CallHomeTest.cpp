/*
 * Tests the update check with its network access, message boxes, browser and date replaced by
 * hooks, so that a test chooses the server's reply and sees what was asked, shown and opened.
 * Checks come from newCheck and write into one shared recorder, from a worker thread in the manual
 * case. The day of the last check is kept in a settings file in the test's data folder. A test
 * therefore prepares that file, the serial and the reply before it starts a check, then reads the
 * recorder and the logs.
 */
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/CallHome/CallHome.h"
#include "Modules/GlobalData/GlobalData.h"
#include "Modules/GlobalData/ProductDescription.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace
{
// Has no slash at the end, because request paths and links from replies start with one and are
// appended directly.
const char* const site = "https://updates.vellacor.example";
const char* const updateBody = R"({"id":7,"update":true,"link":"/dl/page"})";
const char* const noUpdateBody = R"({"id":7,"update":false,"link":""})";
// Unreadable: a link of more than 2,048 bytes, and bytes that are not strict UTF-8.
const std::string longLinkBody = R"({"id":7,"update":true,"link":"/?)" + std::string(65000, '&') + "\"}";
// Apart from the two bytes C0 80, the overlong spelling of NUL, this is a proper update reply, so
// only they can be the reason for a refusal.
const char* const overlongBody = "{\"id\":\"A\xC0\x80\",\"update\":true,\"link\":\"/dl/page\"}";

// tm_yday counts from 0 and tm_year from 1900, so (0, 122) is the first day of the year 1900 +
// 122. The other fields stay zero.
std::tm dayOf(int dayOfYear, int yearsSince1900)
{
    std::tm t{};
    t.tm_yday = dayOfYear;
    t.tm_year = yearsSince1900;
    return t;
}

// The parent folders are made first, because a file stream does not create them. Binary mode keeps
// line ends as given, and the temporary stream is flushed and closed at the end of the statement.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// What a check asked of the outside world, filled from the worker and read by the test.
struct Outside
{
    // Held by the hooks while they add requests and boxes, since a manual check calls them from
    // its worker.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> requests; // "GET url" or "POST url"
    std::vector<CallHome::Box> boxes;
    // The callback at an index belongs to the box at the same index.
    std::vector<std::function<void(int)>> answers;
    std::vector<std::string> opened;
    // By default the server answers properly and has no update.
    HttpsClient::Reply reply{true, 200, noUpdateBody};

    bool waitForBoxes(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is tested before sleeping and after each wake-up, so a box shown before
        // the call is not missed. After 10 s the result tells whether enough boxes have come.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return boxes.size() >= count; });
    }
};

class CallHomeTest : public EmptySettingsTest
{
protected:
    // An unanswered box keeps its check alive, and the check the recorder: let both go.
    void TearDown() override { outside->answers.clear(); }

    // Returns shared ownership because tests start a manual check on a temporary pointer, which is
    // gone while the worker still runs.
    std::shared_ptr<CallHome> newCheck()
    {
        auto check = std::make_shared<CallHome>(data, product);
        check->site = site;
        // Reads the fixture's member at the time of the call, so a test sets the day by assigning
        // today.
        check->today = [this] { return today; };
        // The hooks hold the recorder itself rather than the fixture, so a late call from a worker
        // still has somewhere to write.
        auto seen = outside;
        check->fetch = [seen](const std::string& url, bool post)
        {
            std::lock_guard<std::mutex> lock(seen->mutex);
            seen->requests.push_back((post ? "POST " : "GET ") + url);
            return seen->reply;
        };
        // Stands in for the user: the box is noted and its callback kept. The test later answers
        // by calling it, with 1 for OK or 0 for cancel.
        check->showBox = [seen](CallHome::Box box, std::function<void(int)> answered)
        {
            {
                std::lock_guard<std::mutex> lock(seen->mutex);
                seen->boxes.push_back(box);
                seen->answers.push_back(std::move(answered));
            }
            // Notifies after the inner block has released the mutex, so the woken test can take it
            // at once.
            seen->changed.notify_all();
        };
        check->openPage = [seen](const std::string& page)
        {
            // Takes no lock on purpose: a page is opened from inside an answer, and the manual
            // test gives that answer while it holds the same mutex, which cannot be locked twice
            // by one thread.
            seen->opened.push_back(page);
            return true;
        };
        return check;
    }

    fs::path settingsFile() const { return testAppData() / "Quorvane" / "Pemberlo" / "UpdateSettings.ini"; }

    std::shared_ptr<ProductDescription> product = std::make_shared<ProductDescription>();
    std::shared_ptr<GlobalData> data = std::make_shared<GlobalData>(*product);
    std::shared_ptr<Outside> outside = std::make_shared<Outside>();
    // The same day as the "279:::121" that the tests write to or expect in the settings file.
    std::tm today = dayOf(279, 121);
};

// One settings file and one current day, with the results expected of LoadFile and isCheckDue and
// the exact bytes in the file afterwards.
struct DueCase
{
    const char* name;
    const char* stored; // nullptr: no file
    int day, year;
    int loadResult, due;
    const char* afterwards;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const DueCase& c)
{
    return out << c.name;
}

class UpdateCheckDue : public CallHomeTest, public ::testing::WithParamInterface<DueCase>
{
};

TEST_P(UpdateCheckDue, ComparesWithTheStoredDayAndStoresTodayWhenDue)
{
    const DueCase& c = GetParam();
    // A null pointer leaves the file missing, while an empty string creates an empty one. LoadFile
    // tells them apart: -10 for the first, -5 for the second.
    if (c.stored != nullptr)
        writeFile(settingsFile(), c.stored);
    today = dayOf(c.day, c.year);
    auto check = newCheck();
    // Comes before isCheckDue, which replaces the stored day when a check is due.
    EXPECT_EQ(check->LoadFile(), c.loadResult);
    EXPECT_EQ(check->isCheckDue(), c.due);
    EXPECT_EQ(readWholeFile(settingsFile()), c.afterwards);
    EXPECT_EQ(check->isCheckDue(), 0) << "a second look the same day";
}

// A check is due when the day or the year is greater than the stored one. At New Year day 0 is
// below 364 but 122 is above 121, so it is due. With the clock set back, 100 in 121 against 279 in
// 122 is not due, but 279 in 121 against 100 in 122 is, because the day alone is greater. Content
// that cannot be read is due as well and is replaced by today.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateCheckDue,
    ::testing::Values(DueCase{"SameDay", "279:::121", 279, 121, 1, 0, "279:::121"},
                      DueCase{"NextDay", "279:::121", 280, 121, 1, 1, "280:::121"},
                      DueCase{"NewYear", "364:::121", 0, 122, 1, 1, "0:::122"},
                      DueCase{"ClockBackEarlierDay", "279:::122", 100, 121, 1, 0, "279:::122"},
                      DueCase{"ClockBackLaterDay", "100:::122", 279, 121, 1, 1, "279:::121"},
                      DueCase{"TrailingLineEnd", "279:::121\r\n", 279, 121, 1, 0, "279:::121\r\n"},
                      DueCase{"NoFile", nullptr, 279, 121, -10, 1, "279:::121"},
                      DueCase{"Empty", "", 279, 121, -5, 1, "279:::121"},
                      DueCase{"Letters", "abc", 279, 121, -10, 1, "279:::121"},
                      DueCase{"DayAndColon", "5:", 279, 121, -10, 1, "279:::121"},
                      DueCase{"NoYear", "300:::", 279, 121, -10, 1, "279:::121"},
                      DueCase{"LettersInYear", "300:::12x", 279, 121, -10, 1, "279:::121"},
                      DueCase{"DayOutOfRange", "999:::121", 279, 121, -10, 1, "279:::121"},
                      DueCase{"Negative", "-1:::200", 279, 121, -10, 1, "279:::121"},
                      DueCase{"NotUtf8", "27\xC0\x80:::121", 279, 121, -10, 1, "279:::121"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(CallHomeTest, SettingsNameTakenByAFolderIsDueAndLeftAlone)
{
    // Puts a folder where the settings file belongs. LoadFile reports 0 for it, unlike the -10 for
    // a missing file.
    fs::create_directories(settingsFile());
    auto check = newCheck();
    EXPECT_EQ(check->LoadFile(), 0);
    EXPECT_EQ(check->isCheckDue(), 1);
    EXPECT_TRUE(fs::is_directory(settingsFile()));
}

// Either way a file sits where a folder is needed; its permissions decide whether the codes report
// missing access rights or a failed creation.
enum class SettingsBlocker
{
    readOnlyFile,
    writableFile
};

struct SettingsFolderCase
{
    const char* name;
    bool makerLevel;
    SettingsBlocker blocker;
    int loadResult, saveResult;
    std::vector<std::string> log; // the device log; empty when the maker folder itself is blocked
};

std::ostream& operator<<(std::ostream& out, const SettingsFolderCase& c)
{
    return out << c.name;
}

class SettingsFolderFailure : public CallHomeTest, public ::testing::WithParamInterface<SettingsFolderCase>
{
};

TEST_P(SettingsFolderFailure, IsDueLogsAndTouchesNothing)
{
    const SettingsFolderCase& c = GetParam();
    // Blocks either the outer folder or the one inside it. In the second case writeFile creates
    // the outer one as a real folder, so only the inner step can fail.
    const fs::path blocked =
        c.makerLevel ? testAppData() / "Quorvane" : testAppData() / "Quorvane" / "Pemberlo";
    writeFile(blocked, "in the way");
    fs::permissions(blocked, c.blocker == SettingsBlocker::readOnlyFile
                                 ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read
                                 : fs::perms::owner_read | fs::perms::owner_write);

    auto check = newCheck();
    std::stringstream content("1:::2");
    EXPECT_EQ(check->LoadFile(), c.loadResult);
    EXPECT_EQ(check->SafeFile(content), c.saveResult);
    EXPECT_EQ(check->isCheckDue(), 1);
    // The explicit LoadFile and SafeFile leave one set of entries, and isCheckDue, which loads and
    // saves by itself, leaves the same set again.
    std::vector<std::string> twice = c.log;
    twice.insert(twice.end(), c.log.begin(), c.log.end());
    EXPECT_EQ(logEntries("Vellacor"), twice);
    EXPECT_EQ(readWholeFile(blocked), "in the way");
    // Windows cannot delete a read-only file: the next case's clean-up needs it writable.
    fs::permissions(blocked, fs::perms::owner_read | fs::perms::owner_write);
}

// Loading and saving log the same text and differ only in the number in front, such as 102 and
// 112.
const char* const deviceNoAccess = "No access rights for creating the device folder in the AppData folder";
const char* const deviceFailed = "Error on create the device folder in AppData folder";

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsFolderFailure,
    ::testing::Values(
        SettingsFolderCase{"CompanyNoAccess", true, SettingsBlocker::readOnlyFile, -1, -1, {}},
        SettingsFolderCase{"CompanyCreationFailed", true, SettingsBlocker::writableFile, -3, -4, {}},
        SettingsFolderCase{"DeviceNoAccess",
                           false,
                           SettingsBlocker::readOnlyFile,
                           -2,
                           -2,
                           {std::string("102:::") + deviceNoAccess, std::string("112:::") + deviceNoAccess}},
        SettingsFolderCase{"DeviceCreationFailed",
                           false,
                           SettingsBlocker::writableFile,
                           -4,
                           -5,
                           {std::string("104:::") + deviceFailed, std::string("115:::") + deviceFailed}}),
    [](const auto& test) { return std::string(test.param.name); });

#ifndef _WIN32
// Left out on Windows, which has no setenv or unsetenv and does not find its data folder through
// HOME.
TEST_F(CallHomeTest, NoLocalAppDataIsDueEveryTimeAndWritesNothing)
{
    // Copied into strings before the variables are removed, because the pointers from getenv may
    // not survive that. Both variables must be set, since a string cannot be built from a null
    // pointer.
    const std::string home = std::getenv("HOME");
    const std::string xdg = std::getenv("XDG_DATA_HOME");
    unsetenv("HOME");
    unsetenv("XDG_DATA_HOME");
    auto check = newCheck();
    const int first = check->isCheckDue();
    const int second = check->isCheckDue();
    std::stringstream content("1:::2");
    const int saved = check->SafeFile(content);
    // Put back before anything is judged, so the expectations and later tests find their folders
    // again. The results were kept in variables for that reason.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // SafeFile returns 1 here although no file is written, so its result alone does not prove that
    // the day was stored.
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(fs::exists(testAppData()));
}
#endif

TEST_F(CallHomeTest, AutomaticCheckAsksOnceADayWithGetAndOpensTheCheckedPageOnOk)
{
    data->SetSerial("12345678");
    outside->reply.body = updateBody;
    newCheck()->calling();
    newCheck()->calling(); // the same day: no second request

    // The serial 12345678 appears in the address as 45678. A single entry also shows that the
    // second call found today already stored.
    ASSERT_EQ(outside->requests, std::vector<std::string>{std::string("GET ") + site + "/Plugin/" +
                                                          UpdateProtocol::platformWord + "/45678/1_3_6"});
    ASSERT_EQ(outside->boxes, std::vector<CallHome::Box>{CallHome::Box::updateQuestion});
    // The ASSERT above makes sure that there is an answer to call. The log entries checked below
    // belong to the closing of the box, so they are read only after this.
    outside->answers[0](1);
    EXPECT_EQ(outside->opened, std::vector<std::string>{std::string(site) + "/dl/page"});
    EXPECT_EQ(logEntries("Dalmoricon"), (std::vector<std::string>{"0:::Delete Choose Device and v3",
                                                                  "0:::Delete Choose Device and v3 done"}));
}

TEST_F(CallHomeTest, AutomaticCheckCancelledOpensNothing)
{
    data->SetSerial("12345678");
    outside->reply.body = updateBody;
    newCheck()->calling();
    ASSERT_EQ(outside->boxes.size(), 1u);
    outside->answers[0](0);
    EXPECT_TRUE(outside->opened.empty());
}

TEST_F(CallHomeTest, AutomaticCheckWithoutUsableSerialUsesUpTheDayWithoutAsking)
{
    for (const char* serial : {"", "123"})
    {
        // Removes the day stored in the previous round; otherwise the second serial would never
        // reach its own check.
        fs::remove_all(testAppData());
        data->SetSerial(serial);
        // Stores today although no request goes out, so the call with a usable serial below is no
        // longer due.
        newCheck()->calling();
        data->SetSerial("12345678");
        newCheck()->calling();
        EXPECT_TRUE(outside->requests.empty()) << '"' << serial << '"';
        EXPECT_EQ(readWholeFile(settingsFile()), "279:::121");
    }
}

struct SilentCase
{
    const char* name;
    HttpsClient::Reply reply;
};

std::ostream& operator<<(std::ostream& out, const SilentCase& c)
{
    return out << c.name;
}

class AutomaticSilence : public CallHomeTest, public ::testing::WithParamInterface<SilentCase>
{
};

TEST_P(AutomaticSilence, ShowsNothing)
{
    data->SetSerial("12345678");
    outside->reply = GetParam().reply;
    newCheck()->calling();
    // The one request proves that the silence comes from the reply and not from a check that was
    // skipped.
    EXPECT_EQ(outside->requests.size(), 1u);
    EXPECT_TRUE(outside->boxes.empty());
}

// Covers a failed transfer, an error status, a proper reply without an update and three bodies
// that cannot be accepted. An automatic check passes over all of them without a box, while the
// manual check shows one for each.
INSTANTIATE_TEST_SUITE_P(Table, AutomaticSilence,
                         ::testing::Values(SilentCase{"NoReply", {false, 0, ""}},
                                           SilentCase{"NotFound", {true, 404, "Error 404"}},
                                           SilentCase{"NoUpdate", {true, 200, noUpdateBody}},
                                           SilentCase{"Unreadable", {true, 200, "<html>\r\nbusy</html>"}},
                                           SilentCase{"LongLink", {true, 200, longLinkBody}},
                                           SilentCase{"NotStrictUtf8", {true, 200, overlongBody}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(CallHomeTest, UnreadableReplyIsLoggedOnOneEscapedLine)
{
    data->SetSerial("12345678");
    // The line break is logged as the text \x0D\x0A, so the words after it stay in the same entry
    // and cannot pass for an entry of their own.
    outside->reply.body = "busy\r\n0 forged line";
    newCheck()->calling();
    EXPECT_EQ(
        logEntries("Vellacor"),
        std::vector<std::string>{"121:::Update server reply not understood: busy\\x0D\\x0A0 forged line"});
}

struct ManualCase
{
    const char* name;
    HttpsClient::Reply reply;
    CallHome::Box box;
    std::vector<std::string> log;
};

std::ostream& operator<<(std::ostream& out, const ManualCase& c)
{
    return out << c.name;
}

// The log lines of the "Server is unavailable" box once it is answered.
const std::vector<std::string> unavailableBoxLog = {"0:::Delete no update and v3",
                                                    "0:::Delete no update and v3 done"};

class ManualUpdateCheck : public CallHomeTest, public ::testing::WithParamInterface<ManualCase>
{
};

TEST_P(ManualUpdateCheck, PostsFromAWorkerAndShowsEveryOutcome)
{
    const ManualCase& c = GetParam();
    data->SetSerial("12345678");
    // With this day stored an automatic check would send nothing.
    writeFile(settingsFile(), "279:::121"); // the manual check does not look at the day
    outside->reply = c.reply;
    // The result is 1 for each row, even when the server fails, so it says only that the check was
    // started; the outcome arrives as a box.
    EXPECT_EQ(newCheck()->ManuelUpdate(), 1);
    // Must come before the lock below, because waitForBoxes takes the same mutex.
    ASSERT_TRUE(outside->waitForBoxes(1));
    std::lock_guard<std::mutex> lock(outside->mutex);
    EXPECT_EQ(outside->requests, std::vector<std::string>{std::string("POST ") + site + "/Plugin/" +
                                                          UpdateProtocol::platformWord + "/45678/1_3_6"});
    ASSERT_EQ(outside->boxes, std::vector<CallHome::Box>{c.box});
    outside->answers[0](1);
    EXPECT_EQ(logEntries("Dalmoricon"), c.log);
    // Answering with OK opens a page only when an update was offered; the other boxes merely
    // close.
    const bool opens = c.box == CallHome::Box::manualUpdate;
    EXPECT_EQ(outside->opened.size(), opens ? 1u : 0u);
}

// Failures of every kind share the box for an unavailable server, and only a proper reply without
// an update gets its own. In the last row the link starts with two slashes, which in a URL names
// another host, so the reply is refused although it is valid JSON.
INSTANTIATE_TEST_SUITE_P(
    Table, ManualUpdateCheck,
    ::testing::Values(
        ManualCase{"Update",
                   {true, 200, updateBody},
                   CallHome::Box::manualUpdate,
                   {"0:::Delete Choose Device and v3", "0:::Delete Choose Device and v3 done"}},
        ManualCase{"NoUpdate",
                   {true, 200, noUpdateBody},
                   CallHome::Box::noUpdate,
                   {"0:::Delete no update", "0:::Delete no update done"}},
        ManualCase{"NoReply", {false, 0, ""}, CallHome::Box::serverUnavailable, unavailableBoxLog},
        ManualCase{"NotFound", {true, 404, "Error 404"}, CallHome::Box::serverUnavailable, unavailableBoxLog},
        ManualCase{
            "Unreadable", {true, 200, "maintenance"}, CallHome::Box::serverUnavailable, unavailableBoxLog},
        ManualCase{
            "LongLink", {true, 200, longLinkBody}, CallHome::Box::serverUnavailable, unavailableBoxLog},
        ManualCase{
            "NotStrictUtf8", {true, 200, overlongBody}, CallHome::Box::serverUnavailable, unavailableBoxLog},
        ManualCase{"HostileLink",
                   {true, 200, R"({"id":7,"update":true,"link":"//evil.example/"})"},
                   CallHome::Box::serverUnavailable,
                   unavailableBoxLog}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(CallHomeTest, ManualCheckWithTooShortSerialSendsNothingAndAsksForAUnit)
{
    for (const char* serial : {"", "123"})
    {
        data->SetSerial(serial);
        EXPECT_EQ(newCheck()->ManuelUpdate(), 1);
    }
    // Read without waiting or locking: with such a serial no request is made, and the box is there
    // when ManuelUpdate returns. Two serials make two boxes.
    EXPECT_TRUE(outside->requests.empty());
    EXPECT_EQ(outside->boxes,
              (std::vector<CallHome::Box>{CallHome::Box::unitNeeded, CallHome::Box::unitNeeded}));
}
} // namespace
