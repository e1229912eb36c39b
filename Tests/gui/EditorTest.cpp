/*
 * Drives the real editor on a real processor and checks pages, layout, controls, firmware updates
 * and what reaches the unit. A test sets flags in the processor's GlobalData, runs a tick by
 * calling timerCallback itself, then reads the page, the components and the processor back, in
 * that order. Calls to the outside end in a ServiceLog, while the tests of the link and of a real
 * update talk to a SimulatedUnit on a loopback address. Results that come later, such as decoded
 * pictures or unit values, are awaited with waitFor. The last two tests check picture decoding
 * without an editor.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "GuiTestSupport.h"
#include "Modules/UpdateDevice/UpdateOrRepair.h"
#include "SimulatedUnit.h"
#include "Source/PanelImages.h"
#include "Source/PluginEditor.h"
#include "Source/PluginProcessor.h"
#include "SyntheticFirmware.h"
#include "TestEnvironment.h"
#include "VellacorAssets.h"

namespace
{
using Clock = std::chrono::steady_clock;

// What the test saw of the editor's calls to the outside.
struct ServiceLog
{
    // Counts requests for a search. Nothing is searched, so the search flags stay as the editor or
    // the test left them until the test changes them.
    std::atomic<int> searches{0};
    std::atomic<int> firmwareChecks{0};
    // What the firmware check returns. With 0 a connected editor goes on to the main page; the
    // case of a unit that gives no answer uses -5.
    std::atomic<int> firmwareResult{0};
    // Holds the check up before it answers, so that a test can tick or close the editor while it
    // is still under way.
    std::atomic<int> firmwareDelayMs{0};
    // A plain vector, unlike the counters: the OK handler appends to it inside buttonClicked,
    // which the test calls itself before it reads the result.
    std::vector<std::string> storedIps;
};

// Answers the firmware check as the test says, after the test's delay; never updates.
class ScriptedUpdater : public UpdateDevice
{
public:
    // The base gets the status sink and null for its other collaborators. That is enough because
    // both overrides work without them; an override that called into the client or the unit's data
    // would need real ones.
    ScriptedUpdater(std::shared_ptr<ServiceLog> serviceLog, StatusText status)
        : UpdateDevice(nullptr, std::move(status), nullptr, nullptr, {}), log(std::move(serviceLog))
    {
    }

    // Counts before it sleeps, so a check that is still waiting is already visible and a second
    // one started meanwhile raises the count to 2. The result is read after the delay, so a value
    // set during the wait still takes effect.
    int checkDalmoricFirmware() override
    {
        ++log->firmwareChecks;
        std::this_thread::sleep_for(std::chrono::milliseconds(log->firmwareDelayMs.load()));
        return log->firmwareResult.load();
    }

    int updateFirmware() override { return updated; }

private:
    // Shared with the test: a check can still be sleeping after its editor has been closed, and
    // then needs the log to be there when it wakes.
    std::shared_ptr<ServiceLog> log;
};

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The processor's own search of a unit-less network ends quickly; wait for it, so
        // that it does not change the search flags in the middle of a case.
        ASSERT_TRUE(waitFor([this] { return data().deviceFinderRunning == 0; }, 30000));
    }

    // The editor works on a reference to the processor, so it is closed here, before the fixture's
    // members are destroyed.
    void TearDown() override { editor.reset(); }

    // The processor's own record, not a copy: what a test writes here is what the next tick of the
    // editor reads.
    GlobalData& data() { return *processor->GetGlobalData(); }

    // Builds the editor's outside calls over the log. The lambdas hold the log by shared ownership
    // instead of capturing the fixture, so an updater made from them keeps it alive by itself.
    // Tests that need another updater take this result and replace makeUpdater alone.
    OndravexEditor::UnitServices services()
    {
        OndravexEditor::UnitServices result;
        auto shared = log;
        result.startDeviceSearch = [shared] { ++shared->searches; };
        result.storeIp = [shared](const std::string& address) { shared->storedIps.push_back(address); };
        result.makeUpdater = [shared](UpdateDevice::StatusText status) -> std::shared_ptr<UpdateDevice>
        { return std::make_shared<ScriptedUpdater>(shared, std::move(status)); };
        return result;
    }

    // Opens an editor and waits until its pictures are in. If one is still open, the new one is
    // built before the old one is destroyed; tests that need them apart call editor.reset() first.
    // The assertion ends this helper but not the calling test, which goes on after the failure.
    void openEditor()
    {
        editor = std::make_unique<OndravexEditor>(*processor, services());
        ASSERT_TRUE(waitFor([this] { return !editor->IsLoadingImages(); }, picturesDecodeMs));
    }

    // Shows a page the way the tick and the buttons do, and lets the components follow.
    void showPage(int page)
    {
        // The tick may leave the page again at once: page 2 without a pending search moves on to 4
        // or 5. A test that wants to stay on page 2 sets deviceSearchPending before it comes here.
        editor->SetEditorState(page);
        editor->timerCallback();
    }

    // Finds a direct child of the editor by its component id. An unknown id throws, which
    // googletest reports as a failure of the running test, so callers can use the reference
    // without a check.
    juce::Component& child(const juce::String& id)
    {
        auto* found = editor->findChildWithID(id);
        if (found == nullptr)
            throw std::runtime_error(("no child " + id).toStdString());
        return *found;
    }

    // Connects the processor to the unit as a finished search does, and waits until the unit's
    // value of knob 1 (group 3, value of 100) is in.
    void connectTo(SimulatedUnit& unit, int knob1Value)
    {
        // The unit gets its value before the processor is told to connect, so the first values it
        // reports already carry it. A value of 40 arrives as 0.4. The wait proves something only
        // if the knob did not hold that value before, so repeated calls need different numbers.
        unit.command("{\"cmd\": \"group\", \"index\": 3, \"value\": " + juce::String(knob1Value) + "}");
        data().SetIp(unit.address);
        // The address has to be in place before the flag that announces its change.
        data().ipChangeRequest = true;
        data().connected = true;
        ASSERT_TRUE(waitFor([this, knob1Value]
                            { return std::abs(processor->GetKnobValue(1) - knob1Value / 100.0f) < 1e-6f; }));
    }

    // Casting to a reference throws if the child is of another type, so a wrong id fails the test
    // instead of giving a null pointer.
    Knob& knob(int i) { return dynamic_cast<Knob&>(child("knob" + juce::String(i))); }
    juce::TextEditor& field(int i)
    {
        return dynamic_cast<juce::TextEditor&>(child("ipField" + juce::String(i)));
    }

    // Declared first, so it is built before the processor and the editor and destroyed after them.
    // The order of these members is their lifetime order; keep it when adding one.
    GuiSession gui;
    // Held as the processor holds it once it has made an editor: decoded pictures stay.
    std::shared_ptr<PanelImages> pictures = PanelImages::Shared();
    // Stands before the editor, so that the editor, which refers to it, is destroyed first.
    std::unique_ptr<OndravexProcessor> processor = std::make_unique<OndravexProcessor>();
    std::shared_ptr<ServiceLog> log = std::make_shared<ServiceLog>();
    std::unique_ptr<OndravexEditor> editor;
};

// One panel size with the bounds expected of the editor and its children, the latter relative to
// the editor. The expected width is 800 times (1 + size): 800, 880 and 1600 for 0, 0.1 and 1.
struct LayoutCase
{
    float size;
    int width, height;
    std::vector<std::pair<const char*, juce::Rectangle<int>>> children;
};

// googletest prints a parameter through this operator when a case fails; without it the message
// would show raw bytes.
std::ostream& operator<<(std::ostream& out, const LayoutCase& c)
{
    return out << "size " << c.size;
}

class EditorLayoutTest : public EditorTest, public ::testing::WithParamInterface<LayoutCase>
{
};

// The size is set before the editor is built, so this checks the layout a new editor starts with.
// A later change of size goes through layoutRequest, which the address field test covers.
TEST_P(EditorLayoutTest, EditorAndChildrenTakeTheScaledPanelRectangles)
{
    data().SetSize(GetParam().size);
    openEditor();
    EXPECT_EQ(editor->getWidth(), GetParam().width);
    EXPECT_EQ(editor->getHeight(), GetParam().height);
    for (const auto& [id, bounds] : GetParam().children)
        EXPECT_EQ(child(id).getBounds(), bounds) << id;
}

// The rectangles at 0.1 are those at 0 times 1.1, with the fraction cut off: the x of knob0 is 119
// * 1.1 = 130.9, so 130. Cutting goes towards zero, as the frame of the meter shows, whose y of -5
// becomes -5.5 and then -5, not -6. Size 1 doubles the numbers exactly. Test names allow no dot,
// so the size is multiplied by ten: Size0, Size1 and Size10.
INSTANTIATE_TEST_SUITE_P(
    Sizes, EditorLayoutTest,
    ::testing::Values(LayoutCase{0.0f,
                                 800,
                                 145,
                                 {{"knob0", {119, 10, 60, 60}},
                                  {"knob8", {439, 74, 60, 60}},
                                  {"marker0", {168, 68, 8, 8}},
                                  {"dialogLabel2", {240, 80, 350, 50}},
                                  {"dialogLabel3", {350, 140, 350, 50}},
                                  {"ipField3", {460, 120, 50, 20}},
                                  {"okButton0", {525, 120, 50, 20}},
                                  {"okButton1", {550, 100, 50, 20}},
                                  {"bypass", {59, 24, 40, 40}},
                                  {"eqComp", {523, 87, 40, 40}},
                                  {"deactivate", {677, 96, 45, 45}},
                                  {"clipLed", {460, 103, 15, 15}},
                                  {"presetsButton", {745, 5, 50, 15}},
                                  {"loadAnimation", {350, 10, 100, 100}},
                                  {"statusLabel", {10, 2, 330, 141}},
                                  {"updateInfoLabel", {306, 168, 160, 24}},
                                  {"meterFrame", {564, -5, 100, 100}},
                                  {"needle", {614, 21, 1, 37}},
                                  {"hz60", {59, 87, 40, 40}},
                                  {"hz120", {93, 87, 40, 40}},
                                  {"homeButton", {745, 5, 50, 15}},
                                  {"presetMain", {0, 0, 800, 219}},
                                  {"knob5", {162, 74, 60, 60}},
                                  {"marker8", {488, 132, 8, 8}},
                                  {"macLabel0", {341, 84, 40, 30}}}},
                      LayoutCase{0.1f,
                                 880,
                                 159,
                                 {{"knob0", {130, 11, 66, 66}},
                                  {"knob8", {482, 81, 66, 66}},
                                  {"marker0", {184, 74, 8, 8}},
                                  {"dialogLabel2", {264, 88, 385, 55}},
                                  {"dialogLabel3", {385, 154, 385, 55}},
                                  {"ipField3", {506, 132, 55, 22}},
                                  {"okButton0", {577, 132, 55, 22}},
                                  {"okButton1", {605, 110, 55, 22}},
                                  {"bypass", {64, 26, 44, 44}},
                                  {"eqComp", {575, 95, 44, 44}},
                                  {"deactivate", {744, 105, 49, 49}},
                                  {"clipLed", {506, 113, 16, 16}},
                                  {"presetsButton", {819, 5, 55, 16}},
                                  {"loadAnimation", {385, 11, 110, 110}},
                                  {"statusLabel", {11, 2, 363, 155}},
                                  {"updateInfoLabel", {336, 184, 176, 26}},
                                  {"meterFrame", {620, -5, 110, 110}},
                                  {"needle", {675, 23, 1, 40}},
                                  {"hz60", {64, 95, 44, 44}},
                                  {"hz120", {102, 95, 44, 44}},
                                  {"homeButton", {819, 5, 55, 16}},
                                  {"presetMain", {0, 0, 880, 240}},
                                  {"knob5", {178, 81, 66, 66}},
                                  {"marker8", {536, 145, 8, 8}},
                                  {"macLabel0", {375, 92, 44, 33}}}},
                      LayoutCase{
                          1.0f,
                          1600,
                          290,
                          {{"knob0", {238, 20, 120, 120}},         {"knob8", {878, 148, 120, 120}},
                           {"marker0", {336, 136, 16, 16}},        {"dialogLabel2", {480, 160, 700, 100}},
                           {"dialogLabel3", {700, 280, 700, 100}}, {"ipField3", {920, 240, 100, 40}},
                           {"okButton0", {1050, 240, 100, 40}},    {"okButton1", {1100, 200, 100, 40}},
                           {"bypass", {118, 48, 80, 80}},          {"eqComp", {1046, 174, 80, 80}},
                           {"deactivate", {1354, 192, 90, 90}},    {"clipLed", {920, 206, 30, 30}},
                           {"presetsButton", {1490, 10, 100, 30}}, {"loadAnimation", {700, 20, 200, 200}},
                           {"statusLabel", {20, 4, 660, 282}},     {"updateInfoLabel", {612, 336, 320, 48}},
                           {"meterFrame", {1128, -10, 200, 200}},  {"needle", {1228, 42, 2, 74}},
                           {"hz60", {118, 174, 80, 80}},           {"hz120", {186, 174, 80, 80}},
                           {"homeButton", {1490, 10, 100, 30}},    {"presetMain", {0, 0, 1600, 438}},
                           {"knob5", {324, 148, 120, 120}},        {"marker8", {976, 264, 16, 16}},
                           {"macLabel0", {684, 168, 80, 60}}}}),
    [](const auto& test) { return "Size" + std::to_string(static_cast<int>(test.param.size * 10.0f)); });

// Visible components per page, in the order of `shownIds`.
const char* const shownIds[] = {"loadAnimation", "knob0",        "bypass",      "hz60",
                                "deactivate",    "needle",       "meterFrame",  "presetsButton",
                                "homeButton",    "ipField0",     "okButton0",   "okButton1",
                                "dialogLabel2",  "dialogLabel0", "statusLabel", "updateInfoLabel",
                                "macLabel0",     "ipDigitLabel0"};

// Writes one digit for each id of shownIds, in that order, so a whole page compares as one string.
// Every id must be a child of the editor passed in. isVisible is the component's own flag, so this
// works for an editor that is not on the desktop. In "100000000000001000" the ones are
// loadAnimation, at index 0, and statusLabel, at index 14.
std::string visibleRow(juce::Component& editor)
{
    std::string row;
    for (const char* id : shownIds)
        row += editor.findChildWithID(id)->isVisible() ? '1' : '0';
    return row;
}

TEST_F(EditorTest, LoadingScreenShowsOnlyTheAnimationUntilThePicturesAreIn)
{
    // A search in progress holds the editor on the connecting page once the pictures are in;
    // without it a tick may already have moved on to the no-unit page.
    data().deviceSearchPending = true;
    // Built here rather than by openEditor, which would wait until the loading stage under test is
    // over.
    editor = std::make_unique<OndravexEditor>(*processor, services());
    ASSERT_TRUE(editor->IsLoadingImages()) << "the first editor of a process decodes its pictures";
    EXPECT_EQ(visibleRow(*editor), "100000000000001000");
    // Ready() is a set of bits, one or more of which stand for loaded pictures; the first bit to
    // appear is enough here.
    ASSERT_TRUE(waitFor([] { return PanelImages::Shared()->Ready() != 0; }));
    for (int i = 0; i < 30; ++i)
        editor->timerCallback();
    pump(50);
    // A fast machine may have finished decoding by now. The picture is therefore written only
    // while the loading screen still shows, and no check depends on it.
    if (editor->IsLoadingImages())
        writeSnapshot(*editor, "loading");
    ASSERT_TRUE(waitFor([this] { return !editor->IsLoadingImages(); }, picturesDecodeMs));
    EXPECT_EQ(editor->GetEditorState(), OndravexEditor::connecting);
}

TEST_F(EditorTest, PresetPagePicturesAreDecodedOnlyOnceThatPageShows)
{
    openEditor();
    showPage(OndravexEditor::mainPage);
    // Leaves time for an unwanted decode to finish, so that the bit is not found clear merely
    // because it was read too early.
    pump(200);
    EXPECT_EQ(pictures->Ready() & PanelImages::presets, 0u) << "the main page does not need them";
    showPage(OndravexEditor::presetPage);
    EXPECT_TRUE(waitFor([this] { return (pictures->Ready() & PanelImages::presets) != 0; }));
}

// The page to show and what should be seen on it: visible is a row as visibleRow builds it, and
// snapshot names both the written picture and the case in failure messages.
struct PageCase
{
    int page;
    const char* snapshot;
    const char* visible;
};

std::ostream& operator<<(std::ostream& out, const PageCase& c)
{
    return out << c.snapshot;
}

class EditorPageTest : public EditorTest, public ::testing::WithParamInterface<PageCase>
{
};

TEST_P(EditorPageTest, PageShowsItsComponentsOnly)
{
    openEditor();
    data().deviceSearchPending = true; // page 2 waits for the search
    showPage(GetParam().page);
    // The tick inside showPage has run by now, so this also checks that it did not move the page
    // on.
    EXPECT_EQ(editor->GetEditorState(), GetParam().page);
    EXPECT_EQ(visibleRow(*editor), GetParam().visible);
    writeSnapshot(*editor, GetParam().snapshot);
}

// The ones in the row of page 4 are at index 1 to 7, knob0 to presetsButton. Page 5 has ipField0,
// okButton0 and dialogLabel2, and page 30 has homeButton alone. Page 40 shows the load animation
// again, now with both statusLabel and updateInfoLabel.
INSTANTIATE_TEST_SUITE_P(Pages, EditorPageTest,
                         ::testing::Values(PageCase{2, "page2-connecting", "100000000000000000"},
                                           PageCase{4, "page4-main", "011111110000000000"},
                                           PageCase{5, "page5-no-unit", "000000000110100000"},
                                           PageCase{30, "page30-presets", "000000001000000000"},
                                           PageCase{40, "page40-firmware", "100000000000001100"}),
                         [](const auto& test) { return "Page" + std::to_string(test.param.page); });

TEST_F(EditorTest, TickTransitions)
{
    enum Search
    {
        searchPending,
        searchDone
    };
    enum Link
    {
        connected,
        notConnected
    };
    enum Activity
    {
        active,
        deactivated
    };
    // The state before one tick and the page after it. Page 2 is the one that moves: it waits
    // while the search is pending, then goes to 4 with a unit and to 5 without. Deactivation
    // outranks this, so the page stays 2 even though the unit was found.
    struct TickCase
    {
        const char* name;
        int page;
        Search search;
        Link link;
        Activity activity;
        int pageAfter;
    };
    const TickCase cases[] = {
        {"search still running", 2, searchPending, notConnected, active, 2},
        {"search found the unit", 2, searchDone, connected, active, 4},
        {"search found nothing", 2, searchDone, notConnected, active, 5},
        {"deactivated: no page change", 2, searchDone, connected, deactivated, 2},
        {"main page stays", 4, searchDone, connected, active, 4},
        {"no-unit page stays", 5, searchDone, notConnected, active, 5},
    };
    openEditor();
    // One editor serves all cases, so each sets the page and the three flags in full and inherits
    // nothing from the case before.
    for (const auto& c : cases)
    {
        editor->SetEditorState(c.page);
        data().deviceSearchPending = c.search == searchPending;
        data().connected = c.link == connected;
        data().deactivate = c.activity == deactivated;
        editor->timerCallback();
        EXPECT_EQ(editor->GetEditorState(), c.pageAfter) << c.name;
    }
}

// A unit counts as lost after more than missedWindowsBeforeProbe empty receive windows and a
// refused probe; the editor's next tick shows it. The rest is room for a loaded machine.
constexpr auto unitLostBound =
    UnitLink::receiveWindow * (UnitLink::missedWindowsBeforeProbe + 1) + std::chrono::milliseconds(1000);

TEST_F(EditorTest, ALostUnitTurnsOnlyTheMainPageToTheNoUnitPage)
{
    struct LostCase
    {
        const char* name;
        int page;
        int pageAfter;
        const char* visible; // after the loss, as in PageShowsItsComponentsOnly
        const char* snapshot;
    };
    // Both units are lost in the same way; only the page that is open differs. The main page
    // cannot work without a unit and gives way to page 5, while the preset page stays open with
    // its own components.
    const LostCase cases[] = {
        {"main page", OndravexEditor::mainPage, OndravexEditor::noUnit, "000000000110100000",
         "page5-unit-lost"},
        {"preset page", OndravexEditor::presetPage, OndravexEditor::presetPage, "000000001000000000",
         nullptr},
    };
    // Rises by ten for each case, so the units report 30 and then 40. With the same number twice,
    // the wait in connectTo could be met by the value the earlier unit left behind.
    int knob1Value = 20;
    for (const auto& c : cases)
    {
        SimulatedUnit unit("", "127.0.0.2");
        ASSERT_TRUE(unit.running()) << c.name;
        connectTo(unit, knob1Value += 10);
        openEditor();
        // A connected unit and the scripted check result of 0 bring the editor to the main page by
        // itself. Waiting for that first keeps this change from overriding the page shown next.
        ASSERT_TRUE(waitFor([this] { return editor->GetEditorState() == OndravexEditor::mainPage; }))
            << c.name;
        showPage(c.page);

        // Sixty seconds is far beyond the bound checked below, so the unit cannot come back during
        // the case.
        unit.command("{\"cmd\": \"reboot\", \"seconds\": 60}");
        const auto stopped = Clock::now();
        // On the preset page the second condition holds from the start, so it is the dropped
        // connection that ends the wait there.
        ASSERT_TRUE(waitFor([&] { return !data().connected && editor->GetEditorState() == c.pageAfter; }))
            << c.name;
        // The bound is 50 ms times 11 windows plus 1000 ms, so 1550 ms, counted from the moment
        // the reboot command has returned.
        EXPECT_LT(Clock::now() - stopped, unitLostBound) << c.name;
        pump(200); // later ticks change nothing more
        EXPECT_EQ(editor->GetEditorState(), c.pageAfter) << c.name;
        EXPECT_EQ(data().requestedPage, c.pageAfter) << c.name;
        EXPECT_EQ(visibleRow(*editor), c.visible) << c.name;
        if (c.snapshot != nullptr)
            writeSnapshot(*editor, c.snapshot);
        // Closed before the unit goes out of scope, and the next case connects with no editor
        // open, just as the first one did.
        editor.reset();
    }
}

TEST_F(EditorTest, AfterALostUnitTheAddressTypedOnTheNoUnitPageBringsTheFrontPanelBack)
{
    SimulatedUnit unit("", "127.0.0.2");
    ASSERT_TRUE(unit.running());
    connectTo(unit, 40);
    // The processor's own editor: its search, address store and firmware check are the real ones.
    editor.reset(dynamic_cast<OndravexEditor*>(processor->createEditor()));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitFor(
        [this] { return !editor->IsLoadingImages() && editor->GetEditorState() == OndravexEditor::mainPage; },
        picturesDecodeMs));

    // Three seconds is longer than the 1550 ms allowed for noticing a loss, yet short enough to
    // wait for the unit's return.
    unit.command("{\"cmd\": \"reboot\", \"seconds\": 3}");
    ASSERT_TRUE(waitFor([this] { return editor->GetEditorState() == OndravexEditor::noUnit; }));
    // The search must not start before the unit answers again, or it would find nothing and lead
    // back to the no-unit page.
    ASSERT_TRUE(waitFor([&] { return !static_cast<bool>(unit.command("{\"cmd\": \"get\"}")["rebooting"]); }));

    const char* octets[] = {"127", "0", "0", "2"};
    for (int i = 0; i < 4; ++i)
        field(i).setText(octets[i]);
    editor->buttonClicked(&dynamic_cast<juce::Button&>(child("okButton0")));
    EXPECT_EQ(editor->GetEditorState(), OndravexEditor::connecting);
    // This search is the real one and takes its time, hence the wide limit.
    ASSERT_TRUE(waitFor([this] { return editor->GetEditorState() == OndravexEditor::mainPage; }, 20000));
    EXPECT_TRUE(data().connected);
    EXPECT_EQ(data().requestedPage, OndravexEditor::mainPage);

    // The unit's own changes reach the panel again.
    unit.command("{\"cmd\": \"group\", \"index\": 3, \"value\": 80, \"changed\": 1}");
    // Reads the knob on the panel rather than the processor's value, so the whole way from the
    // unit to the screen is covered: 80 of 100 shows as 0.8.
    EXPECT_TRUE(waitFor([this] { return std::abs(knob(1).getValue() - 0.8) < 1e-6; }, 5000));
}

TEST_F(EditorTest, DeactivateDisablesAndGreysWithoutChangingThePage)
{
    openEditor();
    showPage(OndravexEditor::mainPage);
    // The rectangle is the whole editor at the default size, 880 by 159. The point lies near the
    // lower left corner, and its colour is kept to compare with the same point once the panel is
    // grey.
    const auto colour = editor->createComponentSnapshot({0, 0, 880, 159}).getPixelAt(40, 140);
    data().deactivate = true;
    editor->timerCallback();
    EXPECT_EQ(editor->GetEditorState(), OndravexEditor::mainPage);
    EXPECT_FALSE(knob(0).isEnabled());
    EXPECT_FALSE(child("bypass").isEnabled());
    EXPECT_FALSE(child("presetsButton").isEnabled());
    EXPECT_TRUE(child("deactivate").isEnabled()) << "the lever switches it back on";
    const auto grey = editor->createComponentSnapshot({0, 0, 880, 159}).getPixelAt(40, 140);
    // Grey means no saturation; the tolerance leaves room for rounding in the colour channels.
    EXPECT_NEAR(grey.getSaturation(), 0.0f, 0.02f);
    EXPECT_NE(colour, grey);
    writeSnapshot(*editor, "page4-deactivated");
    data().deactivate = false;
    editor->timerCallback();
    EXPECT_TRUE(knob(0).isEnabled());
}

TEST_F(EditorTest, FirmwareCheckStartsOnceAcrossLoaderAndTick)
{
    data().connected = true;
    // The slow check gives the ticks below a chance to start a second one while the first is still
    // unanswered.
    log->firmwareDelayMs = 100;
    editor = std::make_unique<OndravexEditor>(*processor, services());
    for (int i = 0; i < 20; ++i)
        editor->timerCallback();
    ASSERT_TRUE(waitFor([this] { return !editor->IsLoadingImages(); }, picturesDecodeMs));
    // A check that started late would still be counted within this time, since the count rises
    // before the check sleeps.
    pump(200);
    EXPECT_EQ(log->firmwareChecks, 1);
}

TEST_F(EditorTest, FirmwareCheckWithoutAnswerFromTheLoaderStaysOnTheNoUnitPage)
{
    openEditor(); // pictures decoded, so the next editor's loader runs the check at once
    editor.reset();
    data().connected = true;
    // Cleared so that the last line can show that the unanswered check did not raise the request
    // again.
    data().deviceInfoRequest = false;
    log->firmwareResult = -5;
    editor = std::make_unique<OndravexEditor>(*processor, services());
    ASSERT_TRUE(waitFor([this] { return !editor->IsLoadingImages(); }, picturesDecodeMs));
    // The failed check decides the page, although the connected flag still says that there is a
    // unit.
    EXPECT_EQ(editor->GetEditorState(), OndravexEditor::noUnit);
    EXPECT_FALSE(data().deviceInfoRequest);
}

TEST_F(EditorTest, NeedleTurnsAboutTheMiddleOfItsBottomEdge)
{
    // At size 0 the layout has no scaling, so the needle's bounds can be used as they stand in the
    // layout table: 614, 21, 1 wide and 37 high.
    data().SetSize(0.0f);
    openEditor();
    showPage(OndravexEditor::mainPage);
    // The angle in radians is the meter value divided by pi: pi turns the needle by 1, and -1
    // turns it by about -0.318 to the other side.
    const struct
    {
        float meter;
        float angle;
    } cases[] = {{0.0f, 0.0f},
                 {juce::MathConstants<float>::pi, 1.0f},
                 {-1.0f, -1.0f / juce::MathConstants<float>::pi}};
    // The middle of the bottom edge: 614 plus half the width of 1, and 21 + 37.
    const juce::Point<float> pivot(614.5f, 58.0f);
    for (const auto& c : cases)
    {
        data().needleValue = c.meter;
        editor->timerCallback();
        const auto t = child("needle").getTransform();
        const auto expected = juce::AffineTransform::rotation(c.angle, pivot.x, pivot.y);
        // The first two entries hold the cosine and sine and so fix the angle. The next two hold
        // the shift that keeps the pivot in place; it comes from multiplying by coordinates of
        // several hundred, so it gets a wider tolerance.
        EXPECT_NEAR(t.mat00, expected.mat00, 1e-5f) << c.meter;
        EXPECT_NEAR(t.mat01, expected.mat01, 1e-5f) << c.meter;
        EXPECT_NEAR(t.mat02, expected.mat02, 1e-3f) << c.meter;
        EXPECT_NEAR(t.mat12, expected.mat12, 1e-3f) << c.meter;
    }
}

TEST_F(EditorTest, KnobFollowsProcessorAndHostUnlessDragged)
{
    openEditor();
    showPage(OndravexEditor::mainPage);
    struct
    {
        const char* name;
        bool dragging;
        float host;
        float processorAfter, knobAfter;
    } const cases[] = {
        {"host value reaches the processor and the knob", false, 0.42f, 0.42f, 0.42f},
        {"a dragged knob keeps its place; the host value is dropped", true, 0.8f, 0.42f, 0.42f},
    };
    // The cases build on each other: the second expects the 0.42 that the first one left in the
    // processor and the knob.
    for (const auto& c : cases)
    {
        if (c.dragging)
            knob(2).startedDragging();
        // A host value arrives as a number with its changed flag. The tick has to clear the flag
        // in both cases; if it stayed set during a drag, the dropped value would be applied once
        // the drag ended.
        data().knobValues[2] = c.host;
        data().knobChanged[2] = true;
        editor->timerCallback();
        EXPECT_FALSE(data().knobChanged[2]) << c.name;
        EXPECT_FLOAT_EQ(processor->GetKnobValue(2), c.processorAfter) << c.name;
        EXPECT_NEAR(knob(2).getValue(), c.knobAfter, 1e-6) << c.name;
    }
    // The user's turn goes to the processor, which the view then follows.
    knob(2).setValue(0.37, juce::sendNotificationSync);
    // Ends the drag begun in the second case; until then the knob would not follow the processor.
    // The notification above is synchronous, so the processor already holds 0.37 here.
    knob(2).stoppedDragging();
    EXPECT_FLOAT_EQ(processor->GetKnobValue(2), 0.37f);
    processor->SetKnobValue(2, 0.9);
    editor->timerCallback();
    EXPECT_NEAR(knob(2).getValue(), 0.9, 1e-6);
}

TEST_F(EditorTest, MarkersAndClipLedFollowGlobalData)
{
    openEditor();
    showPage(OndravexEditor::mainPage);
    data().knobTouched[3] = true;
    // Index 9 lies beyond the nine knobs of the panel and drives the clip light: 0.5 lights it,
    // and 0 below puts it out.
    data().knobValues[9] = 0.5f;
    editor->timerCallback();
    EXPECT_TRUE(child("marker3").isVisible());
    EXPECT_FALSE(child("marker2").isVisible());
    EXPECT_TRUE(child("clipLed").isVisible());
    writeSnapshot(*editor, "page4-markers");

    // At size 0.1 the marker is a red square of side 8 (8.8 truncated).
    const auto marker = child("marker3").createComponentSnapshot({0, 0, 8, 8});
    // The last pixel of the 8 by 8 square, so the red must fill the marker right into its corner.
    EXPECT_EQ(marker.getPixelAt(7, 7), juce::Colour(0xffff0000));
    const auto clip = child("clipLed").createComponentSnapshot({0, 0, 16, 16});
    EXPECT_EQ(clip.getPixelAt(7, 7), juce::Colour(0xffff0000));

    // The same editor must also take the marks away again, not just show them.
    data().knobTouched[3] = false;
    data().knobValues[9] = 0.0f;
    editor->timerCallback();
    EXPECT_FALSE(child("marker3").isVisible());
    EXPECT_FALSE(child("clipLed").isVisible());
}

// A left-button drag of the knob from its place by dx pixels (250 pixels are the whole range).
void dragKnob(Knob& knob, float dx)
{
    // Builds the three mouse events by hand and passes them straight to the knob, so no window or
    // real pointer is needed. Each event carries the press position as well as its own, since a
    // drag is measured from the press. A positive dx raises the value: going from 0.12532 to
    // 0.33337 takes 0.20805 * 250, about 52 pixels.
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> start(30.0f, 30.0f);
    auto at = [&](juce::Point<float> position)
    {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                                0.0f, 0.0f, &knob, &knob, now, start, now, 1, position != start);
    };
    knob.mouseDown(at(start));
    knob.mouseDrag(at(start.translated(dx, 0.0f)));
    knob.mouseUp(at(start.translated(dx, 0.0f)));
}

TEST_F(EditorTest, AKnobDragLandsOnTheUsersStepAndThatValueIsSentAndStored)
{
    SimulatedUnit unit("", "127.0.0.2");
    ASSERT_TRUE(unit.running());
    // Knob 1 is the unit's control 3; over 0..1 the unit gets the knob's own value.
    ASSERT_TRUE(unit.command(R"({"cmd": "group", "index": 3, "value": 0, "max": 1, "min": 0})")["ok"]);
    // The text after "/knob?3/" in the last such request the unit has received, or an empty string
    // if there is none yet. Earlier requests may still arrive while the test waits, so only the
    // latest one counts.
    auto lastSentKnob1 = [&unit]
    {
        juce::String last;
        for (const auto& path : unit.requestPaths())
            if (path.startsWith("/knob?3/"))
                last = path.fromFirstOccurrenceOf("/knob?3/", false, false);
        return last;
    };
    // The knob's text in the state a host would save, read back from the binary chunk, so the
    // writing of the state is tested too.
    auto storedKnob1 = [this]
    {
        juce::MemoryBlock chunk;
        processor->getStateInformation(chunk);
        const auto xml =
            juce::AudioProcessor::getXmlFromBinary(chunk.getData(), static_cast<int>(chunk.getSize()));
        return xml->getChildByName("Knob1")->getAllSubText();
    };

    data().SetIp("127.0.0.2");
    data().ipChangeRequest = true;
    data().connected = true;
    openEditor();
    // Connected: the unit's values are in and the unit has had them back.
    ASSERT_TRUE(waitFor([&] { return unit.requestPaths().joinIntoString(" ").contains("/knob?"); }));

    struct StepCase
    {
        float resolution;
        double dragTo; // where the mouse leaves the knob before it snaps
        double landsOn;
        const char* text; // as sent and as stored
    };
    // 0 does not snap; at 250 the 0.025 steps put 0.126 on 0.125, where 0.01 steps gave 0.13.
    const StepCase cases[] = {{0.0f, 0.12532, 0.12532, "0.12532"},
                              {1.0f, 0.33337, 0.3334, "0.3334"},
                              {100.0f, 0.54321, 0.54, "0.54"},
                              {250.0f, 0.126, 0.125, "0.125"},
                              {1000.0f, 0.2871, 0.3, "0.3"}};
    // The step is the resolution divided by 10000. For 250 that is 0.025, and 0.126 is 5.04 steps,
    // which rounds to 5 and gives 0.125. For 1000 it is 0.1, so 0.2871 goes to 0.3.
    for (const auto& c : cases)
    {
        SCOPED_TRACE("resolution " + std::to_string(static_cast<int>(c.resolution)));
        showPage(OndravexEditor::mainPage);
        data().SetKnobResolution(c.resolution);
        // A new resolution takes effect at the tick after this flag is set, not when the value is
        // stored.
        data().knobResolutionChanged = true;
        editor->timerCallback();
        // Divided as float and then widened, and compared exactly below. The editor has to
        // calculate in the same way, because 0.01 as a double is not the same number as 0.01 as a
        // float.
        const double step = c.resolution / 10000.0f;
        EXPECT_EQ(knob(1).getInterval(), step);

        // The distance is taken from where the previous case left the knob, so the cases need no
        // common starting value.
        dragKnob(knob(1), static_cast<float>((c.dragTo - knob(1).getValue()) * 250.0));
        const double shown = knob(1).getValue();
        EXPECT_NEAR(shown, c.landsOn, 1e-6);
        EXPECT_EQ(processor->GetKnobValue(1), static_cast<float>(shown));
        // Requests leave through a queue, so the unit sees the value some time after the drag. The
        // text is compared as it stands: 0.3 must not go out with the extra digits of the nearest
        // float, such as 0.30000001.
        EXPECT_TRUE(waitFor([&] { return lastSentKnob1() == c.text; }, 3000)) << lastSentKnob1() << " sent";
        EXPECT_EQ(storedKnob1(), juce::String(c.text));
        EXPECT_EQ(processor->getParameter(1), static_cast<float>(shown));

        // A new editor's knobs take the step and the value.
        editor.reset();
        openEditor();
        EXPECT_EQ(knob(1).getInterval(), step);
        EXPECT_EQ(static_cast<float>(knob(1).getValue()), static_cast<float>(shown));
    }
}

TEST_F(EditorTest, AddressFieldsTakeThreeDigitsAndKeepThemAcrossLayout)
{
    openEditor();
    showPage(OndravexEditor::noUnit);
    // Of "1a9x27" the letters are dropped, and the digit limit then cuts 1927 to 192.
    field(0).insertTextAtCaret("1a9x27");
    EXPECT_EQ(field(0).getText(), "192");
    // Resizing needs both the new size and the request; the tick then lays the open editor out
    // again. 800 times 2 gives the width of 1600, and the typed text must survive this.
    data().SetSize(1.0f);
    data().layoutRequest = true;
    editor->timerCallback();
    EXPECT_EQ(editor->getWidth(), 1600);
    EXPECT_EQ(field(0).getText(), "192");
}

TEST_F(EditorTest, OkButtonCases)
{
    enum Instance
    {
        onMaster,
        onOther
    };
    enum Search
    {
        noSearch,
        searchRunning
    };
    enum ListRequest
    {
        listNotAsked,
        listAsked // the master is asked for its list of units
    };
    // Outside the field numbers 0 to 3, so it cannot be mistaken for one.
    constexpr int focusNotChecked = -1;
    struct OkCase
    {
        const char* name;
        const char* fields[4];
        Instance instance;
        Search searchBefore;
        const char* storedIp; // "" when nothing is stored
        int searches;
        ListRequest listRequest;
        int page;
        int focusedField; // the field that must hold the keyboard focus afterwards
    };
    // A complete address is stored and starts a search, unless one is running. An octet above 255
    // leaves the page at 5, stores nothing and puts the focus on the field concerned. An empty
    // field means that the address is unknown: the master then searches, and another instance asks
    // the master for its list.
    const OkCase cases[] = {
        {"four fields start a search",
         {"192", "168", "1", "10"},
         onMaster,
         noSearch,
         "192.168.1.10",
         1,
         listNotAsked,
         2,
         focusNotChecked},
        {"leading zeros are dropped",
         {"010", "0", "00", "7"},
         onMaster,
         noSearch,
         "10.0.0.7",
         1,
         listNotAsked,
         2,
         focusNotChecked},
        {"a running search: the address waits for the next search",
         {"10", "0", "0", "8"},
         onMaster,
         searchRunning,
         "10.0.0.8",
         0,
         listNotAsked,
         2,
         focusNotChecked},
        {"octet 300 is not taken", {"300", "1", "1", "1"}, onMaster, noSearch, "", 0, listNotAsked, 5, 0},
        {"octet 256 in the third field is not taken",
         {"1", "1", "256", "1"},
         onMaster,
         noSearch,
         "",
         0,
         listNotAsked,
         5,
         2},
        {"empty field on the master searches",
         {"10", "", "0", "1"},
         onMaster,
         noSearch,
         "",
         1,
         listNotAsked,
         2,
         focusNotChecked},
        {"empty field on another instance asks the master",
         {"", "", "", ""},
         onOther,
         noSearch,
         "",
         0,
         listAsked,
         2,
         focusNotChecked},
    };
    openEditor();
    // On screen, so that a field can hold the keyboard focus.
    editor->addToDesktop(0);
    editor->setVisible(true);
    auto& ok = dynamic_cast<juce::Button&>(child("okButton0"));
    for (const auto& c : cases)
    {
        showPage(OndravexEditor::noUnit);
        // The focus starts on the last field, so a bad octet elsewhere must move it.
        ASSERT_TRUE(waitFor(
            [this]
            {
                // The window may not have the focus right after it is shown, so the request is
                // repeated at each poll.
                field(3).grabKeyboardFocus();
                return field(3).hasKeyboardFocus(false);
            }))
            << c.name;
        // Clears what the case before has left in the log and the shared flags, since one editor
        // serves all cases.
        log->searches = 0;
        log->storedIps.clear();
        data().SetIp("");
        data().isMaster = c.instance == onMaster;
        data().ipListRequest = false;
        // Only pretends that a search is running: the flag keeps OK from starting another, and no
        // search exists that would clear it.
        data().deviceFinderRunning = c.searchBefore == searchRunning ? 1 : 0;
        for (int i = 0; i < 4; ++i)
            field(i).setText(c.fields[i]);
        // Pressed at once rather than through the message queue: the processor's own
        // coordination timer would otherwise take the master role back and clear the
        // list request before it is read.
        editor->buttonClicked(&ok);
        EXPECT_EQ(data().GetIp(), c.storedIp) << c.name;
        // An empty log and an expected "" mean the same: nothing was stored.
        EXPECT_EQ(log->storedIps.empty() ? "" : log->storedIps.back(), c.storedIp) << c.name;
        EXPECT_EQ(log->searches, c.searches) << c.name;
        EXPECT_EQ(data().ipListRequest, c.listRequest == listAsked) << c.name;
        EXPECT_EQ(editor->GetEditorState(), c.page) << c.name;
        if (c.focusedField != focusNotChecked)
        {
            // The focus started on field 3, so finding it on field 0 or 2 shows that the rejected
            // octet moved it.
            EXPECT_TRUE(waitFor([&] { return field(c.focusedField).hasKeyboardFocus(false); }, 2000))
                << c.name;
        }
    }
    // Gives the role back before the fixture closes the editor and the processor.
    data().isMaster = true;
}

TEST_F(EditorTest, OkWhileASearchRunsSearchesOnceThatSearchHasEnded)
{
    const struct
    {
        const char* name;
        const char* fields[4];
        const char* storedIp;
    } cases[] = {{"an empty field", {"", "0", "0", "9"}, ""},
                 {"a whole address", {"10", "0", "0", "9"}, "10.0.0.9"}};
    openEditor();
    auto& ok = dynamic_cast<juce::Button&>(child("okButton0"));
    for (const auto& c : cases)
    {
        showPage(OndravexEditor::noUnit);
        data().isMaster = true;
        data().SetIp("");
        data().deviceFinderRunning = 1; // past its last look at the pending flag
        log->searches = 0;
        for (int i = 0; i < 4; ++i)
            field(i).setText(c.fields[i]);
        // With a search marked as running, OK must remember the request instead of starting it.
        // The tick that follows must neither start it nor leave the connecting page.
        editor->buttonClicked(&ok);
        editor->timerCallback();
        EXPECT_EQ(log->searches, 0) << c.name;
        EXPECT_EQ(editor->GetEditorState(), OndravexEditor::connecting) << c.name;
        EXPECT_EQ(data().GetIp(), c.storedIp) << c.name;

        // The running search ends after the OK and marks the search done.
        data().SetDeviceFinderDone();
        // The done mark comes first and the running flag falls after it, so at the next tick the
        // old search looks finished although the new request is still open.
        data().deviceFinderRunning = 0;
        editor->timerCallback();
        EXPECT_EQ(log->searches, 1) << c.name << ": the request is not lost with the search that ended";
        // The editor itself has set both flags for the new search, as the scripted service only
        // counts. The pending flag is what keeps the page on connecting instead of letting it move
        // on with the old result.
        EXPECT_EQ(data().deviceFinderRunning, 1) << c.name;
        EXPECT_TRUE(data().deviceSearchPending) << c.name;
        EXPECT_EQ(editor->GetEditorState(), OndravexEditor::connecting) << c.name;
        // One more tick shows that the remembered request was used up by the first.
        editor->timerCallback();
        EXPECT_EQ(log->searches, 1) << c.name;
    }
}

TEST_F(EditorTest, ProcessorCreatesTheEditorAndTakesHostValuesBackWhenItCloses)
{
    EXPECT_TRUE(processor->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> created(processor->createEditor());
    ASSERT_NE(dynamic_cast<OndravexEditor*>(created.get()), nullptr);
    // A host value is only noted here. The processor's next timer call decides who takes it: the
    // open editor, by way of knobChanged, or the processor itself.
    processor->setParameter(4, 0.25f);
    processor->timerCallback();
    EXPECT_TRUE(data().knobChanged[4]) << "with an editor open, the editor takes host values";
    // JUCE leaves it to the host's wrapper to announce that an editor is going away, so the test
    // does this in its place, before the editor is destroyed.
    processor->editorBeingDeleted(created.get());
    created.reset();
    processor->timerCallback();
    EXPECT_FLOAT_EQ(processor->GetKnobValue(4), 0.25f);
}

TEST_F(EditorTest, OpenAndCloseFiftyTimesWhileDecodingAndWhileTheUnitStalls)
{
    data().connected = true;
    // Three times the second allowed for a close, so an editor that waited for the check to finish
    // would fail the test.
    log->firmwareDelayMs = 3000; // a unit that does not answer the firmware check
    int closedWhileLoading = 0;
    for (int i = 0; i < 50; ++i)
    {
        auto window = std::make_unique<OndravexEditor>(*processor, services());
        window->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        window->setVisible(true);
        // Every fifth window gets 30 ms and the others 2 ms, so the closes fall into different
        // stages of loading.
        pump(i % 5 == 0 ? 30 : 2);
        window->timerCallback();
        closedWhileLoading += window->IsLoadingImages() ? 1 : 0;
        const auto start = Clock::now();
        window.reset();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << "close " << i;
    }
    // Shows that the loop did hit the case it is for: at least one editor was closed while still
    // loading.
    EXPECT_GT(closedWhileLoading, 0);
    // Messages left behind by the closed editors get time to arrive while the test is still
    // running.
    pump(100);
}

// Every glyph of the label's text lies inside the label's text area, and the label inside the
// editor: nothing of the text is cut off.
testing::AssertionResult wholeTextShows(juce::Label& label, juce::Component& editor)
{
    // Lays the text out again with the label's own font, borders and justification, and compares
    // boxes rather than pixels.
    const auto area = label.getBorderSize().subtractedFrom(label.getLocalBounds()).toFloat();
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText(label.getFont(), label.getText(), area.getX(), area.getY(), area.getWidth(),
                         area.getHeight(), label.getJustificationType(), 1);
    // From the first glyph to the last (-1), without white space, so trailing blanks and empty
    // lines do not count as text that is cut off.
    const auto box = glyphs.getBoundingBox(0, -1, false);
    if (!label.isVisible() || !editor.getLocalBounds().contains(label.getBounds()) || !area.contains(box))
        return testing::AssertionFailure()
               << "text box " << box.toString() << " in " << area.toString() << ", label "
               << label.getBounds().toString() << " in " << editor.getLocalBounds().toString();
    return testing::AssertionSuccess();
}

TEST_F(EditorTest, FirmwarePageShowsTheWholeStatusTextAtEverySize)
{
    // The firmware page's tallest kind of text: a heading, an empty line and eight pot lines,
    // three of them done and five still to do.
    juce::String pots = "This may take some Time (Sorry)\n\n";
    for (int bit = 0; bit < 8; ++bit)
        pots += bit < 3 ? "Pot OK\n" : "Pot UPDATE\n";
    const juce::String longest = "Upload Display Firmware... OK \n \nInstalling Display Firmware... OK \n \n"
                                 "Upload Mainboard Firmware... OK \n \nWaiting for respawn... OK \n \n"
                                 "Device Respawned! \n \nInstalling Pot Firmware";
    // Besides the smallest and default sizes, 5 makes the panel six times its base width, 4800
    // pixels.
    const struct
    {
        float size;
        const char* name;
    } sizes[] = {{0.0f, "smallest"}, {0.1f, "default"}, {5.0f, "largest"}};
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(size.name);
        data().SetSize(size.size);
        openEditor();
        showPage(OndravexEditor::firmwareUpdate);
        auto& status = dynamic_cast<juce::Label&>(child("statusLabel"));
        for (const auto& text : {longest, pots})
        {
            // Goes through the same status sink an updater writes to. The text reaches the label
            // later, so it has to be awaited before it is measured.
            UpdateDevice::LabelStatus(status)(text);
            ASSERT_TRUE(waitFor([&] { return status.getText() == text; }));
            EXPECT_TRUE(wholeTextShows(status, *editor));
            // A font shrunk until the text fits would pass the check above, so its height has a
            // lower limit as well.
            EXPECT_GE(status.getFont().getHeight(), 12.0f) << "still easy to read";
        }
        writeSnapshot(*editor, std::string("page40-pots-") + size.name);
    }
}

TEST_F(EditorTest, OldUnitFirmwareIsUpdatedOnTheFirmwarePageThenTheMainPageShows)
{
    SimulatedUnit unit("", "127.0.0.2",
                       {"--firmware", "1.3.999", "--install-seconds", "0.5", "--restart-seconds", "1",
                        "--pot-seconds", "0.3"});
    ASSERT_TRUE(unit.running());
    // The updater gets a client and a data record of its own, apart from the processor's, so its
    // traffic with the unit does not change the flags the editor reads.
    auto product = std::make_shared<ProductDescription>();
    auto unitData = std::make_shared<GlobalData>(*product);
    auto files = std::make_shared<SafeAndLoad>(*unitData, *product);
    auto client = std::make_shared<TCPIP>(unitData, files, product);
    client->SetIp("127.0.0.2");
    std::weak_ptr<UpdateDevice> made;
    auto withUnit = services();
    withUnit.makeUpdater = [&](UpdateDevice::StatusText status) -> std::shared_ptr<UpdateDevice>
    {
        auto updater = std::make_shared<UpdateOrRepair>(client, std::move(status), unitData, product,
                                                        SyntheticFirmwareImages());
        // Shorter pauses keep the test quick, but they must suit the simulated unit: the respawn
        // pause of 1500 ms outlasts its restart of one second.
        updater->timing.installPause = std::chrono::milliseconds(300);
        updater->timing.respawnPause = std::chrono::milliseconds(1500);
        made = updater;
        return updater;
    };
    openEditor(); // pictures decoded, so the next editor's loader runs the check at once
    editor.reset();
    data().connected = true;
    editor = std::make_unique<OndravexEditor>(*processor, withUnit);
    ASSERT_TRUE(waitFor([this] { return editor->GetEditorState() == OndravexEditor::firmwareUpdate; }));
    auto& status = dynamic_cast<juce::Label&>(child("statusLabel"));
    ASSERT_TRUE(waitFor([&] { return status.getText().contains("Upload Display Firmware... OK"); }, 20000));
    editor->timerCallback();
    // The load animation is visible here because an update is running, not because pictures are
    // still being decoded.
    EXPECT_FALSE(editor->IsLoadingImages());
    EXPECT_EQ(visibleRow(*editor), "100000000000001100");
    writeSnapshot(*editor, "page40-firmware-update");
    ASSERT_TRUE(
        waitFor([&] { return status.getText().startsWith("This may take some Time (Sorry)"); }, 30000));
    EXPECT_TRUE(wholeTextShows(status, *editor));
    writeSnapshot(*editor, "page40-firmware-pots");
    ASSERT_TRUE(waitFor([this] { return editor->GetEditorState() == OndravexEditor::mainPage; }, 30000));
    // The status text has to be emptied when the update ends, or it would still be there the next
    // time the page shows.
    EXPECT_EQ(status.getText(), "");
    // Asks the unit itself for its version, so the update is proven at the receiving end and not
    // just by the editor's page.
    EXPECT_EQ(unit.command("{\"cmd\": \"get\"}")["firmware"].toString(), "1.4.017");
}

TEST_F(EditorTest, ClosingTheEditorStopsARunningUpdate)
{
    // An update that ends when it is told to stop. It gives up by itself after 400 rounds of 5 ms,
    // about two seconds, so a stop request that does not come fails the test instead of hanging
    // it.
    struct EndlessUpdater : UpdateDevice
    {
        explicit EndlessUpdater(StatusText status)
            : UpdateDevice(nullptr, std::move(status), nullptr, nullptr, {})
        {
        }
        int checkDalmoricFirmware() override { return updateNeeded; }
        int updateFirmware() override
        {
            for (int i = 0; i < 400 && !StopRequested(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return StopRequested() ? stopped : updated;
        }
    };
    // A second owner, so the updater can still be asked after the editor has let go of it.
    std::shared_ptr<UpdateDevice> kept;
    auto endless = services();
    endless.makeUpdater = [&](UpdateDevice::StatusText status) -> std::shared_ptr<UpdateDevice>
    { return kept = std::make_shared<EndlessUpdater>(std::move(status)); };
    openEditor();
    editor.reset();
    data().connected = true;
    editor = std::make_unique<OndravexEditor>(*processor, endless);
    ASSERT_TRUE(waitFor([this] { return editor->GetEditorState() == OndravexEditor::firmwareUpdate; }));
    editor.reset();
    // Read right after the editor is gone, so the request to stop must have been made while it was
    // closing.
    EXPECT_TRUE(kept->StopRequested());
    pump(50);
}

// Rows of two images of one format, byte by byte.
bool samePixels(const juce::Image& a, const juce::Image& b)
{
    // Format and size must agree first, because the row length taken from one image is used to
    // read both.
    if (a.getFormat() != b.getFormat() || a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData pa(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb(b, juce::Image::BitmapData::readOnly);
    // The bytes of the pixels alone. Rows may be padded in memory, and that padding need not match
    // between two decoders.
    const auto rowBytes = static_cast<size_t>(pa.pixelStride * pa.width);
    for (int y = 0; y < pa.height; ++y)
        if (std::memcmp(pa.getLinePointer(y), pb.getLinePointer(y), rowBytes) != 0)
            return false;
    return true;
}

// JUCE's own decoder serves as the reference, so the project's decoder must give the same bytes.
// The frame counts follow from height over width in whole numbers: the knob strip has 45000 / 250
// = 180 square frames, a square picture has 1, and the panel, wider than it is high, has 0.
TEST(PanelAssets, EveryPictureHasItsSizeAndFrameCountAndDecodesAsJuceDoes)
{
    using namespace VellacorAssets;
    const struct
    {
        const char* name;
        const char* data;
        int size;
        int width, height, frames;
    } cases[] = {
        {"panel", panel_png, panel_pngSize, 2465, 450, 0},
        {"knob strip", knob_strip_png, knob_strip_pngSize, 250, 45000, 180},
        {"load animation", loading_png, loading_pngSize, 300, 45000, 150},
        {"sad face", sad_face_png, sad_face_pngSize, 300, 300, 1},
        {"bezel", bezel_png, bezel_pngSize, 709, 709, 1},
        {"lamp lit", lamp_lit_png, lamp_lit_pngSize, 236, 236, 1},
        {"lamp dark", lamp_dark_png, lamp_dark_pngSize, 236, 236, 1},
        {"lever up", switch_up_png, switch_up_pngSize, 150, 150, 1},
        {"lever down", switch_down_png, switch_down_pngSize, 150, 150, 1},
        {"preset page", preset_page_png, preset_page_pngSize, 2560, 1600, 0},
        {"folder icon", folder_icon_png, folder_icon_pngSize, 1600, 1600, 1},
    };
    for (const auto& c : cases)
    {
        const auto image = PanelImages::Decode(c.data, static_cast<size_t>(c.size));
        EXPECT_EQ(image.getWidth(), c.width) << c.name;
        EXPECT_EQ(image.getHeight(), c.height) << c.name;
        EXPECT_EQ(PanelImages::FramesOf(image), c.frames) << c.name;
        EXPECT_TRUE(samePixels(image, juce::ImageFileFormat::loadFrom(c.data, static_cast<size_t>(c.size))))
            << c.name;
    }
}

// A picture that is cut short must give no image at all rather than one with its lower part
// missing. Twenty bytes of a PNG end inside its header, just after the width. Half of the knob
// strip has a whole header but not enough pixel rows. The last case passes a good pointer with a
// length of 0, so the length alone must decide.
TEST(PanelAssets, DamagedPicturesDecodeToNothing)
{
    using namespace VellacorAssets;
    const std::string notPng = "not a picture at all";
    const struct
    {
        const char* name;
        const void* data;
        size_t size;
    } cases[] = {
        {"cut in the header", sad_face_png, 20},
        {"cut in the pixel rows", knob_strip_png, static_cast<size_t>(knob_strip_pngSize) / 2},
        {"no picture", notPng.data(), notPng.size()},
        {"nothing", sad_face_png, 0},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(PanelImages::Decode(c.data, c.size).isValid()) << c.name;
}
} // namespace
