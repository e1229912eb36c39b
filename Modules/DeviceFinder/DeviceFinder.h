// One complete search for the unit an instance is to drive: the stored address first, then a
// discovery sweep; the outcome (a unit taken, a dialog request, nothing) goes into GlobalData.
// Made for one search on a worker thread; it shares ownership of what it uses, so a search
// may outlive the processor that started it.
#pragma once

#include <memory>
#include <string>

class Broadcast;
class GlobalData;
class ProductDescription;
class TCPIP;

class DeviceFinder
{
public:
    DeviceFinder(std::shared_ptr<TCPIP> tcpip, std::shared_ptr<Broadcast> broadcast,
                 std::shared_ptr<ProductDescription> productDescription,
                 std::shared_ptr<GlobalData> globalData);

    // The whole search. 1 when a unit was taken or a dialog was requested; otherwise -1 (nothing
    // found, or the only unit is not the right one) or -2 (the only unit does not answer).
    // Every ending but a dialog request marks the search done.
    int findDevice();
    // The address in IP.txt: 1 the right unit answers, -1 another unit answers, -2 nothing
    // answers (or exit), -3 no address stored, -4 IP.txt gave no address.
    int LoadAndCheck();
    // Sweep and check: 1 a unit was taken, 2 the only unit has another serial, 10 / 12 several
    // units and none taken (no serial / a serial known), -10 no unit, -2 the only unit does not
    // accept a connection, -1 the only unit is not of this product.
    int searchByBroadcast();
    // Up to three probes of the client's address: 1 reachable, -1 not, -199 exit requested.
    int CheckSocketConnect();
    // Reads "/dinfo" at the client's address for unit number i: 1 the right unit, 2 this
    // product with another serial (its device name goes to found device name i-1), -1 not a
    // valid answer or not this product, -2 the request failed.
    int CheckRightDevice(int i);
    // The "dname:" field of a "/dinfo" reply (DeviceNameField: empty when the reply ends too
    // early or is not strict UTF-8), or "Exit" once an exit is requested.
    std::string GetDName(std::string reply);
    int GetDevicePort();
    // The unit's serial, or UnitProtocol::serialError.
    std::string GetSerialFromDevice();

private:
    // Reads the taken unit's serial and port, and marks it connected and the search done.
    int takeUnit();
    // Makes address the client's and checks the unit there as unit number i: 1 the right unit,
    // 2 this product with another serial, -1 no valid answer or not this product, -2 an invalid
    // address or a unit that does not connect (or exit).
    int checkUnitAt(const std::string& address, int i);
    bool exitRequested(const char* message, int line) const;

    const std::shared_ptr<TCPIP> tcpip;
    const std::shared_ptr<Broadcast> broadcast;
    const std::shared_ptr<ProductDescription> productDescription;
    const std::shared_ptr<GlobalData> globalData;
};
