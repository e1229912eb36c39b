// The update check against a local HTTPS server (run-update-server-test sets up the namespace).
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/CallHome/CallHome.h"
#include "Modules/GlobalData/GlobalData.h"
#include "Modules/GlobalData/ProductDescription.h"
#include "Modules/GlobalData/WorkerThreads.h"
#include "TestEnvironment.h"

namespace
{
// Base address for the checks; the tests add a port to it to reach a server that behaves
// differently, as in site + ":8443".
const std::string site = "https://updates.vellacor.example";

// Reads the whole log again on each call, one entry per line. An unset variable or a file that
// cannot be opened gives an empty list, not an error.
std::vector<std::string> serverRequests()
{
    const char* path = std::getenv("UPDATE_SERVER_LOG");
    std::vector<std::string> lines;
    if (path == nullptr)
        return lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Runs CallHome with its real fetch but records what would reach the user, so a test can compare
// three things: the requests the server logged, whether each fetch got a reply, and the boxes
// shown.
class UpdateServerTest : public EmptySettingsTest
{
protected:
    void SetUp() override
    {
        EmptySettingsTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing runs without
        // the server's log.
        ASSERT_NE(std::getenv("UPDATE_SERVER_LOG"), nullptr) << "run through run-update-server-test";
        // Lines already in the log belong to earlier requests; newRequests() leaves out this many.
        before = serverRequests().size();
    }

    // A check with the real transport; boxes and the browser are recorded.
    std::shared_ptr<CallHome> newCheck(const std::string& serial, const std::string& checkSite = site)
    {
        data->SetSerial(serial);
        auto check = std::make_shared<CallHome>(data, product);
        check->site = checkSite;
        // The box is not answered here. Its callback is kept at the same index as the box, so a
        // test plays the user by calling answers[i] for boxes[i].
        check->showBox = [this](CallHome::Box box, std::function<void(int)> answered)
        {
            std::lock_guard<std::mutex> lock(mutex);
            boxes.push_back(box);
            answers.push_back(std::move(answered));
        };
        // Copied before check->fetch is replaced; a wrapper that called check->fetch would call
        // itself without end.
        auto realFetch = check->fetch;
        check->fetch = [this, realFetch](const std::string& url, bool post)
        {
            const auto reply = realFetch(url, post);
            // Locked only once the request is over, so a stalled request does not hold the mutex.
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(reply.received);
            return reply;
        };
        check->openPage = [this](const std::string& page)
        {
            opened.push_back(page);
            return true;
        };
        return check;
    }

    // Waits for the manual check's worker to end; false after 20 s.
    static bool waitForManualCheck()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The count covers the whole process, so this also waits for workers that other objects
        // started.
        while (WorkerThreads::running() > 0)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::vector<std::string> newRequests() const
    {
        auto all = serverRequests();
        // Relies on the log only growing during a test: with 4 lines before and 5 now, the result
        // is the fifth.
        return {all.begin() + static_cast<long>(before), all.end()};
    }

    std::shared_ptr<ProductDescription> product = std::make_shared<ProductDescription>();
    // Built from *product, so it has to be declared after product.
    std::shared_ptr<GlobalData> data = std::make_shared<GlobalData>(*product);
    // Guards boxes, answers and received, which a manual check's worker can fill while the test
    // thread runs.
    std::mutex mutex;
    std::vector<CallHome::Box> boxes;
    std::vector<std::function<void(int)>> answers;
    std::vector<bool> received; // per request: whether a reply came
    std::vector<std::string> opened;
    size_t before = 0;
};

TEST_F(UpdateServerTest, AutomaticCheckGetsTheUpdateAndOpensTheDownloadPage)
{
    newCheck("SN-45678")->calling();
    EXPECT_EQ(newRequests(), std::vector<std::string>{"GET /Plugin/Linux/45678/1_3_6"});
    ASSERT_EQ(boxes, std::vector<CallHome::Box>{CallHome::Box::updateQuestion});
    // Answering the update question with 1 is what opens the page.
    answers[0](1);
    EXPECT_EQ(opened, std::vector<std::string>{site + "/dl/page"});
}

struct ManualCase
{
    const char* serial;
    CallHome::Box box;
};

class ManualOutcome : public UpdateServerTest, public ::testing::WithParamInterface<ManualCase>
{
};

TEST_P(ManualOutcome, PostsAndShowsTheOutcome)
{
    newCheck(GetParam().serial)->ManuelUpdate();
    ASSERT_TRUE(waitForManualCheck());
    // Adding 3 to the pointer skips "SN-", so "SN-NOUPD" is expected as "POST
    // /Plugin/Linux/NOUPD/1_3_6". Each serial in the cases needs that prefix.
    EXPECT_EQ(newRequests(), std::vector<std::string>{std::string("POST /Plugin/Linux/") +
                                                      (GetParam().serial + 3) + "/1_3_6"});
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(boxes, std::vector<CallHome::Box>{GetParam().box});
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ManualOutcome,
                         ::testing::Values(ManualCase{"SN-45678", CallHome::Box::manualUpdate},
                                           ManualCase{"SN-NOUPD", CallHome::Box::noUpdate},
                                           ManualCase{"SN-E404x", CallHome::Box::serverUnavailable}));

TEST_F(UpdateServerTest, CertificateFromAnotherAuthorityIsRefused)
{
    newCheck("SN-45678", site + ":8443")->ManuelUpdate();
    ASSERT_TRUE(waitForManualCheck());
    std::lock_guard<std::mutex> lock(mutex);
    // Exactly one entry: the failed fetch is not tried again.
    EXPECT_EQ(received, std::vector<bool>{false});
    EXPECT_EQ(boxes, std::vector<CallHome::Box>{CallHome::Box::serverUnavailable});
    EXPECT_TRUE(newRequests().empty()) << "the handshake fails before a request is sent";
}

TEST_F(UpdateServerTest, RedirectToPlainHttpIsNotFollowed)
{
    newCheck("SN-REDIR")->ManuelUpdate();
    ASSERT_TRUE(waitForManualCheck());
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(received, std::vector<bool>{false});
    EXPECT_EQ(boxes, std::vector<CallHome::Box>{CallHome::Box::serverUnavailable});
    // The first request does reach the server, unlike with a refused certificate, yet the fetch
    // still counts as having no reply.
    EXPECT_EQ(newRequests(), std::vector<std::string>{"POST /Plugin/Linux/REDIR/1_3_6"});
}

TEST_F(UpdateServerTest, ExitRequestEndsAStalledRequestWithinASecond)
{
    // This port takes the connection and never answers the handshake: only the exit request
    // can end the wait before the ten-second connection time-out.
    auto check = newCheck("SN-45678", site + ":9443");
    const auto start = std::chrono::steady_clock::now();
    check->ManuelUpdate();
    // Gives the worker time to get into the handshake, so that the exit request meets a wait
    // already under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(WorkerThreads::running(), 1) << "the request should still wait for the handshake";
    const auto exitAt = std::chrono::steady_clock::now();
    data->pleaseExit = true;
    // The 15 s limit lies beyond the connection time-out, so the loop also outlasts a request that
    // ignores the exit; the check on exitAt then fails.
    while (WorkerThreads::running() > 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(15))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LT(std::chrono::steady_clock::now() - exitAt, std::chrono::seconds(1));
    // The entry is written after the real fetch returns, so it shows that the request was ended
    // and not left waiting.
    EXPECT_EQ(received, std::vector<bool>{false});
    EXPECT_TRUE(boxes.empty()) << "a plug-in on its way out shows nothing";
}
} // namespace
