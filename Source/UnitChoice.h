// What the unit-choice dialogs show and what each answer does: their texts and lists, built
// from the units a search found, and the writes into GlobalData, the HTTP client and the
// discovery object. No component lives here; UnitChoiceDialogs shows these texts and reports
// the answers back. Holds shared ownership, so an answer that comes late is still safe.
#pragma once

#include <memory>
#include <string>

#include <juce_core/juce_core.h>

class Broadcast;
class GlobalData;
class ProductDescription;
class TCPIP;

class UnitChoice
{
public:
    enum class Kind
    {
        chooseDevice,
        whereIsMyDevice,
        whereIsMyFriend,
        devicesOccupied
    };

    struct Texts
    {
        juce::String title, message;
        juce::StringArray items, buttons;
    };

    // Network texts in a list entry are cut to this many characters.
    static constexpr int maxShownLength = 40;

    UnitChoice(std::shared_ptr<GlobalData> globalData, std::shared_ptr<TCPIP> tcpip,
               std::shared_ptr<Broadcast> broadcast, std::shared_ptr<ProductDescription> productDescription);

    Texts TextsFor(Kind kind) const;
    // Whether the lists have a unit to offer; without one the search ends at once (EndWithoutUnit).
    bool HasUnits() const;

    // result: the button's value (1 "OK", 0 "Cancel" or none); index: the selected list entry.
    // Each returns 1 when a unit was taken, -1 when none was.
    int ChooseDeviceAnswered(int result, int index);
    int DevicesOccupiedAnswered(int result, int index);
    int WhereIsMyDeviceAnswered(int result, int index);
    int WhereIsMyFriendAnswered(bool ok);
    // The window went without an answer (closed, or the instance ends): the dialog's "Cancel";
    // a dialog that has none takes no unit.
    void Cancelled(Kind kind);
    // Ends the search without taking a unit; the connection state stays as it was.
    void EndWithoutUnit();

    // A text from the network as a list shows it (PlainNetworkText): invalid bytes become
    // U+FFFD, control characters blanks, cut to maxShownLength whole characters.
    static juce::String PlainText(const std::string& text);

private:
    int listCount() const;
    juce::StringArray foundIpItems() const;
    juce::StringArray unitItems() const;
    // The found unit behind list entry index (0-based); empty when there is none.
    std::string foundIpAt(int index) const;
    int takeListEntry(int result, int index);
    void takeAddress(const std::string& address);
    void storeSerialIfValid(const std::string& serial);
    void markConnected();

    const std::shared_ptr<GlobalData> globalData;
    const std::shared_ptr<TCPIP> tcpip;
    const std::shared_ptr<Broadcast> broadcast;
    const std::shared_ptr<ProductDescription> productDescription;
};
