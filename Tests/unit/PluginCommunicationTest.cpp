// Instances of one process coordinating through the mailbox: registration, the effect of
// each code, master hand-over and slot reuse. No message loop runs: the tests tick the
// instances themselves, every few milliseconds, so the 200 ms period plays no part.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "Modules/GlobalData/GlobalData.h"
#include "Modules/GlobalData/ProductDescription.h"
#include "Modules/LoadAndSafe/SafeAndLoad.h"
#include "Modules/PluginCommunication/PluginCommunication.h"
#include "Modules/TCPIP/TCPIP.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// Unit addresses are only stored, never contacted.
const std::string unitA = "127.0.0.2";
// A second, different address, so that a test can tell which of two units was handed over.
const std::string unitB = "127.0.0.3";

using Code = PluginCommunication::Code;

// The mailbox codes are the protocol between instances and keep their values; the other
// tests name the codes, so a renumbering would pass them all.
static_assert(Code::registerRequest == 1 && Code::registerAccepted == 11);
static_assert(Code::firstUnitRequest == 3 && Code::unitRequest == 4);
// A request for units, first or repeated, is answered with one of these two codes, depending on
// the list the master can offer.
static_assert(Code::freeUnits == 13 && Code::occupiedUnits == 23);
static_assert(Code::unitChosen == 5 && Code::unitFiled == 15);

// sender is the slot of the writing instance and target the mailbox written to. Mailbox 1 belongs
// to the master's role rather than to slot 1: a master in slot 2 sends as 2 but still receives its
// requests as target 1.
struct Message
{
    int code, sender, target;
    bool operator==(const Message& other) const
    {
        return code == other.code && sender == other.sender && target == other.target;
    }
};

std::ostream& operator<<(std::ostream& out, const Message& m)
{
    return out << "{" << m.code << " " << m.sender << "->" << m.target << "}";
}

// Every message written into a mailbox, in order.
class MessageLog
{
public:
    // The observer is shared by the whole class and captures this, so a log must stay where it was
    // built, and a second log would replace the first.
    MessageLog()
    {
        PluginCommunication::SetMessageObserver(
            [this](int code, int sender, int target)
            {
                // An instance can write a message from a thread of its own while the test thread
                // reads the list.
                const std::lock_guard<std::mutex> lock(mutex);
                messages.push_back({code, sender, target});
            });
    }
    // Removes the callback before messages and mutex go, since it would otherwise point into a
    // dead object.
    ~MessageLog() { PluginCommunication::SetMessageObserver({}); }

    // Returns a copy, so callers can walk it without holding the lock while new messages arrive.
    std::vector<Message> all() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
    // Position of the first match at or after from; -1 when there is none.
    int find(const Message& message, int from = 0) const
    {
        // Searches one snapshot. A negative from counts as 0, so find(m, -1) searches from the
        // beginning.
        const auto list = all();
        for (auto i = static_cast<size_t>(std::max(from, 0)); i < list.size(); ++i)
            if (list[i] == message)
                return static_cast<int>(i);
        return -1;
    }
    int countTo(int target, std::initializer_list<int> codes) const
    {
        const auto list = all();
        return static_cast<int>(std::count_if(
            list.begin(), list.end(),
            [&](const Message& m)
            { return m.target == target && std::find(codes.begin(), codes.end(), m.code) != codes.end(); }));
    }
    // Tests take this as a mark and pass it as from later, to look only at messages written after
    // that moment.
    int size() const { return static_cast<int>(all().size()); }

private:
    mutable std::mutex mutex;
    std::vector<Message> messages;
};

// One plug-in instance's objects, held the way the processor holds them.
struct Plugin
{
    explicit Plugin(int askAgainAfterMs)
    {
        // Built in the body, when the four shared objects it receives already exist.
        communication = std::make_unique<PluginCommunication>(data, tcpip, files, product, askAgainAfterMs);
    }

    int slot() const { return communication->GetPluginNumber(); }
    // The folder arrives as UTF-8 text; u8path keeps other than ASCII characters intact on Windows
    // too.
    fs::path folder() const { return fs::u8path(files->InstanceFolder()); }

    // What the master's checker would have found.
    void setCheckerLists(const std::vector<std::string>& found, const std::vector<std::string>& free)
    {
        // Entries are numbered from 1, so found[0] goes to entry 1.
        for (size_t i = 0; i < found.size(); ++i)
            data->SetCheckerIp(static_cast<int>(i) + 1, found[i]);
        // Set after the entries, so the count does not announce addresses that are not there yet.
        // This counter takes the length of found, while freeIpListCount below takes that of free.
        data->freeIpCount = static_cast<int>(found.size());
        for (size_t i = 0; i < free.size(); ++i)
            data->SetFreeIp(static_cast<int>(i) + 1, free[i]);
        data->freeIpListCount = static_cast<int>(free.size());
    }

    // The initialisers run in declaration order, and each object is built from those above it.
    // Moving a line up would dereference an empty pointer.
    std::shared_ptr<ProductDescription> product = std::make_shared<ProductDescription>();
    std::shared_ptr<GlobalData> data = std::make_shared<GlobalData>(*product);
    std::shared_ptr<SafeAndLoad> files = std::make_shared<SafeAndLoad>(*data, *product);
    std::shared_ptr<TCPIP> tcpip = std::make_shared<TCPIP>(data, files, product);
    // Last member, so it is destroyed first, while the data, files and connection it was given are
    // still held here.
    std::unique_ptr<PluginCommunication> communication;
};

class PluginCommunicationTest : public EmptySettingsTest
{
protected:
    void SetUp() override
    {
        EmptySettingsTest::SetUp();
        // Remembers how many entries the log holds at the start, so that newLogLines can leave
        // them out.
        firstLogLine = logEntries("Vellacor").size();
    }

    void TearDown() override
    {
        // The instances have to go before the check below, or the new one would join them as a
        // slave instead of starting in slot 1.
        plugins.clear();
        // The tables are back to empty: a new instance starts as the first of the process.
        Plugin fresh(MasterDeviceChecker::checkPeriodMs);
        EXPECT_EQ(fresh.slot(), 1);
        EXPECT_TRUE(fresh.data->isMaster);
        // An empty mailbox reads 0. A message left in one would reach whichever instance gets that
        // slot in the next test.
        for (int slot = 1; slot <= PluginCommunication::lastSlot; ++slot)
            EXPECT_EQ(fresh.communication->GetMessage(slot), 0) << "slot " << slot;
    }

    Plugin& create(int askAgainAfterMs = MasterDeviceChecker::checkPeriodMs)
    {
        // The vector holds pointers, so the returned reference stays valid when later instances
        // make the vector grow.
        plugins.push_back(std::make_unique<Plugin>(askAgainAfterMs));
        return *plugins.back();
    }

    void destroy(const Plugin& plugin)
    {
        // The instance must be one made by create and not yet destroyed, as erase needs a real
        // position. The caller's reference is dead afterwards.
        plugins.erase(std::find_if(plugins.begin(), plugins.end(),
                                   [&](const auto& held) { return held.get() == &plugin; }));
    }

    void tickAll()
    {
        // Runs the timer callbacks on the test thread in order of creation, so an older instance
        // reads its mailbox before a younger one in the same round.
        for (auto& plugin : plugins)
            plugin->communication->timerCallback();
        // Gives the instances' own threads time to run between two rounds.
        std::this_thread::sleep_for(2ms);
    }

    // Ticks every instance until condition holds; false after the time limit.
    template <typename Condition>
    bool tickUntil(Condition condition, std::chrono::milliseconds limit = 5000ms)
    {
        // The condition is checked before the deadline and before the first tick, so one that
        // already holds costs nothing. The limit can be passed by the length of one round.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            tickAll();
        }
        return true;
    }

    // Used mostly where nothing more should happen: it gives an unwanted message time to appear
    // before the test looks for it.
    void tickFor(std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end)
            tickAll();
    }

    // The master has filed the address of that slot and acknowledged it.
    bool served(int slot, int from = 0) const
    {
        // Starts with the slot's own choice, because the acknowledgement does not name the slot it
        // is meant for. An earlier acknowledgement for another instance therefore does not count.
        const int selected = messages.find({Code::unitChosen, slot, 1}, from);
        if (selected < 0)
            return false;
        // A newer snapshot than the one find searched. The log only grows, so the position is
        // still valid in it.
        const auto list = messages.all();
        // The sender is left open, since a master that took over later acknowledges from its own
        // slot, which need not be 1.
        return std::any_of(list.begin() + selected, list.end(),
                           [](const Message& m) { return m.code == Code::unitFiled && m.target == 1; });
    }

    // Served again after it sent request.
    bool servedAfter(const Message& request) const
    {
        // Uses the first match of the request in the whole log, so an instance that sent the same
        // request twice is judged from the first one.
        const int sent = messages.find(request);
        return sent >= 0 && served(request.sender, sent);
    }

    std::vector<std::string> newLogLines() const
    {
        const auto lines = logEntries("Vellacor");
        // The min keeps the range valid if the log holds fewer entries now than at the start; the
        // result is then empty.
        return {lines.begin() + static_cast<long>(std::min(firstLogLine, lines.size())), lines.end()};
    }

    juce::ScopedJuceInitialiser_GUI gui;
    // Stands before plugins so that the observer is in place before the first instance registers
    // and is removed after the last one is gone.
    MessageLog messages;
    std::vector<std::unique_ptr<Plugin>> plugins;
    size_t firstLogLine = 0;
};

TEST_F(PluginCommunicationTest, ALoneInstanceIsMasterInSlotOneAndSendsNothing)
{
    Plugin& lone = create();
    tickFor(100ms);

    EXPECT_EQ(lone.slot(), 1);
    EXPECT_TRUE(lone.data->isMaster);
    // The master's own entry counts, even with no unit in it and no slave present.
    EXPECT_EQ(lone.data->usedIpCount, 1);
    EXPECT_EQ(lone.folder().filename(), "1");
    // An instance that becomes master at once has nobody to register with, so its start leaves no
    // trace in the mailboxes.
    EXPECT_EQ(messages.size(), 0);
    EXPECT_EQ(newLogLines(), (std::vector<std::string>{"35:::Plugin Count ist : 1", "35:::Me is master"}));
}

// found and free are the master's two lists, reply is the code it should answer with, and taken is
// the address the slave ends up with, empty if it gets none.
struct HandOverCase
{
    const char* name;
    std::vector<std::string> found, free;
    std::string stored; // the slave's IP.txt before it starts
    int reply;
    std::string taken;
};

// GoogleTest calls this to print the parameter, which shows the case name instead of the bytes of
// the struct.
void PrintTo(const HandOverCase& c, std::ostream* out)
{
    *out << c.name;
}

class PluginCommunicationRegistrationTest : public PluginCommunicationTest,
                                            public ::testing::WithParamInterface<HandOverCase>
{
};

TEST_P(PluginCommunicationRegistrationTest, RunsTheWholeSequenceAndTheSlaveTakesItsUnit)
{
    const HandOverCase& c = GetParam();
    Plugin& master = create();
    master.setCheckerLists(c.found, c.free);
    if (!c.stored.empty())
    {
        // Written before the slave exists, so the address is there when it starts. The folder is 2
        // because the slave will be the second instance.
        fs::create_directories(testAppData() / "Quorvane" / "Vellacor" / "2");
        std::ofstream(testAppData() / "Quorvane" / "Vellacor" / "2" / "IP.txt") << c.stored;
    }
    Plugin& slave = create();

    // Waiting for mailbox 1 to be empty as well makes sure the exchange is finished. The extra 50
    // ms then expose a message sent twice.
    ASSERT_TRUE(tickUntil([&] { return served(2) && master.communication->GetMessage(1) == 0; }));
    tickFor(50ms);

    // The complete exchange, so an additional or reordered message fails too. The last entry goes
    // from 1 to 1: the master puts its acknowledgement into the same mailbox that brought the
    // choice.
    EXPECT_EQ(messages.all(), (std::vector<Message>{{Code::registerRequest, 2, 1},
                                                    {Code::registerAccepted, 1, 2},
                                                    {Code::firstUnitRequest, 2, 1},
                                                    {c.reply, 1, 2},
                                                    {Code::unitChosen, 2, 1},
                                                    {Code::unitFiled, 1, 1}}));
    EXPECT_EQ(slave.slot(), 2);
    EXPECT_FALSE(slave.data->isMaster);
    EXPECT_EQ(slave.data->instanceNumber, 2);
    EXPECT_EQ(slave.communication->GetReceiveMode(), c.reply == Code::freeUnits);
    EXPECT_EQ(master.data->GetUsedIp(2), c.taken);
    EXPECT_EQ(master.data->usedIpCount, 2);
    // No dialog is needed in these cases: the list has at most one unit, or the stored address
    // picks one of several.
    EXPECT_FALSE(slave.data->moreThanOneRequest || slave.data->allOccupiedRequest);

    const bool tookOne = !c.taken.empty();
    EXPECT_EQ(slave.tcpip->GetIp(), c.taken);
    EXPECT_EQ(slave.data->connected, tookOne);
    EXPECT_EQ(slave.data->deviceInfoRequest, tookOne);
    // With no unit to take, the sequence still runs to its end, but the search stays open and the
    // stored file is left as it was.
    EXPECT_EQ(slave.data->deviceSearchPending, !tookOne);
    EXPECT_EQ(readWholeFile(testAppData() / "Quorvane" / "Vellacor" / "2" / "IP.txt"),
              tookOne ? c.taken : c.stored);

    std::vector<std::string> expected{
        "35:::Plugin Count ist : 1", "35:::Me is master", "35:::Plugin Count ist : 2", "1:::Accept Register",
        "1:::IP's zur abgabe bereit, geht an : 2 Message num : " + std::to_string(c.reply)};
    // The line appears between the offer and the choice, and only when the slave really took a
    // unit.
    if (tookOne)
        expected.push_back("100:::device finder done gesetzt");
    expected.push_back("1:::IP Selected");
    EXPECT_EQ(newLogLines(), expected);
}

// The stored address decides between two free units where a dialog would otherwise be asked. With
// no free unit the occupied list is offered, and its single entry is taken. A checker that has not
// run and one that found an empty address lead to the same reply and no unit.
INSTANTIATE_TEST_SUITE_P(
    HandOver, PluginCommunicationRegistrationTest,
    ::testing::Values(
        HandOverCase{"OneFreeUnit", {unitA, unitB}, {unitB}, "", Code::freeUnits, unitB},
        HandOverCase{"StoredUnitAmongTheFree", {unitA, unitB}, {unitA, unitB}, unitB, Code::freeUnits, unitB},
        HandOverCase{"OneOccupiedUnit", {unitA}, {}, "", Code::occupiedUnits, unitA},
        HandOverCase{"CheckerNotRunYet", {}, {}, "", Code::occupiedUnits, ""},
        HandOverCase{"CheckerFoundNothing", {""}, {}, "", Code::occupiedUnits, ""}),
    [](const auto& param) { return std::string(param.param.name); });

// The parameter is the master's reply: a list of free units or of occupied ones.
class PluginCommunicationDialogTest : public PluginCommunicationTest,
                                      public ::testing::WithParamInterface<int>
{
};

// Several units in the list: the slave asks the editor's dialog and takes the unit chosen there.
TEST_P(PluginCommunicationDialogTest, TakesTheUnitChosenInTheDialog)
{
    const int reply = GetParam();
    const bool unitsFree = reply == Code::freeUnits;
    Plugin& master = create();
    master.setCheckerLists({unitA, unitB},
                           unitsFree ? std::vector<std::string>{unitA, unitB} : std::vector<std::string>{});
    Plugin& slave = create();
    // Each reply has its own request flag for the editor; the reference lets the rest of the test
    // treat both alike.
    auto& request = unitsFree ? slave.data->moreThanOneRequest : slave.data->allOccupiedRequest;

    // Both flags are awaited, since deviceDialogOpen alone would not tell which of the two dialogs
    // was asked for.
    ASSERT_TRUE(tickUntil([&] { return slave.data->deviceDialogOpen && request; }));
    EXPECT_EQ(slave.data->foundCount, 2);
    EXPECT_EQ(slave.data->GetFoundIp(1), unitA);
    EXPECT_EQ(slave.data->GetFoundIp(2), unitB);
    tickFor(50ms);
    EXPECT_EQ(messages.find({Code::unitChosen, 2, 1}), -1) << "no answer before the dialog closes";

    // The address goes in before the flag is cleared. The slave is waiting for that flag and could
    // otherwise continue with the old address.
    slave.data->SetIp(unitB);
    slave.data->deviceDialogOpen = false;
    ASSERT_TRUE(tickUntil([&] { return served(2); }));

    // Position 3, directly after registration, its acceptance and the first request for units.
    EXPECT_EQ(messages.find({reply, 1, 2}), 3);
    EXPECT_EQ(master.data->GetUsedIp(2), unitB);
    EXPECT_EQ(slave.tcpip->GetIp(), unitB);
    EXPECT_FALSE(slave.data->deviceSearchPending);
    // The dialog of free units connects on its own; after the occupied ones this instance does.
    EXPECT_EQ(slave.data->connected, !unitsFree);
}

INSTANTIATE_TEST_SUITE_P(Lists, PluginCommunicationDialogTest,
                         ::testing::Values(Code::freeUnits, Code::occupiedUnits),
                         [](const auto& param)
                         { return param.param == Code::freeUnits ? "FreeUnits" : "OccupiedUnits"; });

// A slave waiting for the dialog stops waiting when it is destroyed or the process exits.
TEST_F(PluginCommunicationTest, TheDialogWaitEndsOnShutdown)
{
    for (const bool destroyIt : {true, false})
    {
        SCOPED_TRACE(destroyIt ? "destroyed" : "process exit");
        Plugin& master = create();
        master.setCheckerLists({unitA, unitB}, {unitA, unitB});
        Plugin& slave = create();
        ASSERT_TRUE(tickUntil([&] { return slave.data->deviceDialogOpen.load(); }));
        const auto threadsEnded = []
        {
            const auto lines = logEntries("Dalmoricon");
            return std::count(lines.begin(), lines.end(), "0:::Receive Ip Thread ended");
        };
        // The log still holds the endings of earlier threads, such as the one from the first
        // round, so only the difference counts.
        const auto endedBefore = threadsEnded();

        const auto start = std::chrono::steady_clock::now();
        // When the slave is destroyed, the count is checked right afterwards without more ticks,
        // so the destructor has to see the thread through to its end. On process exit the thread
        // must end while the slave still exists.
        if (destroyIt)
            destroy(slave);
        else
            slave.data->SetPleaseExit();
        if (!destroyIt)
        {
            ASSERT_TRUE(tickUntil([&] { return threadsEnded() > endedBefore; }, 1s));
            destroy(slave);
        }
        EXPECT_EQ(threadsEnded(), endedBefore + 1);
        // The slave was waiting for a dialog that stays open, so a quick end shows that the wait
        // itself was broken off.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        tickFor(50ms);
        // Searches the whole log, both rounds included: a wait that is broken off must not send a
        // choice.
        EXPECT_EQ(messages.find({Code::unitChosen, 2, 1}), -1);
        EXPECT_EQ(master.data->GetUsedIp(2), "");
        // The next round expects its master in slot 1 and its slave in slot 2, so both have to be
        // gone by then.
        destroy(master);
    }
}

// While the checker sweeps, requests wait in the master's mailbox; a second request is
// written only once the first has been served, and both are answered.
TEST_F(PluginCommunicationTest, RequestsWaitForABusyCheckerAndNoneIsLost)
{
    Plugin& master = create();
    master.setCheckerLists({unitA}, {unitA});
    Plugin& second = create();
    ASSERT_TRUE(tickUntil([&] { return served(2); }));

    // From here on the master leaves requests in its mailbox unanswered, as it would during a
    // sweep.
    master.data->checkerIdle = false;
    Plugin& third = create();
    ASSERT_TRUE(tickUntil([&] { return master.communication->GetMessage(1) == Code::firstUnitRequest; }));
    // What the editor does when the user types an address in a slave.
    second.data->deviceSearchPending = true;
    // Makes the slave in slot 2 want to ask again while mailbox 1 still holds the request of slot
    // 3.
    second.data->ipListRequest = true;
    tickFor(150ms);
    EXPECT_EQ(master.communication->GetMessage(1), Code::firstUnitRequest);
    // The second request is held back by its sender; written now, it would overwrite the one that
    // is waiting.
    EXPECT_EQ(messages.find({Code::unitRequest, 2, 1}), -1);
    EXPECT_EQ(messages.countTo(3, {Code::freeUnits, Code::occupiedUnits}), 0);

    master.data->checkerIdle = true;
    const int from = messages.size();
    ASSERT_TRUE(tickUntil([&] { return served(3, from) && servedAfter({Code::unitRequest, 2, 1}); }));
    // Slot 3 has its answer before slot 2 writes its request, which shows that the mailbox was
    // freed in between.
    EXPECT_LT(messages.find({Code::freeUnits, 1, 3}, from), messages.find({Code::unitRequest, 2, 1}, from));
    EXPECT_EQ(messages.countTo(3, {Code::freeUnits, Code::occupiedUnits}), 1);
    // Two answers for slot 2: the one from its own start and the one to the repeated request.
    EXPECT_EQ(messages.countTo(2, {Code::freeUnits, Code::occupiedUnits}), 2);
    EXPECT_EQ(master.data->GetUsedIp(3), unitA);
    EXPECT_EQ(master.data->usedIpCount, 3);
    EXPECT_TRUE(third.data->connected);
}

TEST_F(PluginCommunicationTest, SlavesShowTheMastersMenuList)
{
    Plugin& master = create();
    Plugin& slave = create();
    master.data->SetMenuDeviceIp(1, unitA);
    master.data->SetMenuDeviceIp(2, unitB);
    // The count follows the two addresses, so a slave that sees 2 finds both entries filled.
    master.data->menuDeviceCount = 2;
    ASSERT_TRUE(tickUntil([&] { return slave.data->menuDeviceCount == 2; }));
    EXPECT_EQ(slave.data->GetMenuDeviceIp(1), unitA);
    EXPECT_EQ(slave.data->GetMenuDeviceIp(2), unitB);

    // An emptied list has to reach the slave as well. The slave still held 2 at this point, so a
    // copy in the wrong direction would bring the master back to 2.
    master.data->menuDeviceCount = 0;
    ASSERT_TRUE(tickUntil([&] { return slave.data->menuDeviceCount == 0; }));
    EXPECT_EQ(master.data->menuDeviceCount, 0) << "the copy runs from master to slave only";
}

// A slave whose master had no unit for it asks again once the next check may have found one.
TEST_F(PluginCommunicationTest, AnInstanceWithoutAUnitAsksAgainAfterTheNextCheck)
{
    constexpr auto askAgainAfter = 300ms;
    Plugin& master = create();
    // The short wait replaces the checker's normal period, so the test need not last that long.
    Plugin& slave = create(static_cast<int>(askAgainAfter.count()));
    // The empty answer came after the last check that did not see it: the wait is measured from there.
    auto emptyAnswer = std::chrono::steady_clock::now();
    ASSERT_TRUE(tickUntil(
        [&]
        {
            if (served(2))
                return true;
            // Moved forward at each check that finds no answer yet, so it ends up shortly before
            // the real answer. The time measured later is then at least the true wait, and the
            // lower bound of 300 ms cannot fail by chance.
            emptyAnswer = std::chrono::steady_clock::now();
            return false;
        }));
    EXPECT_FALSE(slave.data->connected);

    // The unit appears only after the empty answer, so just a second request can get it.
    master.setCheckerLists({unitA}, {unitA});
    ASSERT_TRUE(tickUntil([&] { return servedAfter({Code::unitRequest, 2, 1}); }));
    EXPECT_TRUE(slave.data->connected);
    EXPECT_GE(std::chrono::steady_clock::now() - emptyAnswer, askAgainAfter);
    EXPECT_EQ(messages.countTo(1, {Code::unitRequest}), 1);
    EXPECT_EQ(master.data->GetUsedIp(2), unitA);

    // Two more full waits, in which a slave that went on asking would have written another
    // request.
    tickFor(2 * askAgainAfter);
    EXPECT_EQ(messages.countTo(1, {Code::unitRequest}), 1) << "an instance with a unit does not ask again";
}

TEST_F(PluginCommunicationTest, AGoneSlavesWaitingRequestIsDropped)
{
    Plugin& master = create();
    master.setCheckerLists({unitA}, {unitA});
    // Keeps the request in mailbox 1 so that its sender can leave before it is answered.
    master.data->checkerIdle = false;
    Plugin& leaving = create();
    ASSERT_TRUE(tickUntil([&] { return master.communication->GetMessage(1) == Code::firstUnitRequest; }));

    destroy(leaving);
    // Checked without a tick in between: destroying the slave has to take its request out of the
    // master's mailbox.
    EXPECT_EQ(master.communication->GetMessage(1), 0);
    master.data->checkerIdle = true;
    Plugin& next = create();
    const int from = messages.size();
    ASSERT_TRUE(tickUntil([&] { return served(2, from); }));
    EXPECT_EQ(next.slot(), 2);
    // Counts over the whole log. The new instance gets slot 2 again, so an answer to the old
    // request would reach it and raise the count to 2.
    EXPECT_EQ(messages.countTo(2, {Code::freeUnits, Code::occupiedUnits}), 1)
        << "only the new instance's own request is answered";
}

// The master goes while a slave's request waits: the next master serves it from mailbox 1.
TEST_F(PluginCommunicationTest, ANewMasterTakesOverOnlyWhenTheOldOneIsGone)
{
    Plugin& first = create();
    first.setCheckerLists({unitA}, {unitA});
    Plugin& second = create();
    // The two instances know different units, so the address that slot 3 receives later shows
    // which of them served it.
    second.setCheckerLists({unitB}, {unitB});
    ASSERT_TRUE(tickUntil([&] { return served(2); }));

    first.data->checkerIdle = false;
    Plugin& third = create();
    ASSERT_TRUE(tickUntil([&] { return first.communication->GetMessage(1) == Code::firstUnitRequest; }));
    // The second instance gets many ticks to notice the unanswered request, and must not take a
    // busy master for a gone one.
    tickFor(100ms);
    EXPECT_FALSE(second.data->isMaster) << "a busy master is not taken over";

    destroy(first);
    const int from = messages.size();
    ASSERT_TRUE(tickUntil([&] { return served(3, from); }));
    EXPECT_TRUE(second.data->isMaster);
    EXPECT_FALSE(third.data->isMaster);
    EXPECT_EQ(second.slot(), 2);
    // The new master moves to folder 1 but keeps its slot, so slot and folder can differ from now
    // on.
    EXPECT_EQ(second.folder().filename(), "1");
    // The first message after the old master is gone is already the answer, so the waiting request
    // was kept and not sent again.
    EXPECT_EQ(messages.find({Code::freeUnits, 2, 3}, from), from);
    EXPECT_EQ(third.tcpip->GetIp(), unitB);
    EXPECT_EQ(second.data->GetUsedIp(3), unitB);
    const auto lines = newLogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "35:::Me is master"), 2);
}

// Instances come and go in one process: slots stay unique, there is always exactly one
// master, and every instance is served by whichever instance is master now.
TEST_F(PluginCommunicationTest, DeletionTable)
{
    // master names the instance that should hold the role after the step; slot is 0 and unused
    // when something is deleted.
    struct Step
    {
        char op; // '+' create, '-' delete
        char name;
        int slot; // of the created instance
        char master;
    };
    // A new instance gets the lowest free slot from 2 up while others live: e gets 4 although slot
    // 1 is free. The role passes to the lowest slot left, so when d goes, f in 3 follows and not e
    // in 4. A newcomer does not take it over: g gets slot 2 while f stays master in 3.
    const Step steps[] = {
        {'+', 'a', 1, 'a'}, {'+', 'b', 2, 'a'}, {'+', 'c', 3, 'a'}, {'-', 'b', 0, 'a'}, {'+', 'd', 2, 'a'},
        {'-', 'a', 0, 'd'}, {'+', 'e', 4, 'd'}, {'-', 'c', 0, 'd'}, {'+', 'f', 3, 'd'}, {'-', 'd', 0, 'f'},
        {'+', 'g', 2, 'f'}, {'-', 'g', 0, 'f'}, {'-', 'f', 0, 'e'}, {'+', 'h', 2, 'e'},
    };
    std::map<char, Plugin*> live;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::string(1, step.op) + step.name);
        if (step.op == '+')
        {
            const int from = messages.size();
            Plugin& plugin = create();
            // Each instance gets the list, since several of them become master later in the table.
            plugin.setCheckerLists({unitA}, {unitA});
            live[step.name] = &plugin;
            EXPECT_EQ(plugin.slot(), step.slot);
            // Slot 1 goes to the very first instance, which is master at once and sends no request
            // that could be served.
            if (step.slot != 1)
            {
                ASSERT_TRUE(tickUntil([&] { return served(step.slot, from); }));
            }
        }
        else
        {
            // Read before the instance is destroyed, as the pointer in live is dead afterwards.
            const int goneSlot = live.at(step.name)->slot();
            destroy(*live.at(step.name));
            live.erase(step.name);
            // One round is enough for the survivors to settle who is master and to release the
            // gone slot's unit.
            tickAll();
            // Entry 1 is the master's own unit.
            if (goneSlot != 1)
            {
                EXPECT_EQ(live.at(step.master)->data->GetUsedIp(goneSlot), "")
                    << "the gone slot's unit is free";
            }
        }

        // Sets drop duplicates, so a slot or folder used twice makes them smaller than live.
        std::set<int> slots;
        std::set<fs::path> folders;
        for (const auto& [name, plugin] : live)
        {
            slots.insert(plugin->slot());
            folders.insert(plugin->folder());
            EXPECT_EQ(plugin->data->isMaster.load(), name == step.master) << name;
        }
        EXPECT_EQ(slots.size(), live.size());
        EXPECT_EQ(folders.size(), live.size());

        // Every slave is still served: each asks again and is answered by the master.
        const int from = messages.size();
        for (const auto& [name, plugin] : live)
            if (name != step.master)
            {
                plugin->data->deviceSearchPending = true;
                plugin->data->ipListRequest = true;
            }
        // A list sent by another instance than the expected master would carry a different sender
        // and not be found.
        const int masterSlot = live.at(step.master)->slot();
        for (const auto& [name, plugin] : live)
            if (name != step.master)
            {
                const int slot = plugin->slot();
                EXPECT_TRUE(tickUntil(
                    [&] {
                        return messages.find({Code::freeUnits, masterSlot, slot}, from) >= 0;
                    }))
                    << name;
            }
        // Waits until the slaves are through, so that no request is left in the mailbox to disturb
        // the next step.
        ASSERT_TRUE(tickUntil(
            [&]
            {
                return std::all_of(live.begin(), live.end(),
                                   [&](const auto& entry) {
                                       return entry.first == step.master ||
                                              served(entry.second->slot(), from);
                                   });
            }));
    }
}

TEST_F(PluginCommunicationTest, TwentyInstancesComeAndGo)
{
    constexpr int count = 20;
    std::vector<Plugin*> created;
    for (int i = 0; i < count; ++i)
    {
        created.push_back(&create());
        created.back()->setCheckerLists({unitA}, {unitA});
    }
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(created[static_cast<size_t>(i)]->slot(), i + 1);
    // The 19 slaves share one mailbox and are served one after another, hence the longer limit.
    ASSERT_TRUE(tickUntil(
        [&]
        {
            for (int slot = 2; slot <= count; ++slot)
                if (!served(slot))
                    return false;
            return true;
        },
        20s));

    // Every other one goes, the master first, while the rest keep ticking.
    for (int i = 0; i < count; i += 2)
    {
        // Index i holds slot i + 1, so this removes slots 1, 3, 5 and so on up to 19, and slot 2
        // becomes master.
        destroy(*created[static_cast<size_t>(i)]);
        tickAll();
    }
    EXPECT_TRUE(created[1]->data->isMaster);
    const int from = messages.size();
    std::vector<int> newSlots;
    for (int i = 0; i < count / 2; ++i)
    {
        Plugin& plugin = create();
        plugin.setCheckerLists({unitA}, {unitA});
        newSlots.push_back(plugin.slot());
    }
    // The freed slots from 3 to 19 are filled first. That is nine, so the tenth instance gets 21,
    // and slot 1 stays empty although it is free.
    EXPECT_EQ(newSlots, (std::vector<int>{3, 5, 7, 9, 11, 13, 15, 17, 19, 21}));
    ASSERT_TRUE(tickUntil(
        [&] {
            return std::all_of(newSlots.begin(), newSlots.end(),
                               [&](int slot) { return served(slot, from); });
        },
        20s));
}

// With every slot taken, one more instance works alone and leaves the tables alone.
TEST_F(PluginCommunicationTest, AnInstanceBeyondTheLastSlotRunsOnItsOwn)
{
    for (int i = 0; i < PluginCommunication::lastSlot; ++i)
        create();
    Plugin& extra = create();
    // Slot 0 means the instance has no place in the tables. It acts as its own master without
    // being the one the others turn to.
    EXPECT_EQ(extra.slot(), 0);
    EXPECT_TRUE(extra.data->isMaster);
    // Numbers outside 1 to lastSlot give -1, which cannot be confused with the 0 of an empty
    // mailbox.
    EXPECT_EQ(extra.communication->GetMessage(0), -1);
    EXPECT_EQ(extra.communication->GetMessage(PluginCommunication::lastSlot + 1), -1);

    extra.data->SetMenuDeviceIp(1, unitA);
    extra.data->menuDeviceCount = 1;
    extra.communication->timerCallback();
    // The slave in slot 2 copies the menu list of the registered master, whose count is still 0. A
    // 1 here would mean that the extra instance had written into the shared tables.
    plugins[1]->communication->timerCallback();
    EXPECT_EQ(plugins[1]->data->menuDeviceCount, 0);
    const auto lines = newLogLines();
    EXPECT_EQ(lines.back(), "35:::Me is master");
    EXPECT_EQ(lines[lines.size() - 2], "35:::Plugin Count ist : 99");
}
} // namespace
