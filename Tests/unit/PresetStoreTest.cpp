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
    if (!pending)
        return;
    EXPECT_EQ(store.IsFolderRequest(), GetParam().request == Request::openFolder);
    EXPECT_EQ(store.GetRequestPath(), GetParam().path);
    if (GetParam().request == Request::openFolder)
    {
        EXPECT_EQ(store.GetRequestLevel(), GetParam().level);
    }
}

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
                                      s.NotifyFolderCreated("untitled folder", "/r", 0);
                                      s.RequestLoadFile("/r/a.fxb");
                                  },
                                  Request::loadFile, "/r/a.fxb", 0},
                      MailboxCase{"OpenAfterLoadIsAnOpen",
                                  [](PresetStore& s)
                                  {
                                      s.RequestLoadFile("/r/a.fxb");
                                      s.RequestOpenFolder("/r", -1);
                                  },
                                  Request::openFolder, "/r", -1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PresetStoreTest, EntryZeroCarriesTheScanAndTheTableHasNoFixedSize)
{
    PresetStore store;
    EXPECT_EQ(store.FirstEntry().path, "");
    for (int i = 0; i < 250; ++i)
        store.AddEntry(i < 3, "n" + std::to_string(i), "/r/n" + std::to_string(i), 4);
    EXPECT_EQ(store.GetEntryCount(), 250);
    const auto first = store.FirstEntry();
    EXPECT_TRUE(first.isFolder);
    EXPECT_EQ(first.name, "n0");
    EXPECT_EQ(first.level, 4);
    store.ClearEntries();
    store.AddEntry(false, "", "", 2);
    EXPECT_EQ(store.GetEntryCount(), 1);
    EXPECT_EQ(store.FirstEntry().level, 2);
}

TEST(PresetStoreTest, EditRequestsAreTakenOnceForAnyLevelAndRow)
{
    PresetStore store;
    store.RequestEdit(0, 3);
    store.RequestEdit(120, 5000);
    EXPECT_FALSE(store.TakeEditRequest(3, 0));
    EXPECT_TRUE(store.TakeEditRequest(120, 5000));
    EXPECT_FALSE(store.TakeEditRequest(120, 5000));
    EXPECT_TRUE(store.TakeEditRequest(0, 3));
}

TEST(PresetStoreTest, FlagsAreTestAndClearAndTheClipboardStays)
{
    PresetStore store;
    EXPECT_FALSE(store.HasClipboard());
    store.SetClipboard("/r/a.fxb");
    store.RequestHide(1);
    store.NotifyFolderCreated("untitled folder 1", "/r/Live", 1);
    EXPECT_TRUE(store.TakeHideRequest());
    EXPECT_FALSE(store.TakeHideRequest());
    EXPECT_EQ(store.GetHideLevel(), 1);
    EXPECT_TRUE(store.TakeFolderCreated());
    EXPECT_FALSE(store.TakeFolderCreated());
    EXPECT_EQ(store.GetNewFolderName(), "untitled folder 1");
    EXPECT_EQ(store.GetNewFolderParent(), "/r/Live");
    EXPECT_EQ(store.GetNewFolderLevel(), 1);
    EXPECT_TRUE(store.HasClipboard());
    EXPECT_EQ(store.GetClipboard(), "/r/a.fxb");
}
} // namespace
