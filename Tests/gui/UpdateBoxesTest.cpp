/*
 * Opens update boxes as JUCE alert windows, finds them through JUCE's global list of top-level
 * windows, feeds them a key and checks what comes back. A table-driven test shows each box
 * straight through UpdateBoxes and compares its texts, buttons and result. The editor tests build
 * an OndravexEditor whose update check fetches replies and opens pages through lambdas of the
 * fixture, which count requests and record pages. A test that needs a serial or another reply sets
 * it before building the editor, because the automatic check starts with the editor. The window
 * list is shared, so a box left open would disturb the next wait.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "GuiTestSupport.h"
#include "Modules/CallHome/CallHome.h"
#include "Modules/CallHome/UpdateBoxes.h"
#include "Modules/GlobalData/GlobalData.h"
#include "Modules/GlobalData/ProductDescription.h"
#include "Source/PluginEditor.h"
#include "Source/PluginProcessor.h"
#include "TestEnvironment.h"

namespace
{
// The list is built anew on every call and owns nothing: a pointer from it is good only while that
// box stays open. The cast drops top-level windows of other kinds.
std::vector<juce::AlertWindow*> openBoxes()
{
    std::vector<juce::AlertWindow*> boxes;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            boxes.push_back(box);
    return boxes;
}

// Null means that no box came in time or that more than one is open, so a non-null result also
// proves that the box is the sole one. The outcome of waitFor needs no check, because an empty
// list ends in null as well.
juce::AlertWindow* waitForBox()
{
    waitFor([] { return !openBoxes().empty(); });
    const auto boxes = openBoxes();
    return boxes.size() == 1 ? boxes[0] : nullptr;
}

// The texts come in child order, so comparing them with {"OK", "Cancel"} checks the order of the
// buttons too, not just their presence.
std::vector<std::string> buttonTexts(juce::AlertWindow& box)
{
    std::vector<std::string> texts;
    for (auto* child : box.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child))
            texts.push_back(button->getButtonText().toStdString());
    return texts;
}

// The key as the box's window would get it.
void press(juce::Component& box, int key)
{
    box.keyPressed(juce::KeyPress(key));
}

struct BoxCase
{
    // Also becomes the test's name suffix and part of the snapshot's name, so it must be unique in
    // the table and hold just letters, digits or underscores.
    const char* name;
    CallHome::Box box;
    const char* title;
    const char* message;
    std::vector<std::string> buttons;
};

std::ostream& operator<<(std::ostream& out, const BoxCase& c)
{
    return out << c.name;
}

class UpdateBoxTest : public ::testing::TestWithParam<BoxCase>
{
protected:
    GuiSession gui;
};

TEST_P(UpdateBoxTest, ShowsTitleTextAndButtonsAndAnswersWithTheButtonsResult)
{
    const BoxCase& c = GetParam();
    // Return is OK; Escape closes any box as Cancel does.
    for (const int key : {juce::KeyPress::returnKey, juce::KeyPress::escapeKey})
    {
        auto boxes = std::make_shared<UpdateBoxes>();
        // -1 stands for "no answer yet". The results expected here are 0 and 1, so the wait below
        // can tell an answer from none.
        int answer = -1;
        boxes->Show(c.box, [&answer](int result) { answer = result; });
        auto* box = waitForBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getName(), c.title);
        EXPECT_EQ(box->getDescription(), juce::String(c.title) + ". " + c.message);
        EXPECT_EQ(buttonTexts(*box), c.buttons);
        // One picture per box is enough, and it has to be taken before the key, which closes the
        // box.
        if (key == juce::KeyPress::returnKey)
            writeSnapshot(*box, std::string("update-box-") + c.name);

        press(*box, key);
        ASSERT_TRUE(waitFor([&] { return answer != -1; }));
        // OK gives 1 and Escape gives 0, also for the boxes that have no Cancel button.
        EXPECT_EQ(answer, key == juce::KeyPress::escapeKey ? 0 : 1);
        EXPECT_TRUE(openBoxes().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateBoxTest,
    ::testing::Values(BoxCase{"AutomaticUpdate",
                              CallHome::Box::updateQuestion,
                              "Plug-in update available",
                              "Do you want to download the latest version of the plug-in?",
                              {"OK", "Cancel"}},
                      BoxCase{"ManualUpdate",
                              CallHome::Box::manualUpdate,
                              "Plug-in update available",
                              "Do you want to download the latest version of the plug-in?",
                              {"OK", "Cancel"}},
                      BoxCase{"NoUpdate",
                              CallHome::Box::noUpdate,
                              "No update available",
                              "Sorry, no updates are available.",
                              {"OK"}},
                      BoxCase{"ServerUnavailable",
                              CallHome::Box::serverUnavailable,
                              "Server is unavailable",
                              "Please check your internet connection.",
                              {"OK"}},
                      BoxCase{"UnitNeeded",
                              CallHome::Box::unitNeeded,
                              "No unit connected",
                              "Searching for an update needs a connected unit.",
                              {"OK"}}),
    [](const auto& test) { return std::string(test.param.name); });

// The editor's own checks, with the server and the browser replaced.
class EditorUpdateCheckTest : public ::testing::Test
{
protected:
    // GoogleTest calls SetUp after the fixture's members are built, so this also removes whatever
    // their construction may have left in the folder.
    void SetUp() override { std::filesystem::remove_all(testAppData() / "Quorvane" / "Pemberlo"); }

    // The lambdas hold this, so the fixture must outlive the editor that gets them. The tests
    // ensure that by keeping the editor in a local variable.
    OndravexEditor::UnitServices services()
    {
        OndravexEditor::UnitServices result;
        result.startDeviceSearch = [] {};
        result.storeIp = [](const std::string&) {};
        result.newCallHome = [this]
        {
            auto check = std::make_shared<CallHome>(checkData, checkProduct);
            check->site = "https://updates.vellacor.example";
            check->fetch = [this](const std::string&, bool post)
            {
                // The conditional yields a reference to one of the two atomics: a POST raises
                // posts, a GET raises gets.
                ++(post ? posts : gets);
                return reply;
            };
            check->openPage = [this](const std::string& page)
            {
                opened.push_back(page);
                return true;
            };
            return check;
        };
        return result;
    }

    // Declared first so that it is built before the processor and destroyed after it.
    GuiSession gui;
    std::unique_ptr<OndravexProcessor> processor = std::make_unique<OndravexProcessor>();
    std::shared_ptr<ProductDescription> checkProduct = std::make_shared<ProductDescription>();
    // Built from *checkProduct, so it has to stay below that member: members are initialised in
    // the order of their declaration.
    std::shared_ptr<GlobalData> checkData = std::make_shared<GlobalData>(*checkProduct);
    // Set before the editor opens; its checks read it on their workers.
    HttpsClient::Reply reply{true, 200, R"({"id":7,"update":true,"link":"/dl/page"})"};
    std::atomic<int> gets{0}, posts{0};
    std::vector<std::string> opened;
};

TEST_F(EditorUpdateCheckTest, OpeningTheEditorAsksAndClosingItClosesTheQuestion)
{
    checkData->SetSerial("12345678");
    auto editor = std::make_unique<OndravexEditor>(*processor, services());
    auto* box = waitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(gets, 1);
    EXPECT_EQ(box->getName(), "Plug-in update available");

    const auto start = std::chrono::steady_clock::now();
    // Destroys the editor while its question is still unanswered. The time limit shows that
    // closing does not wait for an answer.
    editor.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(openBoxes().empty());
    waitFor([] { return !openBoxes().empty(); }, 300); // nothing may arrive for the closed box
    EXPECT_TRUE(openBoxes().empty());
    EXPECT_TRUE(opened.empty());
}

TEST_F(EditorUpdateCheckTest, SearchForUpdatePostsAndOpensThePageOnOk)
{
    checkData->SetSerial("12345678");
    std::filesystem::create_directories(testAppData() / "Quorvane" / "Pemberlo");
    auto editor = std::make_unique<OndravexEditor>(*processor, services());
    // Answer the automatic question first, so that only the manual box is open below.
    auto* question = waitForBox();
    ASSERT_NE(question, nullptr);
    // Escape declines, so no page is opened here and the one recorded later must come from the
    // manual box.
    press(*question, juce::KeyPress::escapeKey);
    ASSERT_TRUE(waitFor([] { return openBoxes().empty(); }));

    editor->SearchForUpdate();
    auto* box = waitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(posts, 1);
    press(*box, juce::KeyPress::returnKey);
    ASSERT_TRUE(waitFor([this] { return !opened.empty(); }));
    // The opened page is the check's site followed by the link from the reply.
    EXPECT_EQ(opened, std::vector<std::string>{"https://updates.vellacor.example/dl/page"});
}

TEST_F(EditorUpdateCheckTest, SearchForUpdateWithoutUnitAsksForOne)
{
    // No serial is set in this test. That alone makes the manual search ask for a unit, and it
    // keeps both checks from sending a request.
    auto editor = std::make_unique<OndravexEditor>(*processor, services());
    editor->SearchForUpdate();
    auto* box = waitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getName(), "No unit connected");
    EXPECT_EQ(gets + posts, 0);
}
TEST_F(EditorUpdateCheckTest, SearchForUpdateWithoutReplySaysTheServerIsUnavailable)
{
    checkData->SetSerial("12345678");
    reply = {}; // no network, a time-out or a server that is down
    auto editor = std::make_unique<OndravexEditor>(*processor, services());
    // Waiting for the request gives the silence check below its meaning: without it, a missing box
    // could just mean that the check had not run yet.
    ASSERT_TRUE(waitFor([this] { return gets == 1; }));
    EXPECT_FALSE(waitFor([] { return !openBoxes().empty(); }, 300)) << "the automatic check stays silent";

    editor->SearchForUpdate();
    auto* box = waitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(box->getName(), "Server is unavailable");
    press(*box, juce::KeyPress::returnKey);
    EXPECT_TRUE(waitFor([] { return openBoxes().empty(); }));
}
} // namespace
