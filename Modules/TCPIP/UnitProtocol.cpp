/*
 * Builds the request texts for the unit and reads fields out of its replies by searching for a key
 * and stepping a fixed distance past it. The builders and parsers work on plain strings;
 * GetDevicePort and GetSerialFromDevice fetch a reply through the TCPIP client they are given,
 * pass it to a parser and have LogFailedRead explain a bad read. Nothing is kept between calls.
 * Failure comes back as a value, 0 for a port and serialError for a serial, so callers must test
 * for it.
 */
#include "UnitProtocol.h"

#include "../GlobalData/OutsideText.h"
#include "../GlobalData/TextConversions.h"
#include "../GlobalData/WriteLog.h"
#include "TCPIP.h"

namespace UnitProtocol
{
namespace
{
constexpr const char* portKey = "port";
// Counted from the "p" of the key, which find returns. The blank is part of the count: without it
// in the reply, the read would start at the port's second digit.
constexpr std::size_t portOffset = 7; // "port", a double quote, ":" and a blank
constexpr std::size_t portDigits = 5;
constexpr const char* serialKey = "{SNR: ";
constexpr std::size_t serialOffset = 7; // "{SNR: " and the opening double quote
constexpr std::size_t serialLength = 10;

bool isSerialCharacter(char c)
{
    // Bytes above 127 fail on either kind of char: as signed they are negative and below the
    // blank, as unsigned they are above '~'.
    return c >= ' ' && c <= '~' && c != ';' && c != '=' && c != '/' && c != '\\';
}
} // namespace

void LogFailedRead(TCPIP& client, const std::string& operation, const std::string& lengthLabel, int result,
                   const std::string& reply, const std::string& deviceName, Error404Line error404Line,
                   Error404Match error404Match)
{
    // This opens one more connection and can block for the whole connect time-out. The three tests
    // below are independent, so a failed request with an empty reply logs both the first and the
    // last line.
    const std::string probe = intToString(client.ProbeConnect());
    if (result < 0)
        WriteLog(101, "Error in " + operation + ", result < 0 " + probe, __FILE__, __LINE__, deviceName);
    if (ContainsError404(reply, error404Match))
        WriteLog(101,
                 "Error in " + operation + ", find 404" +
                     (error404Line == Error404Line::withProbe ? " " + probe : std::string()),
                 __FILE__, __LINE__, deviceName);
    if (reply.size() < minimumDeviceInfoLength)
        WriteLog(101,
                 "Error in " + lengthLabel + ", length is " + intToString(static_cast<int>(reply.size())) +
                     " returned = " + OutsideText::Shown(reply) + " " + probe,
                 __FILE__, __LINE__, deviceName);
}

std::string GetRequest(const std::string& path, const std::string& address)
{
    // "Connection: close" matters to GetSite's read-until-close mode, which takes the hang-up as
    // the end of the reply; if the unit kept the connection open, the read would end in the
    // silence time-out.
    return "GET " + path + " HTTP/1.1\r\nHost:" + address +
           "\r\nContent-Length:0\r\nConnection: close\r\n\r\n";
}

std::string UploadHeader(const std::string& address, const std::string& fileName, int offset, int count,
                         int total)
{
    // The end of Content-Range is one past the chunk's last byte, so it equals the start of the
    // next chunk: 255 bytes at offset 255 of 1000 give "255-510/1000".
    return std::string("POST ") + uploadPath + " HTTP/1.1\r\nHost: " + address +
           "\r\nContent-Length: " + intToString(count) + "\r\nContent-Name: " + fileName +
           "\r\nContent-Range: " + intToString(offset) + "-" + intToString(offset + count) + "/" +
           intToString(total) + "\r\nConnection: close\r\n\r\n";
}

bool ContainsError404(const std::string& reply, Error404Match match)
{
    const auto found = reply.find("Error 404");
    return found != std::string::npos && (found > 0 || match == Error404Match::anywhere);
}

int ParseDevicePort(const std::string& infoReply)
{
    const auto key = infoReply.find(portKey);
    // substr throws when its start lies beyond the end of the text, hence the test. A start
    // exactly at the end is allowed and yields an empty text.
    if (key == std::string::npos || key + portOffset > infoReply.size())
        return 0;
    const int port = stringToInt(infoReply.substr(key + portOffset, portDigits));
    return port >= 1 && port <= 65535 ? port : 0;
}

bool IsValidSerial(const std::string& serial)
{
    if (serial.size() != serialLength)
        return false;
    for (const char c : serial)
        if (!isSerialCharacter(c))
            return false;
    return true;
}

std::string ParseSerial(const std::string& deviceInfoReply)
{
    if (deviceInfoReply.size() < minimumDeviceInfoLength || ContainsError404(deviceInfoReply))
        return serialError;
    const auto key = deviceInfoReply.find(serialKey);
    if (key == std::string::npos || key + serialOffset > deviceInfoReply.size())
        return serialError;
    // A reply that ends early gives fewer than ten characters here, which IsValidSerial rejects by
    // length.
    const std::string serial = deviceInfoReply.substr(key + serialOffset, serialLength);
    return IsValidSerial(serial) ? serial : serialError;
}

int GetDevicePort(TCPIP& client, const std::string& deviceName)
{
    std::string reply;
    const int result = client.GetSite(infoPath, false, reply);
    // A failed read is logged but does not end the function: the reply is still parsed, so an
    // empty one also logs the 99999 line below and returns 0.
    if (result < 0 || ContainsError404(reply) || reply.size() < 5)
        LogFailedRead(client, "GetDevicePort", "CheckDeviceSequenz", result, reply, deviceName);

    const int port = ParseDevicePort(reply);
    if (port == 0)
        WriteLog(99999, "ACHTUNG PORT NICHT GEFUNDEN", __FILE__, __LINE__, "Dalmoricon");
    return port;
}

std::string GetSerialFromDevice(TCPIP& client, const std::string& deviceName)
{
    std::string reply;
    const int result = client.GetSite(deviceInfoPath, true, reply);
    if (result < 0 || ContainsError404(reply) || reply.size() < minimumDeviceInfoLength)
    {
        LogFailedRead(client, "GetSerialFromDevice", "GetSerialFromDevice", result, reply, deviceName);
        return serialError;
    }
    const std::string serial = ParseSerial(reply);
    // Length and "Error 404" were already ruled out above, so this line means that the key is
    // missing or that the characters after it are no valid serial.
    if (serial == serialError)
        WriteLog(101, "Error in GetSerialFromDevice, no valid serial in the reply", __FILE__, __LINE__,
                 deviceName);
    return serial;
}
} // namespace UnitProtocol
