// One whole unit search on the bench: the test runs in vlc-dut, simulated units in vlc-unit1
// and vlc-unit2. Asserts on what each unit saw, IP.txt, the shared record and the log.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/Broadcast/Broadcast.h"
#include "Modules/DeviceFinder/DeviceFinder.h"
#include "Modules/GlobalData/GlobalData.h"
#include "Modules/GlobalData/ProductDescription.h"
#include "Modules/GlobalData/WriteLog.h"
#include "Modules/LoadAndSafe/SafeAndLoad.h"
#include "Modules/TCPIP/TCPIP.h"
#include "SimulatedUnit.h"
#include "TestEnvironment.h"

namespace
{
// Parallel to unitAddresses: unit i runs at unitAddresses[i] with unitSerials[i], which is how the
// test knows the serial of the unit that was taken.
const juce::StringArray unitSerials{"VC12345678", "VC87654321"};
const char* const unitAddresses[] = {Bench::unit1, Bench::unit2};

// "code:::message" of every entry of a device's log; messages may span lines (unit replies).
std::vector<std::string> logMessages(const std::string& device)
{
    std::vector<std::string> entries;
    // Read as a whole and split at the end marker instead of by lines, because a logged unit reply
    // contains line breaks of its own.
    const std::string text = readWholeFile(std::filesystem::u8path(logFilePath(device)));
    const std::string end = ":::\n";
    // Text after the last end marker is not a complete entry and is left out.
    for (std::size_t start = 0, stop; (stop = text.find(end, start)) != std::string::npos;
         start = stop + end.size())
    {
        const std::string entry = text.substr(start, stop - start); // code:::message:::file:::line
        // Cuts the last two fields, searching from the back so that a ":::" inside the message
        // survives. From "35:::Device gefunden :::F:::12" the first search finds the mark before
        // 12, the second the one before F, and "35:::Device gefunden " remains.
        const auto line = entry.rfind(":::");
        entries.push_back(entry.substr(0, entry.rfind(":::", line - 1)));
    }
    return entries;
}

// What a unit saw, in order: "probe" for a connection closed without a request, else the path.
std::vector<std::string> wireOf(const SimulatedUnit& unit)
{
    std::vector<std::string> wire;
    // Other events are skipped, and so are closes for another reason: a connection that carried a
    // request already appears through its path.
    for (const auto& record : unit.events())
    {
        if (record["event"].toString() == "request")
            wire.push_back(record["path"].toString().toStdString());
        else if (record["event"].toString() == "close" &&
                 record["reason"].toString() == "peer closed before a request")
            wire.push_back("probe");
    }
    return wire;
}

// The simulator records a probe's close a moment after the search has moved on: wait for it.
std::vector<std::string> settledWireOf(const SimulatedUnit& unit, const std::vector<std::string>& expected)
{
    auto wire = wireOf(unit);
    // At most 40 x 25 ms = 1 s. The last state is returned even if it never matched, so the
    // caller's comparison shows what the unit really saw.
    for (int attempt = 0; attempt < 40 && wire != expected; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        wire = wireOf(unit);
    }
    return wire;
}

std::string firstReplyOf(const SimulatedUnit& unit)
{
    const auto replies = unit.events("reply");
    // Empty when the unit sent no reply, which spares the callers a check before front().
    return replies.empty() ? std::string() : replies.front()["bytes"].toString().toStdString();
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Fixture for whole searches. It builds the same objects a DeviceFinder is given, all working on
// one GlobalData, so a test can prepare the state before the search and read the outcome from the
// same record afterwards.
class DeviceFinderNetns : public EmptySettingsTest
{
protected:
    void SetUp() override
    {
        // The base class sets up first; the fixture's own state is put on top of it.
        EmptySettingsTest::SetUp();
        data->isMaster = true;
    }

    std::filesystem::path ipFile() const
    {
        return std::filesystem::u8path(files->InstanceFolder()) / "IP.txt";
    }

    void storeAddress(const std::string& address) const
    {
        // The folder may not exist yet at this point, and an ofstream does not create folders.
        std::filesystem::create_directories(ipFile().parent_path());
        // Written without a line break, as the tests compare the file with the bare address. The
        // temporary stream closes at the end of the statement, so the content is complete before a
        // search reads it.
        std::ofstream(ipFile()) << address;
    }

    // Keep this order: each member is built from the ones above it. The key word for the sweep
    // comes from the product here, not from a literal.
    std::shared_ptr<ProductDescription> product = std::make_shared<ProductDescription>();
    std::shared_ptr<GlobalData> data = std::make_shared<GlobalData>(*product);
    std::shared_ptr<SafeAndLoad> files = std::make_shared<SafeAndLoad>(*data, *product);
    std::shared_ptr<TCPIP> tcpip = std::make_shared<TCPIP>(data, files, product);
    std::shared_ptr<Broadcast> broadcast = std::make_shared<Broadcast>(product->keyWord, data);
};

// How a search ends. connected and nothing finish the search inside findDevice; the other three
// each raise one request flag for a dialog and leave the search pending.
enum class Outcome
{
    connected,
    nothing,
    oneOtherDevice,
    moreThanOne,
    chooseDevice
};

// Whether the search swept the subnets by broadcast.
enum class Sweep
{
    none,
    ran
};

// One row of the search table: the state before the search, the fault the units play, and what
// must be seen afterwards on the wire, in IP.txt, in the shared record and in the log. Rows are
// filled by position, so a new field has to go at the end with a default or be added to every row.
struct SearchCase
{
    // Also becomes the test's name, reduced to letters and digits, so two titles must differ in
    // more than spaces and punctuation.
    const char* title;
    std::string storedAddress; // empty: no IP.txt
    std::string knownSerial;
    // From 0 to 2, as there are two serials and two addresses to hand out.
    int units;
    std::string fault; // control command for every unit
    int result;
    Outcome outcome;
    Sweep sweep;
    // Per unit in the order the sweep recorded them (started order when there was no sweep).
    std::vector<std::vector<std::string>> wire;
    // "#k": the k-th unit in that order; else the literal address.
    std::string addressAfter;
    std::vector<std::string> log; // "{reply}": unit #1's first reply
    // The limits on the search's duration; a row that leaves them out accepts anything under 12 s.
    double minSeconds = 0.0;
    double maxSeconds = 12.0;
};

// These strings and lists must stay above searchCases. Globals of one source file are initialised
// in the order they are defined, and the table copies them.
const std::string doneLine = "100:::device finder done gesetzt";
const std::string notRightLine =
    "121:::Could load a ip and a device is answering but has not the right device name or serien number";
// Must match the simulator's reply byte for byte, as the log quotes it. The headers take 90 bytes
// and the body 46, so lengthLine turns it into "length is 136".
const std::string reply404 = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 46\r\n"
                             "Connection: close\r\n\r\n<html><body>Error 404: Not Found</body></html>";
// The patterns a unit sees per check: taken for a unit that gets connected, checkedOnly for a
// valid answer that is not taken, invalidReply for a bad /dinfo, which is followed by one more
// probe. A unit checked at its stored address and again after the sweep shows two patterns in a
// row.
const std::vector<std::string> taken = {"probe", "/dinfo", "/dinfo", "/info"};
const std::vector<std::string> checkedOnly = {"probe", "/dinfo"};
const std::vector<std::string> invalidReply = {"probe", "/dinfo", "probe"};
const std::vector<std::string> untouched = {};

std::string lengthLine(const std::string& reply)
{
    // The reply is quoted in full, line breaks included, so the resulting log entry spans several
    // lines.
    return "101:::Error in CheckRightDevice, length is " + std::to_string(reply.size()) +
           " returned = " + reply + " 1";
}

// The number before "CheckAndLoad Result" tells how the stored address fared: 1 for a good unit,
// -1 for an answer that was not accepted, -2 for no connection, -4 for no IP.txt. Example with one
// 404: the stored address gives probe, /dinfo, probe and -1; the fault is then used up, so the
// sweep's check runs through as probe, /dinfo, /dinfo, /info and the search returns 1.
const SearchCase searchCases[] = {
    {"stored address of a good unit",
     Bench::unit1,
     "",
     1,
     "",
     1,
     Outcome::connected,
     Sweep::none,
     {taken},
     Bench::unit1,
     {"1:::CheckAndLoad Result", "35:::Device gefunden ", doneLine}},
    {"no IP.txt and one unit",
     "",
     "",
     1,
     "",
     1,
     Outcome::connected,
     Sweep::ran,
     {taken},
     Bench::unit1,
     {"-4:::CheckAndLoad Result", "35::: Mit Broadcast Device gefunden ", doneLine}},
    {"no IP.txt and no unit",
     "",
     "",
     0,
     "",
     -1,
     Outcome::nothing,
     Sweep::ran,
     {},
     "",
     {"-4:::CheckAndLoad Result", doneLine}},
    {"two units, no serial known: the first is taken",
     "",
     "",
     2,
     "",
     1,
     Outcome::connected,
     Sweep::ran,
     {taken, untouched},
     "#1",
     {"-4:::CheckAndLoad Result", "35::: Mit Broadcast Device gefunden ", doneLine}},
    {"a known serial, two other units",
     "",
     "VC00000000",
     2,
     "",
     1,
     Outcome::chooseDevice,
     Sweep::ran,
     {checkedOnly, checkedOnly},
     "#2",
     {"-4:::CheckAndLoad Result"}},
    {"a known serial, the stored unit has another",
     Bench::unit1,
     "VC00000000",
     1,
     "",
     1,
     Outcome::oneOtherDevice,
     Sweep::ran,
     {{"probe", "/dinfo", "probe", "/dinfo"}},
     Bench::unit1,
     {"-1:::CheckAndLoad Result"}},
    {"two units, neither with a valid /dinfo",
     "",
     "",
     2,
     R"({"cmd": "fault", "mode": "error404", "path": "/dinfo"})",
     1,
     Outcome::moreThanOne,
     Sweep::ran,
     {invalidReply, invalidReply},
     "#2",
     {"-4:::CheckAndLoad Result", "101:::Error in CheckRightDevice, find 404", lengthLine(reply404),
      "101:::Error in CheckRightDevice, find 404", lengthLine(reply404)}},
    {"a 199-byte /dinfo is no unit's answer",
     Bench::unit1,
     "",
     1,
     R"({"cmd": "fault", "mode": "short", "bytes": 199, "path": "/dinfo"})",
     -1,
     Outcome::nothing,
     Sweep::ran,
     {{"probe", "/dinfo", "probe", "probe", "/dinfo", "probe"}},
     Bench::unit1,
     {"101:::Error in CheckRightDevice, length is 199 returned = {reply} 1", notRightLine,
      "-1:::CheckAndLoad Result", "101:::Error in CheckRightDevice, length is 199 returned = {reply} 1",
      doneLine}},
    {"Error 404 at the stored address, the sweep finds the unit again",
     Bench::unit1,
     "",
     1,
     R"({"cmd": "fault", "mode": "error404", "path": "/dinfo", "count": 1})",
     1,
     Outcome::connected,
     Sweep::ran,
     {{"probe", "/dinfo", "probe", "probe", "/dinfo", "/dinfo", "/info"}},
     Bench::unit1,
     {"101:::Error in CheckRightDevice, find 404", lengthLine(reply404), notRightLine,
      "-1:::CheckAndLoad Result", "35::: Mit Broadcast Device gefunden ", doneLine}},
    {"port 80 refused",
     Bench::unit1,
     "",
     1,
     R"({"cmd": "fault", "mode": "refuse"})",
     -2,
     Outcome::nothing,
     Sweep::ran,
     {untouched},
     Bench::unit1,
     {"-2:::CheckAndLoad Result", doneLine}},
    {"a silent-drop address: three probes of 5 s",
     Bench::silentDrop,
     "",
     0,
     "",
     -1,
     Outcome::nothing,
     Sweep::ran,
     {},
     Bench::silentDrop,
     {"-2:::CheckAndLoad Result", doneLine},
     15.0,
     20.0},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SearchCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.title;
}

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DeviceSearch : public DeviceFinderNetns, public ::testing::WithParamInterface<SearchCase>
{
};

TEST_P(DeviceSearch, EndsAsExpected)
{
    const SearchCase& c = GetParam();
    std::vector<std::unique_ptr<SimulatedUnit>> units;
    // The units run, with their faults active, before the search starts; otherwise its first probe
    // could meet a unit that is absent or still healthy.
    for (int i = 0; i < c.units; ++i)
    {
        units.push_back(std::make_unique<SimulatedUnit>("vlc-unit" + std::to_string(i + 1), unitAddresses[i],
                                                        juce::StringArray{"--serial", unitSerials[i]}));
        ASSERT_TRUE(units.back()->running());
        if (!c.fault.empty())
        {
            // The simulator's answer is checked, as a fault it did not accept would make the row
            // test something else.
            ASSERT_TRUE(units.back()->command(c.fault)["ok"]);
        }
    }
    if (!c.storedAddress.empty())
        storeAddress(c.storedAddress);
    data->LoadSerial(c.knownSerial);
    data->checkerIdle = false; // the search must leave the checker's flag alone

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DeviceFinder(tcpip, broadcast, product, data).findDevice(), c.result);
    const double seconds = secondsSince(start);
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LT(seconds, c.maxSeconds);

    // The units (their indices) in the order the sweep recorded them.
    std::vector<std::size_t> sweepOrder;
    // The table counts from 1, the units from 0. If unit 1 answered ahead of unit 0, sweepOrder is
    // {1, 0}, and "#1" in the row means vlc-unit2.
    for (int i = 1; i <= broadcast->GetCount(); ++i)
        for (std::size_t u = 0; u < units.size(); ++u)
            if (units[u]->address == broadcast->GetIpAt(i))
                sweepOrder.push_back(u);
    // Appends the units the sweep did not record. Without a sweep that is all of them, in the
    // order they were started.
    for (std::size_t u = 0; u < units.size(); ++u)
        if (std::find(sweepOrder.begin(), sweepOrder.end(), u) == sweepOrder.end())
            sweepOrder.push_back(u);
    std::vector<const SimulatedUnit*> order;
    for (const auto u : sweepOrder)
        order.push_back(units[u].get());
    // Stops here on a mismatch, because the loop below indexes wire by the units' count.
    ASSERT_EQ(order.size(), c.wire.size());
    for (std::size_t k = 0; k < order.size(); ++k)
    {
        EXPECT_EQ(settledWireOf(*order[k], c.wire[k]), c.wire[k])
            << "unit #" << k + 1 << " " << order[k]->address;
        // A unit receives discovery datagrams exactly when a sweep ran, so both directions are
        // checked in one comparison.
        EXPECT_EQ(order[k]->events("udp_in").empty(), c.sweep == Sweep::none) << order[k]->address;
    }

    std::string address = c.addressAfter;
    // "#2" becomes stoi("2") - 1 = 1, the second entry of order. A literal address or an empty
    // string passes through unchanged.
    if (address.rfind('#', 0) == 0)
        address = order[static_cast<std::size_t>(std::stoi(address.substr(1)) - 1)]->address;
    EXPECT_EQ(readWholeFile(ipFile()), address);

    const bool connected = c.outcome == Outcome::connected;
    // True for the three outcomes that need the user: oneOtherDevice, moreThanOne and
    // chooseDevice.
    const bool dialog = !connected && c.outcome != Outcome::nothing;
    EXPECT_EQ(data->connected, connected);
    EXPECT_EQ(data->deviceInfoRequest, connected);
    // All three request flags are checked in every row, so a search that raises a second one by
    // mistake fails.
    EXPECT_EQ(data->oneOtherDeviceRequest, c.outcome == Outcome::oneOtherDevice);
    EXPECT_EQ(data->moreThanOneRequest, c.outcome == Outcome::moreThanOne);
    EXPECT_EQ(data->chooseDeviceRequest, c.outcome == Outcome::chooseDevice);
    // A dialog finishes the search; everything else is finished here.
    EXPECT_EQ(data->deviceSearchPending, dialog);
    EXPECT_EQ(data->deviceFinderRunning, dialog ? 1 : 0);
    EXPECT_FALSE(data->checkerIdle);
    if (connected)
    {
        EXPECT_EQ(data->GetIp(), address);
        // The unit taken is the first in the sweep's order, or the only one when the stored
        // address was good.
        EXPECT_EQ(data->GetSerial(), unitSerials[static_cast<int>(sweepOrder.front())].toStdString());
        EXPECT_EQ(data->devicePort, 49152);
    }
    else
        EXPECT_EQ(data->GetSerial(), c.knownSerial);
    if (c.outcome == Outcome::oneOtherDevice || c.outcome == Outcome::chooseDevice)
        for (std::size_t k = 0; k < order.size(); ++k)
        {
            // The expected name is "Vellacor " and the last part of the address: an address ending
            // in .7 would give "Vellacor 7".
            const std::string name = "Vellacor " + order[k]->address.substr(order[k]->address.rfind('.') + 1);
            // The two lists count differently: GetFoundDeviceName from 0, GetFoundName from 1. The
            // second is filled only when there is more than one unit.
            EXPECT_EQ(data->GetFoundDeviceName(static_cast<int>(k)), name);
            EXPECT_EQ(data->GetFoundName(static_cast<int>(k) + 1), c.units > 1 ? name : "");
        }

    std::vector<std::string> expectedLog = c.log;
    const std::string reply = order.empty() ? std::string() : firstReplyOf(*order.front());
    for (auto& line : expectedLog)
        if (const auto at = line.find("{reply}"); at != std::string::npos)
        {
            ASSERT_EQ(reply.size(), 199u);
            EXPECT_NE(reply.find(product->keyWord), std::string::npos)
                << "the key word alone does not make it valid";
            // 7 is the length of "{reply}".
            line.replace(at, 7, reply);
        }
    // The whole log is compared, so an extra, missing or reordered entry fails as well.
    EXPECT_EQ(logMessages(product->name), expectedLog);
}

// GoogleTest accepts no spaces or punctuation in a test name, so "port 80 refused" becomes
// "port80refused". The names must also be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceSearch, ::testing::ValuesIn(searchCases),
                         [](const ::testing::TestParamInfo<SearchCase>& caseInfo)
                         {
                             std::string name;
                             for (const char ch : std::string(caseInfo.param.title))
                                 if (std::isalnum(static_cast<unsigned char>(ch)))
                                     name += ch;
                             return name;
                         });

TEST_F(DeviceFinderNetns, AnUnreadableSerialNeverReplacesTheKnownOne)
{
    // The known serial and the unit's are the same, so the unit passes the check and is connected.
    // Reading the serial again afterwards fails, with a log line, and the known one must stay.
    SimulatedUnit unit("vlc-unit1", Bench::unit1, {"--serial", "VC1234;678"});
    ASSERT_TRUE(unit.running());
    storeAddress(Bench::unit1);
    data->LoadSerial("VC1234;678");

    EXPECT_EQ(DeviceFinder(tcpip, broadcast, product, data).findDevice(), 1);
    // /info is still requested, so the unusable serial doesn't cut the sequence short.
    EXPECT_EQ(settledWireOf(unit, taken), taken);
    EXPECT_TRUE(data->connected);
    EXPECT_EQ(data->GetSerial(), "VC1234;678");
    EXPECT_EQ(logMessages(product->name),
              (std::vector<std::string>{"1:::CheckAndLoad Result", "35:::Device gefunden ",
                                        "101:::Error in GetSerialFromDevice, no valid serial in the reply",
                                        doneLine}));
}

TEST_F(DeviceFinderNetns, AnExitRequestEndsTheProbesOfASilentAddress)
{
    storeAddress(Bench::silentDrop);
    std::thread exit(
        [this]
        {
            // Falls inside the first 5 s probe. A second probe would take the search to about 10
            // s, which the 6 s limit below rules out.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            data->pleaseExit = true;
        });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DeviceFinder(tcpip, broadcast, product, data).findDevice(), -1);
    exit.join();
    // The probe under way runs out its 5 s; no further probe and no sweep follow.
    EXPECT_LT(secondsSince(start), 6.0);
    // The early end still has to clear the running count and the pending flag, as a finished
    // search does.
    EXPECT_EQ(data->deviceFinderRunning, 0);
    EXPECT_FALSE(data->deviceSearchPending);
    EXPECT_EQ(logMessages(product->name), (std::vector<std::string>{"-2:::CheckAndLoad Result", doneLine}));
    // The forced quit is logged under another name than the product's. Only this one entry is
    // counted, so other lines in that log don't matter.
    const auto quit = logMessages("Dalmoricon");
    EXPECT_EQ(std::count(quit.begin(), quit.end(), "0:::DeviceFinderForceQuit1"), 1);
}
} // namespace
