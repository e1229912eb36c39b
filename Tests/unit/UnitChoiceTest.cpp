/*
 * Tests what happens once the user answers or closes one of the dialogs that offer found units.
 * The fixture sets up a finished search with its request still raised, then a test passes an
 * answer to UnitChoice and looks at the state it shares with the client, the broadcast object and
 * the global data. A taken unit must reach all three addresses; otherwise they keep their old
 * values. Either way the search flags must be cleared. Further tests cover the dialog texts and
 * the cleaning of names received from the network.
 */
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/Broadcast/Broadcast.h"
#include "Modules/GlobalData/GlobalData.h"
#include "Modules/GlobalData/ProductDescription.h"
#include "Modules/LoadAndSafe/SafeAndLoad.h"
#include "Modules/TCPIP/TCPIP.h"
#include "Source/UnitChoice.h"
#include "TestEnvironment.h"

namespace
{
// This address is in neither the found list nor the discovery table, so an address that changed
// can be told from one that was kept.
constexpr const char* usualUnit = "10.0.0.50";
constexpr const char* usualSerial = "VC00000050";
constexpr const char* lastSwept = "10.0.0.3";

// Three found units (the third names a serial that is no serial) and, for the other-unit
// window, one unit in the discovery table; the instance was on usualUnit.
class UnitChoiceTest : public EmptySettingsTest
{
protected:
    // The base set-up must come first: it empties the settings tree, into which tcpip->SetIp then
    // writes the usual address.
    void SetUp() override
    {
        EmptySettingsTest::SetUp();
        data->isMaster = true;
        const char* ips[] = {"10.0.0.1", "10.0.0.2", lastSwept};
        const char* names[] = {"VC00000001", "VC00000002", "VC0000;003"};
        const char* deviceNames[] = {"Studio A", "", "Rack"};
        for (int i = 1; i <= 3; ++i)
        {
            data->SetFoundIp(i, ips[i - 1]);
            data->SetFoundName(i, names[i - 1]);
            data->SetFoundDeviceName(i - 1, deviceNames[i - 1]);
        }
        data->foundCount = 3;
        broadcast->SetIp(1, "10.0.0.9");
        broadcast->SetFoundName(1, "VC00000009");
        broadcast->SetLastIp(lastSwept);
        tcpip->SetIp(usualUnit);
        data->SetIp(usualUnit);
        data->LoadSerial(usualSerial);
        // As the searches leave it when they raise a request.
        data->deviceSearchPending = true;
        // Starts at 1 so that the cases can tell an answer that leaves it alone from one that
        // resets it to 0.
        data->deviceFinderRunning = 1;
        data->deviceDialogOpen = true;
    }

    // Members are built in the order of declaration, and each one takes earlier ones as arguments,
    // so this order must stay: product, data, files, tcpip, broadcast, choice.
    std::shared_ptr<ProductDescription> product = std::make_shared<ProductDescription>();
    std::shared_ptr<GlobalData> data = std::make_shared<GlobalData>(*product);
    std::shared_ptr<SafeAndLoad> files = std::make_shared<SafeAndLoad>(*data, *product);
    std::shared_ptr<TCPIP> tcpip = std::make_shared<TCPIP>(data, files, product);
    std::shared_ptr<Broadcast> broadcast = std::make_shared<Broadcast>(product->keyWord, data);
    UnitChoice choice{data, tcpip, broadcast, product};
};

struct AnswerCase
{
    // Also becomes the last part of the generated test's name, so it must be unique and consist of
    // letters and digits.
    const char* name;
    // Receives the fixture's own choice object, which exists only once the test runs; the table
    // itself is built earlier.
    std::function<int(UnitChoice&)> answer;
    // Set just before the answer, so a case can show the connection being dropped, made or left as
    // it was.
    bool connectedBefore;
    int returned;
    // Empty: no unit taken, every address stays as it was.
    std::string taken;
    std::string serial;
    bool connected, deviceInfoRequest;
    int deviceFinderRunning;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure
// instead of its raw bytes. It has to stay in the namespace of AnswerCase.
std::ostream& operator<<(std::ostream& out, const AnswerCase& c)
{
    return out << c.name;
}

// The fixture already derives from Test, so only the parameter interface is added here; it
// supplies GetParam.
class UnitChoiceAnswer : public UnitChoiceTest, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(UnitChoiceAnswer, WritesTheChoiceAndEndsTheSearch)
{
    const AnswerCase& c = GetParam();
    data->connected = c.connectedBefore;

    EXPECT_EQ(c.answer(choice), c.returned);

    // With nothing taken, each of the three places must still hold the value from the set-up, and
    // the last swept address differs from the other two.
    EXPECT_EQ(tcpip->GetIp(), c.taken.empty() ? usualUnit : c.taken);
    EXPECT_EQ(broadcast->GetLastIp(), c.taken.empty() ? lastSwept : c.taken);
    EXPECT_EQ(data->GetIp(), c.taken.empty() ? usualUnit : c.taken);
    EXPECT_EQ(data->GetSerial(), c.serial);
    EXPECT_EQ(data->connected, c.connected);
    EXPECT_EQ(data->deviceInfoRequest, c.deviceInfoRequest);
    EXPECT_EQ(data->deviceFinderRunning, c.deviceFinderRunning);
    EXPECT_FALSE(data->deviceSearchPending);
    EXPECT_FALSE(data->deviceDialogOpen);
    // Compares the whole log, so the answer must write this entry exactly once and nothing else
    // may be logged during set-up or answer.
    EXPECT_EQ(logEntries(product->name), std::vector<std::string>{"100:::device finder done gesetzt"});
}

using Kind = UnitChoice::Kind;

// The first argument is 1 for OK and 0 otherwise, the second a zero-based list index: (1, 1) takes
// 10.0.0.2. The chooser without OK ignores the index and takes the first entry, so (0, 2) gives
// 10.0.0.1. Index 3 is past the three units and gives -1. Only the "where is" dialogs take over a
// serial, and "VC0000;003" is refused, so the usual one stays. Taking from the found list leaves
// deviceFinderRunning at 1; the other outcomes reset it to 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, UnitChoiceAnswer,
    ::testing::Values(AnswerCase{"ChooseDeviceOkTakesTheSelectedEntry",
                                 [](UnitChoice& u) { return u.ChooseDeviceAnswered(1, 1); }, false, 1,
                                 "10.0.0.2", usualSerial, true, true, 1},
                      AnswerCase{"ChooseDeviceWithoutOkTakesTheFirstEntry",
                                 [](UnitChoice& u) { return u.ChooseDeviceAnswered(0, 2); }, false, 1,
                                 "10.0.0.1", usualSerial, true, true, 1},
                      AnswerCase{"ChooseDeviceBeyondTheListTakesNothing",
                                 [](UnitChoice& u) { return u.ChooseDeviceAnswered(1, 3); }, false, -1, "",
                                 usualSerial, false, false, 0},
                      AnswerCase{"DevicesOccupiedOkTakesTheSelectedEntry",
                                 [](UnitChoice& u) { return u.DevicesOccupiedAnswered(1, 2); }, false, 1,
                                 lastSwept, usualSerial, true, true, 1},
                      AnswerCase{"WhereIsMyDeviceOkTakesTheEntryAndItsSerial",
                                 [](UnitChoice& u) { return u.WhereIsMyDeviceAnswered(1, 0); }, false, 1,
                                 "10.0.0.1", "VC00000001", true, true, 1},
                      AnswerCase{"WhereIsMyDeviceOkKeepsTheSerialWhenTheEntryHasNone",
                                 [](UnitChoice& u) { return u.WhereIsMyDeviceAnswered(1, 2); }, false, 1,
                                 lastSwept, usualSerial, true, true, 1},
                      AnswerCase{"WhereIsMyDeviceCancelGoesOnWithTheUnitItHad",
                                 [](UnitChoice& u) { return u.WhereIsMyDeviceAnswered(0, 1); }, false, -1, "",
                                 usualSerial, true, true, 0},
                      AnswerCase{"WhereIsMyFriendOkTakesTheUnitThatAnswered",
                                 [](UnitChoice& u) { return u.WhereIsMyFriendAnswered(true); }, false, 1,
                                 "10.0.0.9", "VC00000009", true, true, 0},
                      AnswerCase{"WhereIsMyFriendCancelDisconnects",
                                 [](UnitChoice& u) { return u.WhereIsMyFriendAnswered(false); }, true, -1, "",
                                 usualSerial, false, false, 0},
                      AnswerCase{"ClosedWhereIsMyFriendIsItsCancel",
                                 [](UnitChoice& u)
                                 {
                                     // Closing must end like the Cancel button: an existing
                                     // connection is dropped. The lambda supplies the -1 itself so
                                     // that the shared check on the returned value still holds.
                                     u.Cancelled(Kind::whereIsMyFriend);
                                     return -1;
                                 },
                                 true, -1, "", usualSerial, false, false, 0},
                      AnswerCase{"ClosedWhereIsMyDeviceIsItsCancel",
                                 [](UnitChoice& u)
                                 {
                                     // Here Cancel means going on with the usual unit, so
                                     // connected turns from false to true and the device info is
                                     // requested.
                                     u.Cancelled(Kind::whereIsMyDevice);
                                     return -1;
                                 },
                                 false, -1, "", usualSerial, true, true, 0},
                      AnswerCase{"ClosedChooseDeviceTakesNothingAndKeepsTheConnectionState",
                                 [](UnitChoice& u)
                                 {
                                     // This dialog has no Cancel button. Closing it ends the
                                     // search but neither drops the connection nor requests device
                                     // info.
                                     u.Cancelled(Kind::chooseDevice);
                                     return -1;
                                 },
                                 true, -1, "", usualSerial, true, false, 0}),
    [](const ::testing::TestParamInfo<AnswerCase>& testCase) { return testCase.param.name; });

TEST_F(UnitChoiceTest, TakenAddressGoesToTheAddressFile)
{
    // The set-up has already stored the usual address through the same client, so this shows the
    // slot and the file being replaced, not just filled.
    choice.ChooseDeviceAnswered(1, 1);
    EXPECT_EQ(data->GetUsedIp(1), "10.0.0.2");
    EXPECT_EQ(readWholeFile(testAppData() / "Quorvane" / "Vellacor" / "1" / "IP.txt"), "10.0.0.2");
}

TEST_F(UnitChoiceTest, WithoutAUnitEveryOkEndsTheSearchWithoutOne)
{
    // Only the count is reset; the three entries keep their texts. Index 0 must therefore be
    // refused because of the count, not because the entry is blank.
    data->foundCount = 0;
    // The other-unit window draws on this table entry instead of the found list, so both have to
    // be empty before HasUnits is false.
    broadcast->SetIp(1, "");
    EXPECT_FALSE(choice.HasUnits());
    EXPECT_EQ(choice.ChooseDeviceAnswered(1, 0), -1);
    // Index -1 stands for no selected row and must not be used to read an entry.
    EXPECT_EQ(choice.WhereIsMyDeviceAnswered(1, -1), -1);
    EXPECT_EQ(choice.WhereIsMyFriendAnswered(true), -1);
    EXPECT_EQ(tcpip->GetIp(), usualUnit);
    EXPECT_EQ(data->GetIp(), usualUnit);
    EXPECT_FALSE(data->connected);
    EXPECT_FALSE(data->deviceSearchPending);
    EXPECT_EQ(data->deviceFinderRunning, 0);
    EXPECT_FALSE(data->deviceDialogOpen);
}

TEST_F(UnitChoiceTest, TextsOfEachDialog)
{
    const auto texts = [this](Kind kind) { return choice.TextsFor(kind); };
    const juce::StringArray ips{"10.0.0.1", "10.0.0.2", lastSwept};

    auto chooser = texts(Kind::chooseDevice);
    EXPECT_EQ(chooser.title, "More then one device found");
    EXPECT_EQ(chooser.message, "More then one device was found, please choose one");
    EXPECT_EQ(chooser.items, ips);
    EXPECT_EQ(chooser.buttons, juce::StringArray{"OK"});

    auto occupied = texts(Kind::devicesOccupied);
    EXPECT_EQ(occupied.title, "More then one device found");
    EXPECT_EQ(occupied.message,
              "All Vellacor are occupied, but if u want u can connect again on one of these :");
    EXPECT_EQ(occupied.items, ips);
    EXPECT_EQ(occupied.buttons, juce::StringArray{"OK"});

    auto whereIs = texts(Kind::whereIsMyDevice);
    EXPECT_EQ(whereIs.title, "Where is my Vellacor");
    EXPECT_EQ(whereIs.message,
              "The Vellacor which you normally take couldn't be found, but there are were more than "
              "those found. Do you want to connect with one of them? ");
    // The second unit has no device name, which leaves two spaces before "Serial". The third
    // serial is listed as received, although it is not accepted as a serial when that unit is
    // taken.
    EXPECT_EQ(whereIs.items, juce::StringArray({"Device Name : Studio A Serial : VC00000001 Ip : 10.0.0.1",
                                                "Device Name :  Serial : VC00000002 Ip : 10.0.0.2",
                                                "Device Name : Rack Serial : VC0000;003 Ip : 10.0.0.3"}));
    EXPECT_EQ(whereIs.buttons, juce::StringArray({"OK", "Cancel"}));

    // A slave instance lists the same units.
    data->isMaster = false;
    EXPECT_EQ(texts(Kind::whereIsMyDevice).items, whereIs.items);

    auto friendly = texts(Kind::whereIsMyFriend);
    EXPECT_EQ(friendly.title, "Where is my Friend?");
    EXPECT_EQ(friendly.message,
              "The Vellacor which you normally use couldn't be found, but another Vellacor was "
              "found. Do you want to connect to this one?");
    // This dialog spells its button "Ok" where the others use "OK"; the comparison is
    // case-sensitive.
    EXPECT_EQ(friendly.buttons, juce::StringArray({"Ok", "Cancel"}));
}

// Repeats a whole multi-byte UTF-8 sequence, which the std::string fill constructor cannot do
// because it repeats a single char.
std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST_F(UnitChoiceTest, NetworkTextsAreShownPlainAndCut)
{
    const juce::String replacement = juce::String::charToString(0xFFFD);
    struct Case
    {
        std::string text;
        juce::String shown;
    };
    // Control characters and the direction override become spaces, while markup such as <b> stays
    // as plain text. The cut counts characters after replacement: "A", one U+FFFD and 38 more "A"
    // make 40. Overlong forms, an encoded surrogate and a sequence that breaks off each give a
    // single U+FFFD. Some literals are split because a hex escape takes in every hex digit that
    // follows: "\x7fb" would be one escape.
    const Case cases[] = {
        {"Rack\n2\t<b>", "Rack 2 <b>"},
        {"a\x7f"
         "b",
         "a b"},
        {"Z\xe2\x80\xae"
         "evil",
         "Z evil"}, // right-to-left override
        {"K\xc3\xb6ln", juce::String::fromUTF8("K\xc3\xb6ln")},
        {std::string(60, 'x'), juce::String::repeatedString("x", UnitChoice::maxShownLength)},
        // 40 whole characters, however many bytes each takes.
        {std::string(41, 'x') + "\xC3\xA9", juce::String::repeatedString("x", UnitChoice::maxShownLength)},
        {repeated("\xC2\xB0", 50), juce::String::fromUTF8(repeated("\xC2\xB0", 40).c_str())},
        {repeated("\xF0\x9F\x8E\x9B", 41), juce::String::fromUTF8(repeated("\xF0\x9F\x8E\x9B", 40).c_str())},
        // Invalid bytes are shown as U+FFFD, one for each broken sequence.
        {"\xC3", replacement},
        {"A\xC0\x80" + std::string(400, 'A') + " VELLACOR",
         "A" + replacement + juce::String::repeatedString("A", UnitChoice::maxShownLength - 2)},
        {"a\xE0\x80\x80"
         "b",
         "a" + replacement + "b"},
        {"a\xF0\x80\x80\x80"
         "b",
         "a" + replacement + "b"},
        {"a\xED\xA0\x80"
         "b",
         "a" + replacement + "b"},
        {"Salle \xF0\x9F\x8E", "Salle " + replacement},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnitChoice::PlainText(c.text), c.shown) << c.text;

    // The limit applies to the name alone, not to the joined line: 100 letters shrink to 40, the
    // line break is gone, and the serial and address still follow in full.
    data->SetFoundDeviceName(0, std::string(100, 'N') + "\r\n");
    const auto item = choice.TextsFor(Kind::whereIsMyDevice).items[0];
    EXPECT_EQ(item, "Device Name : " + juce::String::repeatedString("N", UnitChoice::maxShownLength) +
                        " Serial : VC00000001 Ip : 10.0.0.1");
}
} // namespace
