/*
 * Fetches pages from a unit and uploads images to it over HTTP, with a new TCP connection for each
 * request. GetSite and UploadFile take a copy of the address, arm the socket's stop conditions,
 * connect through openConnection and send with SendAll; only GetSite then reads a reply. Success
 * is 1 and failures are negative, most of them logged where they occur. textMutex guards the
 * address and the last reply, and is not held during network work.
 */
#include "TCPIP.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "../../Platform/TcpSocket.h"
#include "../GlobalData/GlobalData.h"
#include "../GlobalData/Ipv4Text.h"
#include "../GlobalData/OutsideText.h"
#include "../GlobalData/ProductDescription.h"
#include "../GlobalData/WriteLog.h"
#include "../LoadAndSafe/SafeAndLoad.h"
#include "UnitProtocol.h"

namespace
{
constexpr std::size_t readChunkBytes = 4096;
} // namespace

TCPIP::TCPIP(std::shared_ptr<GlobalData> data, std::shared_ptr<SafeAndLoad> files,
             std::shared_ptr<ProductDescription> product)
    : globalData(std::move(data)), safeAndLoad(std::move(files)), productDescription(std::move(product))
{
}

TCPIP::~TCPIP() = default;

// Saves the address to file before it takes effect. The exit flag is tested again after the save,
// since it may have been raised meanwhile; then neither the global nor the local address changes.
void TCPIP::SetIp(std::string address)
{
    if (globalData->pleaseExit)
        return;
    std::stringstream content;
    content << address;
    safeAndLoad->SafeFiles("IP", content);

    if (globalData->pleaseExit)
        return;
    // This must precede the move below, which takes the text out of address. The lock starts after
    // it, so GetIp never waits for the file.
    globalData->SetUsedIp(1, address);
    const std::lock_guard<std::mutex> lock(textMutex);
    ip = std::move(address);
}

std::string TCPIP::GetIp() const
{
    const std::lock_guard<std::mutex> lock(textMutex);
    return ip;
}

std::string TCPIP::GetReply() const
{
    const std::lock_guard<std::mutex> lock(textMutex);
    return reply;
}

void TCPIP::SetReply(const std::string& text)
{
    const std::lock_guard<std::mutex> lock(textMutex);
    reply = text;
}

// The text copy is dropped here; callers of this form read the reply through GetReply.
int TCPIP::GetSite(std::string path, bool oneRead)
{
    std::string received;
    return GetSite(std::move(path), oneRead, received);
}

// The flag is optional, but the deadline is tested in any case.
bool StopCondition::reached() const
{
    return (flag != nullptr && flag->load()) || std::chrono::steady_clock::now() >= deadline;
}

// Returns 1, or -3 for an empty path, -4 to -6 from openConnection, -7 for a failed send and -8
// for a failed read. On failure received is empty, while GetReply still gives the previous reply.
int TCPIP::GetSite(std::string path, bool oneRead, std::string& received, const StopCondition& stop)
{
    received.clear();
    if (path.empty())
    {
        log(202, "Es wurde keine aufzurufende Seite angegeben", __LINE__);
        return -3;
    }
    const std::string address = GetIp();
    TcpSocket socket;
    cancelOn(socket, stop);
    const int opened = openConnection(socket, address);
    if (opened < 0)
        return opened;

    const std::string request = UnitProtocol::GetRequest(path, address);
    if (SendAll(socket, request, static_cast<int>(request.size())) < 0)
    {
        log(206, "Fehler beim Senden der Abfrage, für Details bitte in SendAll Log schauen", __LINE__);
        return -7;
    }

    std::string buffer;
    // oneRead takes what a single receive delivers; otherwise reading goes on until the peer
    // closes.
    const int read = oneRead ? ReceiveBlock(socket, buffer) : GetLine(socket, buffer);
    socket.close();
    // Bytes that are not strict UTF-8 are no reply: nothing of them is kept or read.
    if (read < 0 || !OutsideText::IsValid(buffer))
    {
        if (!oneRead)
            log(230, "Fehler beim Downloaden des Images", __LINE__);
        log(207, "Fehler in der GetLine Abfrage, für Details siehe bitte im GetLine Log", __LINE__);
        return -8;
    }
    SetReply(buffer);
    received = std::move(buffer);
    return 1;
}

// Sends the image in pieces, each as its own request with offset, piece size and total length. If
// a piece held 1000 bytes, 2500 bytes would go out as 1000, 1000 and 500 at offsets 0, 1000 and
// 2000. Empty data counts as success and sends nothing.
int TCPIP::UploadFile(const char* data, int length, std::string fileName, const StopCondition& stop)
{
    if (data == nullptr || length <= 0)
        return 1;
    // One address for the whole image, so an address change cannot split it over two units.
    const std::string address = GetIp();
    for (int offset = 0; offset < length;)
    {
        if (stop.reached())
            return uploadStopped;
        const int count = std::min(UnitProtocol::uploadChunkBytes, length - offset);
        const std::string request = UnitProtocol::UploadHeader(address, fileName, offset, count, length) +
                                    std::string(data + offset, static_cast<std::size_t>(count));
        TcpSocket socket;
        cancelOn(socket, stop);
        const int opened = openConnection(socket, address);
        // A stop can also make the connection fail, so it is tested first to tell a wanted end
        // from an error.
        if (opened < 0)
            return stop.reached() ? uploadStopped : opened;
        if (SendAll(socket, request, static_cast<int>(request.size())) < 0)
        {
            log(206, "Fehler beim Senden der Abfrage, fuer Details bitte in SendAll Log schauen", __LINE__);
            return -7;
        }
        socket.close();
        SetReply({});
        offset += count;
    }
    return 1;
}

// One send may take only part of the data, so the loop goes on at the first unsent byte: if 600 of
// 1000 are taken, the next call offers 400 from offset 600.
int TCPIP::SendAll(TcpSocket& socket, const std::string& text, int length)
{
    if (text.empty())
    {
        log(240, "Send String ist leer", __LINE__);
        return -1;
    }
    // A length beyond the text would read past its end.
    if (length < 0 || static_cast<std::size_t>(length) > text.size())
    {
        log(241, "Keine groeßen Angabe vom Send String", __LINE__);
        return -2;
    }
    for (int sent = 0; sent < length;)
    {
        const long count = socket.send(text.data() + sent, static_cast<std::size_t>(length - sent));
        if (count < 0)
        {
            WriteLog(242, "Fehler beim Senden auf den Socket, errno " + std::to_string(socket.lastError()),
                     __FILE__, __LINE__, productDescription->name);
            return -3;
        }
        sent += static_cast<int>(count);
    }
    return 1;
}

// Returns 1 if the unit accepts a connection, 0 if it doesn't or the address is not dotted IPv4,
// and -1 or -2 if the socket cannot be set up. Nothing is sent.
int TCPIP::ProbeConnect()
{
    const std::string address = GetIp();
    if (!isDottedIpv4(address))
        return 0;
    TcpSocket socket;
    socket.setCancelFlag(&globalData->pleaseExit);
    switch (socket.connect(address, UnitProtocol::httpPort, connectTimeoutMs))
    {
    case TcpSocket::ConnectResult::connected:
        return 1;
    case TcpSocket::ConnectResult::notConnected:
        return 0;
    case TcpSocket::ConnectResult::noSocket:
    case TcpSocket::ConnectResult::nonBlockingFailed:
        std::printf("ioctlsocket failed with error: %ld\n", socket.lastError());
        return -1;
    case TcpSocket::ConnectResult::blockingFailed:
        std::printf("ioctlsocket failed with error: %ld\n", socket.lastError());
        return -2;
    }
    return 0;
}

// Reads the whole reply, not one line: the peer closing the connection marks its end and gives 0.
// The silence limit applies to each receive, not to the total time.
int TCPIP::GetLine(TcpSocket& socket, std::string& target)
{
    char chunk[readChunkBytes];
    for (;;)
    {
        // Ask for at most one byte past the limit, so an oversize reply is seen without reading on.
        const std::size_t room = std::min(readChunkBytes, replyLimitBytes + 1 - target.size());
        const long count = socket.receive(chunk, room, readSilenceTimeoutMs);
        if (count == TcpSocket::peerClosed)
            return 0;
        if (count == TcpSocket::receiveTimedOut)
            return -2;
        // The named results are tested first; any other negative count is a plain error.
        if (count < 0)
            return -1;
        target.append(chunk, static_cast<std::size_t>(count));
        if (target.size() > replyLimitBytes)
            return -3;
    }
}

// A reply longer than oneReadBytes, or one arriving in several parts, is returned only in part. On
// failure target stays untouched.
int TCPIP::ReceiveBlock(TcpSocket& socket, std::string& target)
{
    std::string buffer(oneReadBytes, '\0');
    const long count = socket.receive(buffer.data(), buffer.size(), readSilenceTimeoutMs);
    if (count <= 0)
        return -1;
    buffer.resize(static_cast<std::size_t>(count));
    target = std::move(buffer);
    return 1;
}

// Must run before connecting, so that program exit, the caller's flag and the deadline can also
// end a pending connect.
void TCPIP::cancelOn(TcpSocket& socket, const StopCondition& stop) const
{
    socket.setCancelFlag(&globalData->pleaseExit);
    socket.setStopFlag(stop.flag);
    socket.setDeadline(stop.deadline);
}

// Returns 1, -4 if networking cannot start, -5 if the socket cannot be set up, and -6 for both an
// unusable address and a failed connection.
int TCPIP::openConnection(TcpSocket& socket, const std::string& address)
{
    // Only a plain dotted IPv4 address reaches the Host header or the socket.
    if (!isDottedIpv4(address))
    {
        log(205, "Fehler beim Verbinden auf den Socket", __LINE__);
        return -6;
    }
    if (!TcpSocket::startNetworking())
    {
        log(203, "Fehler beim Zugriff auf die WinSockLibary", __LINE__);
        return -4;
    }
    switch (socket.connect(address, UnitProtocol::httpPort, connectTimeoutMs))
    {
    case TcpSocket::ConnectResult::connected:
        return 1;
    case TcpSocket::ConnectResult::noSocket:
    case TcpSocket::ConnectResult::nonBlockingFailed:
    case TcpSocket::ConnectResult::blockingFailed:
        log(204, "Fehler beim Socket zugriff", __LINE__);
        return -5;
    case TcpSocket::ConnectResult::notConnected:
        break;
    }
    log(205, "Fehler beim Verbinden auf den Socket", __LINE__);
    return -6;
}

// The line comes from the caller, so the entry points to the failure and not to this helper. The
// messages hold umlauts as UTF-8 and need the explicit conversion.
void TCPIP::log(int code, const char* message, int line) const
{
    WriteLog(code, juce::String::fromUTF8(message), __FILE__, line, productDescription->name);
}
