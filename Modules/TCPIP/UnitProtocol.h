// Every exchange with the unit, in one place: the paths, ports and texts on the wire, the
// request framing, and the parsers of the reply fields that several modules read.
//
// clang-format off
// | exchange                               | started by               | what the plug-in relies on                 |
// |----------------------------------------|--------------------------|--------------------------------------------|
// | UDP discovery: discoveryRequest from   | Broadcast                | each unit answers to discoveryLocalPort    |
// | discoveryLocalPort to each interface's |                          | within 1 s, naming itself in double        |
// | broadcast address, discoveryPort       |                          | quotes after a colon, with the key word    |
// |----------------------------------------|--------------------------|--------------------------------------------|
// | UDP value datagrams                    | the unit, to the device  | the value text: 14 groups of five          |
// |                                        | port that "/info" names  | integers and the meter index               |
// |----------------------------------------|--------------------------|--------------------------------------------|
// | GET infoPath                           | processor, DeviceFinder, | the value text as body, "port"             |
// |                                        | firmware update          | (ParseDevicePort), "fileBsy", "dstate"     |
// |----------------------------------------|--------------------------|--------------------------------------------|
// | GET deviceInfoPath                     | processor, DeviceFinder, | >= minimumDeviceInfoLength bytes without   |
// |                                        | editor, firmware update  | "Error 404"; the key word, "{SNR: "        |
// |                                        |                          | (ParseSerial), "dname:", "mac:", "FWVer: " |
// |----------------------------------------|--------------------------|--------------------------------------------|
// | GET knobPath, knob13Path, balancePath  | knob and balance sends   | the unit applies the values; no reply      |
// |                                        |                          | is read                                    |
// |----------------------------------------|--------------------------|--------------------------------------------|
// | POST uploadPath, chunks of at most     | firmware update          | the unit assembles the image named by      |
// | uploadChunkBytes ("dware", "fware")    |                          | Content-Name; no reply is read             |
// |----------------------------------------|--------------------------|--------------------------------------------|
// | web page "http://" + address           | right-click menu         | the unit serves a page                     |
// clang-format on
//
// Every HTTP exchange goes to httpPort on its own connection, through TCPIP.
#pragma once

#include <cstddef>
#include <string>

class TCPIP;

namespace UnitProtocol
{
constexpr int httpPort = 80;
constexpr const char* infoPath = "/info";
constexpr const char* deviceInfoPath = "/dinfo";
constexpr const char* knobPath = "/knob?";
constexpr const char* knob13Path = "/knob?13/";
constexpr const char* balancePath = "/balance?";
constexpr const char* uploadPath = "/up";
constexpr const char* dspImageName = "dware";
constexpr const char* firmwareImageName = "fware";
constexpr int uploadChunkBytes = 255;

constexpr const char* discoveryRequest = "Ciao Mac ist hier"; // sent without a terminating zero
constexpr int discoveryLocalPort = 4028;
constexpr int discoveryPort = 4029;
constexpr int discoveryReplyBytes = 512;

// A "/dinfo" reply shorter than this is not a unit's answer.
constexpr std::size_t minimumDeviceInfoLength = 200;
// What the serial reads give when the unit did not name a usable serial; never stored.
constexpr const char* serialError = "Error";

// "GET <path> HTTP/1.1\r\nHost:<address>\r\nContent-Length:0\r\nConnection: close\r\n\r\n".
std::string GetRequest(const std::string& path, const std::string& address);
// The header of one upload chunk of count bytes at offset of a total-byte image; the data follows it.
std::string UploadHeader(const std::string& address, const std::string& fileName, int offset, int count,
                         int total);

// Where "Error 404" counts in a reply: the unit's readers pass over a match at its first byte;
// the firmware check counts any.
enum class Error404Match
{
    afterFirstByte,
    anywhere
};

// True when the reply holds "Error 404" where match says.
bool ContainsError404(const std::string& reply, Error404Match match = Error404Match::afterFirstByte);

// The device port of an "/info" reply: the number in the five characters that begin seven
// characters after the first "port" ("port": 49152). 0 when there is no "port" or the
// number is not in 1..65535.
int ParseDevicePort(const std::string& infoReply);
// A serial is ten printable ASCII characters (blank included) without ';', '=', '/' or '\'.
bool IsValidSerial(const std::string& serial);
// The serial of a "/dinfo" reply: the ten characters that begin seven characters after
// "{SNR: " (past the opening double quote); serialError when the reply is shorter than
// minimumDeviceInfoLength, holds "Error 404", has no "{SNR: " or the ten characters are
// not a valid serial.
std::string ParseSerial(const std::string& deviceInfoReply);

// Whether the "find 404" line of a failed read ends in the probe result: the device search's does not.
enum class Error404Line
{
    withProbe,
    bare
};

// Logs (code 101) why a read of the unit failed, after probing the unit once more: a negative
// result, "Error 404" in the reply (where error404Match says), a reply shorter than
// minimumDeviceInfoLength. operation names the first two lines, lengthLabel the last; the probe
// result ends them.
void LogFailedRead(TCPIP& client, const std::string& operation, const std::string& lengthLabel, int result,
                   const std::string& reply, const std::string& deviceName,
                   Error404Line error404Line = Error404Line::withProbe,
                   Error404Match error404Match = Error404Match::afterFirstByte);

// Reads "/info" until the unit closes and returns its device port (0 when none). Logs the
// failures (code 101, and 99999 "ACHTUNG PORT NICHT GEFUNDEN" with the device name
// "Dalmoricon") as the processor's and the device search's port reads always have.
int GetDevicePort(TCPIP& client, const std::string& deviceName);
// Reads "/dinfo" in one read and returns the unit's serial, or serialError (logged, code 101).
// A caller stores the serial only when it is not serialError.
std::string GetSerialFromDevice(TCPIP& client, const std::string& deviceName);
} // namespace UnitProtocol
