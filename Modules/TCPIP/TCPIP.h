// The plug-in's only HTTP client for the unit (port 80): GET requests, the firmware upload
// in POST "/up" chunks, a reachability probe, and the unit address in use.
// One object serves every thread of a processor; each request has its own connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

class GlobalData;
class ProductDescription;
class SafeAndLoad;
class TcpSocket;

// What ends a request early besides the exit flag, for a caller that can be stopped on its own:
// its stop flag once raised, its deadline once passed. Either ends every wait of the request
// within TcpSocket::cancelSliceMs, as a time-out would.
struct StopCondition
{
    const std::atomic<bool>* flag = nullptr;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    bool reached() const;
};

class TCPIP
{
public:
    // Bounds of every wait on the unit.
    static constexpr int connectTimeoutMs = 5000;
    static constexpr int readSilenceTimeoutMs = 5000;
    // The largest reply that the read-until-close mode accepts.
    static constexpr std::size_t replyLimitBytes = 512 * 1024;
    // The single read of the one-read mode: one byte less than the 512 KB buffer.
    static constexpr std::size_t oneReadBytes = 512 * 1024 - 1;

    // Shared ownership: worker threads may still call the client after the processor is gone.
    TCPIP(std::shared_ptr<GlobalData> globalData, std::shared_ptr<SafeAndLoad> safeAndLoad,
          std::shared_ptr<ProductDescription> productDescription);
    ~TCPIP();

    // Stores the address in IP.txt, as slot 1 of the used addresses, and as the host of
    // every later request; skips the remaining steps once an exit is requested.
    void SetIp(std::string address);
    std::string GetIp() const;
    // The raw bytes of the last reply that a GET received (empty after an upload chunk).
    std::string GetReply() const;
    void SetReply(const std::string& text);

    // One GET of path. read until the unit closes (oneRead false) or take one read (true).
    // 1 on success, else -3 (empty path), -4, -5, -6 (no connection, also for an address
    // that is not dotted IPv4), -7 (send failed), -8 (nothing received, read failed, 5 s of
    // silence, more than replyLimitBytes, or a reply that is not strict UTF-8). The reply goes
    // to received and to GetReply().
    int GetSite(std::string path, bool oneRead, std::string& received, const StopCondition& stop = {});
    int GetSite(std::string path, bool oneRead);
    // Sends data in chunks of at most 255 bytes, one POST "/up" per connection, reading
    // nothing back. 1 (also for length <= 0) or the first failing chunk's code (-4 .. -7);
    // uploadStopped when stop was reached before the last chunk went out.
    int UploadFile(const char* data, int length, std::string fileName, const StopCondition& stop = {});
    static constexpr int uploadStopped = -9;
    // Sends the first length bytes of text. 1, -1 (empty text), -2 (length negative or
    // beyond the text), -3 (the send failed).
    int SendAll(TcpSocket& socket, const std::string& text, int length);
    // Whether the unit accepts a TCP connection on port 80 within 5 s: 1 yes, 0 no (also for
    // an address that is not dotted IPv4), -1 / -2 when switching the socket mode failed.
    int ProbeConnect();

    // The two read modes of GetSite. GetLine reads until the peer closes: 0 then, -1 on a
    // read error, -2 after 5 s of silence, -3 beyond replyLimitBytes. ReceiveBlock takes one
    // read of up to oneReadBytes: 1, or -1 when nothing came within 5 s.
    int GetLine(TcpSocket& socket, std::string& target);
    int ReceiveBlock(TcpSocket& socket, std::string& target);

private:
    // Lets the exit flag and stop end the socket's waits.
    void cancelOn(TcpSocket& socket, const StopCondition& stop) const;
    // Opens a connection to address:80; 1 or the negative result (-4, -5, -6), logged.
    int openConnection(TcpSocket& socket, const std::string& address);
    void log(int code, const char* message, int line) const;

    std::shared_ptr<GlobalData> globalData;
    std::shared_ptr<SafeAndLoad> safeAndLoad;
    std::shared_ptr<ProductDescription> productDescription;

    mutable std::mutex textMutex;
    std::string ip;
    std::string reply;
};
