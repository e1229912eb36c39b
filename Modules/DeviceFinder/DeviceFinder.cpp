/*
 * Searches for the unit this instance is to drive and records the outcome in the shared
 * GlobalData. findDevice tries the stored address through LoadAndCheck and, unless that gives 1,
 * goes on to searchByBroadcast. Both judge a unit with checkUnitAt, which points the shared client
 * at an address, probes the connection and then reads the device information. A match ends in
 * takeUnit, which talks to whatever address the client holds, so the unit checked last must be the
 * one taken. Cases that need the user's choice become request flags for a dialog.
 */
#include "DeviceFinder.h"

#include <algorithm>

#include "../Broadcast/Broadcast.h"
#include "../GlobalData/GlobalData.h"
#include "../GlobalData/Ipv4Text.h"
#include "../GlobalData/ProductDescription.h"
#include "../GlobalData/WriteLog.h"
#include "../LoadAndSafe/SafeAndLoad.h"
#include "../TCPIP/TCPIP.h"
#include "../TCPIP/UnitProtocol.h"
#include "DeviceNameField.h"

namespace
{
constexpr int probeAttempts = 3;
constexpr int exitResult = -199;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

DeviceFinder::DeviceFinder(std::shared_ptr<TCPIP> client, std::shared_ptr<Broadcast> sweep,
                           std::shared_ptr<ProductDescription> product, std::shared_ptr<GlobalData> data)
    : tcpip(std::move(client)), broadcast(std::move(sweep)), productDescription(std::move(product)),
      globalData(std::move(data))
{
}

int DeviceFinder::findDevice()
{
    GlobalData& data = *globalData;
    data.deviceFinderRunning = 1;

    const int stored = LoadAndCheck();
    WriteLog(stored, "CheckAndLoad Result", __FILE__, __LINE__, productDescription->name);
    if (stored == 1)
    {
        WriteLog(35, "Device gefunden ", __FILE__, __LINE__, productDescription->name);
        return takeUnit();
    }

    const int swept = searchByBroadcast();
    switch (swept)
    {
    case 1:
        WriteLog(35, " Mit Broadcast Device gefunden ", __FILE__, __LINE__, productDescription->name);
        return takeUnit();
    // A dialog answers these; it marks the search done, and the thread that ran the search
    // clears the running flag.
    case 2:
        data.oneOtherDeviceRequest = true;
        return 1;
    case 10:
        data.moreThanOneRequest = true;
        return 1;
    case 12:
        data.chooseDeviceRequest = true;
        return 1;
    default:
        // Nothing to wait for: marked done, or the editor would show its connecting page for ever.
        data.SetDeviceFinderDone();
        data.deviceFinderRunning = 0;
        // -10 (no unit found) is folded into -1 for the caller; -1 and -2 go out as they are.
        return swept == -10 ? -1 : swept;
    }
}

// Both reads use the client's current address, so this has to follow directly on the check that
// returned 1, with no other SetIp on the client in between.
int DeviceFinder::takeUnit()
{
    GlobalData& data = *globalData;
    // A failed read must not overwrite the serial the instance already knows.
    const std::string serial = GetSerialFromDevice();
    if (serial != UnitProtocol::serialError)
        data.SetSerial(serial);
    data.devicePort = GetDevicePort();
    data.SetDeviceFinderDone();
    data.connected = true;
    data.deviceInfoRequest = true;
    data.deviceFinderRunning = 0;
    return 1;
}

int DeviceFinder::LoadAndCheck()
{
    SafeAndLoad files(*globalData, *productDescription);
    if (files.LoadFiles() != 1)
        return -4;

    const std::string address = globalData->GetIp();
    if (!isDottedIpv4(address))
        return -3;
    const int checked = checkUnitAt(address, 1);
    if (checked == -1)
        WriteLog(
            121,
            "Could load a ip and a device is answering but has not the right device name or serien number",
            __FILE__, __LINE__, productDescription->name);
    // Another unit of this product at the stored address is no unit for this instance.
    return checked == 2 ? -1 : checked;
}

int DeviceFinder::searchByBroadcast()
{
    broadcast->BroadcastToAllInterfaces();
    const int count = broadcast->GetCount();
    if (count <= 0)
        return -10;

    if (count == 1)
    {
        const std::string address = broadcast->GetLastIp();
        // A single unit's address is stored before the check and stays stored whatever the check
        // finds. With several units only the address of a match is stored here.
        if (isDottedIpv4(address))
            globalData->SetIp(address);
        const int checked = checkUnitAt(address, 1);
        if (checked == 2)
            globalData->oneOtherDeviceRequest = true;
        return checked;
    }

    // Units are numbered from 1. min keeps the loop within maxUnits even when the sweep counted
    // more.
    for (int i = 1; i <= std::min(count, Broadcast::maxUnits); ++i)
    {
        const int checked = checkUnitAt(broadcast->GetIpAt(i), i);
        if (checked == 1)
        {
            // checkUnitAt left the client on this unit, so the client's address is the one to
            // keep. The first match ends the loop and later units are not asked.
            globalData->SetIp(tcpip->GetIp());
            return 1;
        }
        if (checked == 2)
            globalData->SetFoundName(i, broadcast->GetFoundName(i).toStdString());
    }
    // Without a known serial, CheckRightDevice accepts any unit of this product. 10 therefore
    // means that none of the units answered as this product, while 12 can also mean that they had
    // other serials.
    return globalData->GetSerial().empty() ? 10 : 12;
}

int DeviceFinder::checkUnitAt(const std::string& address, int i)
{
    // An invalid address is refused before SetIp, so the client keeps the one it had.
    if (!isDottedIpv4(address))
        return -2;
    // The unit under test becomes the stored address for the moment, IP.txt included.
    tcpip->SetIp(address);
    // This catches both -1 and exitResult (-199), so callers see an exit request as -2, the same
    // as a unit that does not connect.
    if (CheckSocketConnect() <= 0)
        return -2;
    // A unit that connects but fails the read gives no valid answer.
    const int checked = CheckRightDevice(i);
    return checked == -2 ? -1 : checked;
}

int DeviceFinder::CheckSocketConnect()
{
    for (int attempt = 0; attempt < probeAttempts; ++attempt)
    {
        // Checked before every probe: each may take the whole connect time-out.
        if (exitRequested("DeviceFinderForceQuit1", __LINE__))
            return exitResult;
        if (tcpip->ProbeConnect() > 0)
            return 1;
    }
    return -1;
}

int DeviceFinder::CheckRightDevice(int i)
{
    std::string reply;
    const int result = tcpip->GetSite(UnitProtocol::deviceInfoPath, true, reply);
    if (result < 0)
        return -2;

    if (UnitProtocol::ContainsError404(reply) || reply.size() < UnitProtocol::minimumDeviceInfoLength)
    {
        UnitProtocol::LogFailedRead(*tcpip, "CheckRightDevice", "CheckRightDevice", result, reply,
                                    productDescription->name, UnitProtocol::Error404Line::bare);
        return -1;
    }

    if (!contains(reply, productDescription->keyWord))
        return -1;
    // An instance that knows no serial yet takes any unit of this product. Otherwise the serial
    // only has to occur somewhere in the reply, as no particular field is read for it.
    const std::string serial = globalData->GetSerial();
    if (serial.empty() || contains(reply, serial))
        return 1;
    // Unit numbers start at 1 and this list at 0: unit 1 fills entry 0. A check of the stored
    // address passes i = 1 and so writes that entry too.
    globalData->SetFoundDeviceName(i - 1, GetDName(reply));
    return 2;
}

// The exit flag is looked at before each step and once more at the end. After an exit request the
// word "Exit" is returned in place of a name, and CheckRightDevice stores it like one.
std::string DeviceFinder::GetDName(std::string reply)
{
    if (exitRequested("DeviceFinderForceQuit2", __LINE__))
        return "Exit";

    const std::string cut = DeviceNameField::Cut(reply);
    if (exitRequested("DeviceFinderForceQuit3", __LINE__))
        return "Exit";

    std::string name = DeviceNameField::BeforeQuote(cut);
    if (exitRequested("DeviceFinderForceQuit3", __LINE__))
        return "Exit";
    return name;
}

int DeviceFinder::GetDevicePort()
{
    return UnitProtocol::GetDevicePort(*tcpip, productDescription->name);
}

std::string DeviceFinder::GetSerialFromDevice()
{
    return UnitProtocol::GetSerialFromDevice(*tcpip, productDescription->name);
}

// Reads the flag without clearing it, so one request can stop several steps of a search in turn.
// Each step that notices it writes its own log line, told apart by message and line.
bool DeviceFinder::exitRequested(const char* message, int line) const
{
    if (!globalData->pleaseExit)
        return false;
    WriteLog(0, message, __FILE__, line, "Dalmoricon");
    return true;
}
