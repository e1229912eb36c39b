/*
 * Checks that a PresetStore holds one waiting request, whose kind, path and level are replaced
 * together by the next one. Each table row runs its steps on a fresh store, takes the request
 * once, and then compares the getters with the row. The getters are read after the taking, and
 * only if something was waiting.
 */
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/PresetPage/PresetStore.h"

namespace
{
// The request left waiting after a case's steps.
enum class Request
{
    none,
    loadFile,
    openFolder
};

struct MailboxCase
{
    const char* name;
    std::function<void(PresetStore&)> steps;
    Request request;
    std::string path;
    int level;
};

// GoogleTest prints a failing parameter through this operator; without it the struct would appear
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const MailboxCase& c)
{
    return out << c.name;
}

class PresetMailboxTest : public ::testing::TestWithParam<MailboxCase>
{
};

TEST_P(PresetMailboxTest, TheLastRequestWinsWhole)
{
    PresetStore store;
    GetParam().steps(store);
    const bool pending = store.TakeRequest();
    EXPECT_EQ(pending, GetParam().request != Request::none);
    EXPECT_FALSE(store.TakeRequest()) << "a request is taken once";
    // With nothing waiting, the row's path and level are only fillers.
    if (!pending)
        return;
    EXPECT_EQ(store.IsFolderRequest(), GetParam().request == Request::openFolder);
    EXPECT_EQ(store.GetRequestPath(), GetParam().path);
    // Only folder requests carry a level; the 0 in the load rows is not compared.
    if (GetParam().request == Request::openFolder)
    {
        EXPECT_EQ(store.GetRequestLevel(), GetParam().level);
    }
}

// The case names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Requests, PresetMailboxTest,
    ::testing::Values(MailboxCase{"Nothing", [](PresetStore&) {}, Request::none, "", 0},
                      MailboxCase{"Load", [](PresetStore& s) { s.RequestLoadFile("/r/a.fxb"); },
                                  Request::loadFile, "/r/a.fxb", 0},
                      MailboxCase{"Open", [](PresetStore& s) { s.RequestOpenFolder("/r/Live", 0); },
                                  Request::openFolder, "/r/Live", 0},
                      MailboxCase{"TwoOpensKeepTheSecond",
                                  [](PresetStore& s)
                                  {
                                      s.RequestOpenFolder("/r/Live", 0);
                                      // Path and level both differ from the first request, so a
                                      // mix such as "/r/Live" with level 1 would be noticed.
                                      s.RequestOpenFolder("/r/Live/Drums", 1);
                                  },
                                  Request::openFolder, "/r/Live/Drums", 1},
                      MailboxCase{"LoadAfterOpenIsALoad",
                                  [](PresetStore& s)
                                  {
                                      s.RequestOpenFolder("/r/Live", 0);
                                      s.RequestLoadFile("/r/a.fxb");
                                  },
                                  Request::loadFile, "/r/a.fxb", 0},
                      MailboxCase{"LoadAfterNewFolderIsALoad",
                                  [](PresetStore& s)
                                  {
                                      // The load must win with its own path, not the "/r" given
                                      // here.
                                      s.NotifyFolderCreated("untitled folder", "/r", 0);
                                      s.RequestLoadFile("/r/a.fxb");
                                  },
                                  Request::loadFile, "/r/a.fxb", 0},
                      MailboxCase{"OpenAfterLoadIsAnOpen",
                                  [](PresetStore& s)
                                  {
                                      s.RequestLoadFile("/r/a.fxb");
                                      // Levels follow depth in these rows: "/r" is -1, "/r/Live"
                                      // is 0 and "/r/Live/Drums" is 1.
                                      s.RequestOpenFolder("/r", -1);
                                  },
                                  Request::openFolder, "/r", -1}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
