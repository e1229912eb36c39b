/*
 * Builds the dialog texts from the units a search found and carries each answer into the state the
 * rest of the program reads. An accepted entry is looked up again by its index, its address goes
 * to the HTTP client, the discovery object and GlobalData, and the instance is marked connected.
 * Each path then reports the search as done and lowers deviceDialogOpen. List entries count from 0
 * while the found addresses count from 1, so the lookups add one.
 */
#include "UnitChoice.h"

#include <algorithm>

#include "../Modules/Broadcast/Broadcast.h"
#include "../Modules/GlobalData/GlobalData.h"
#include "../Modules/GlobalData/Ipv4Text.h"
#include "../Modules/GlobalData/ProductDescription.h"
#include "../Modules/TCPIP/TCPIP.h"
#include "../Modules/TCPIP/UnitProtocol.h"
#include "PlainNetworkText.h"

UnitChoice::UnitChoice(std::shared_ptr<GlobalData> data, std::shared_ptr<TCPIP> client,
                       std::shared_ptr<Broadcast> sweep, std::shared_ptr<ProductDescription> product)
    : globalData(std::move(data)), tcpip(std::move(client)), broadcast(std::move(sweep)),
      productDescription(std::move(product))
{
}

UnitChoice::Texts UnitChoice::TextsFor(Kind kind) const
{
    const juce::String name(productDescription->name);
    switch (kind)
    {
    case Kind::chooseDevice:
        return {"More then one device found",
                "More then one device was found, please choose one",
                foundIpItems(),
                {"OK"}};
    case Kind::devicesOccupied:
        return {"More then one device found",
                "All " + name + " are occupied, but if u want u can connect again on one of these :",
                foundIpItems(),
                {"OK"}};
    case Kind::whereIsMyDevice:
        return {
            "Where is my " + name,
            "The " + name +
                " which you normally take couldn't be found, but there are were more than those found. Do "
                "you want to connect with one of them? ",
            unitItems(),
            {"OK", "Cancel"}};
    case Kind::whereIsMyFriend:
        return {"Where is my Friend?",
                "The " + name + " which you normally use couldn't be found, but another " + name +
                    " was found. Do you want to connect to this one?",
                {},
                {"Ok", "Cancel"}};
    }
    return {};
}

bool UnitChoice::HasUnits() const
{
    return listCount() > 0;
}

int UnitChoice::ChooseDeviceAnswered(int result, int index)
{
    return takeListEntry(result, index);
}

int UnitChoice::DevicesOccupiedAnswered(int result, int index)
{
    return takeListEntry(result, index);
}

// Unlike the other two lists, "Cancel" here keeps the present unit and marks it connected, without
// touching any address. An index with no entry behind it, such as -1 for no selection, takes
// nothing.
int UnitChoice::WhereIsMyDeviceAnswered(int result, int index)
{
    GlobalData& data = *globalData;
    if (result == 0)
    {
        // The instance goes on with the unit it had.
        markConnected();
        data.SetDeviceFinderDone();
        data.deviceFinderRunning = 0;
        data.deviceDialogOpen = false;
        return -1;
    }
    const std::string address = foundIpAt(index);
    if (address.empty())
    {
        EndWithoutUnit();
        return -1;
    }
    takeAddress(address);
    // Entry 0 belongs to address 1 and serial 1, hence the same shift as in foundIpAt.
    storeSerialIfValid(data.GetFoundName(index + 1));
    data.deviceDialogOpen = false;
    markConnected();
    data.SetDeviceFinderDone();
    return 1;
}

// Offers a single unit, so it reads entry 1 of the discovery object rather than a list index.
// Refusing clears connected; an accepted address that isn't dotted IPv4 takes nothing and leaves
// connected as it was.
int UnitChoice::WhereIsMyFriendAnswered(bool ok)
{
    GlobalData& data = *globalData;
    int taken = -1;
    if (!ok)
        data.connected = false;
    else if (const std::string address = broadcast->GetIpAt(1); isDottedIpv4(address))
    {
        takeAddress(address);
        storeSerialIfValid(broadcast->GetFoundName(1).toStdString());
        markConnected();
        taken = 1;
    }
    data.SetDeviceFinderDone();
    data.deviceFinderRunning = 0;
    data.deviceDialogOpen = false;
    return taken;
}

// The dialogs with only "OK" must not pass through takeListEntry here: with result 0 it would take
// the first unit, though the user chose none.
void UnitChoice::Cancelled(Kind kind)
{
    switch (kind)
    {
    case Kind::whereIsMyDevice:
        WhereIsMyDeviceAnswered(0, 0);
        break;
    case Kind::whereIsMyFriend:
        WhereIsMyFriendAnswered(false);
        break;
    case Kind::chooseDevice:
    case Kind::devicesOccupied:
        EndWithoutUnit();
        break;
    }
}

void UnitChoice::EndWithoutUnit()
{
    GlobalData& data = *globalData;
    data.SetDeviceFinderDone();
    data.deviceFinderRunning = 0;
    data.deviceDialogOpen = false;
}

juce::String UnitChoice::PlainText(const std::string& text)
{
    return PlainNetworkText(text, static_cast<std::size_t>(maxShownLength));
}

// Slot 0 is not listed, so at most listSize - 1 entries fit: a size of 10 would show 9 units even
// if 12 were counted. A negative count gives an empty list.
int UnitChoice::listCount() const
{
    return std::clamp(globalData->foundCount.load(), 0, GlobalData::listSize - 1);
}

juce::StringArray UnitChoice::foundIpItems() const
{
    juce::StringArray items;
    for (int i = 1; i <= listCount(); ++i)
        items.add(PlainText(globalData->GetFoundIp(i)));
    return items;
}

juce::StringArray UnitChoice::unitItems() const
{
    const GlobalData& data = *globalData;
    juce::StringArray items;
    // Device names are read one slot lower than serials and addresses: the first line joins name 0
    // with serial 1 and address 1.
    for (int i = 1; i <= listCount(); ++i)
        items.add("Device Name : " + PlainText(data.GetFoundDeviceName(i - 1)) +
                  " Serial : " + PlainText(data.GetFoundName(i)) + " Ip : " + PlainText(data.GetFoundIp(i)));
    return items;
}

// Checks against the count at the time of the answer, which may differ from the one the list was
// built with. Index 2 reads slot 3.
std::string UnitChoice::foundIpAt(int index) const
{
    if (index < 0 || index >= listCount())
        return {};
    return globalData->GetFoundIp(index + 1);
}

// Shared by the two lists that have only an "OK" button. If no address stands behind the entry,
// the search ends without a unit and the result is -1.
int UnitChoice::takeListEntry(int result, int index)
{
    // Left without "OK", the first entry is the choice.
    const std::string address = foundIpAt(result != 0 ? index : 0);
    if (address.empty())
    {
        EndWithoutUnit();
        return -1;
    }
    takeAddress(address);
    markConnected();
    globalData->SetDeviceFinderDone();
    // Last: the coordination thread waits for this and then reads the address.
    globalData->deviceDialogOpen = false;
    return 1;
}

// The address is stored in all three places before ipChangeRequest goes up, so whoever acts on the
// request finds the new one.
void UnitChoice::takeAddress(const std::string& address)
{
    tcpip->SetIp(address);
    broadcast->SetLastIp(address);
    // The unit's value datagrams are accepted only from this address.
    globalData->SetIp(address);
    // The processor starts afresh on it: its port and serial, not those of the unit before.
    globalData->ipChangeRequest = true;
}

// A serial that fails the check leaves the stored one in place.
void UnitChoice::storeSerialIfValid(const std::string& serial)
{
    if (UnitProtocol::IsValidSerial(serial))
        globalData->SetSerial(serial);
}

// When a unit is taken, call this after takeAddress, so that the device information is requested
// with the new address already set.
void UnitChoice::markConnected()
{
    globalData->connected = true;
    globalData->deviceInfoRequest = true;
}
