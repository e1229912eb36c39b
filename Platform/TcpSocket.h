// One TCP client connection with bounded waits: a connect that gives up after a time-out,
// sends that cannot raise SIGPIPE, receives with a time-out. Closed on destruction.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

class TcpSocket
{
public:
    enum class ConnectResult
    {
        connected,
        noSocket,          // the socket could not be created
        nonBlockingFailed, // switching to non-blocking mode failed
        blockingFailed,    // switching back to blocking mode failed
        notConnected       // refused, unreachable, timed out, or not a dotted IPv4 address
    };

    // Results of receive() besides a byte count above 0.
    static constexpr long peerClosed = 0;
    static constexpr long receiveFailed = -1;
    static constexpr long receiveTimedOut = -2;

    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Starts the system's socket library where one has to be started; true on POSIX.
    static bool startNetworking();

    // Connects to a dotted IPv4 address, waiting at most timeoutMs for the handshake
    // (the pending error is read after the wait: a refused connect also reports writable).
    // Leaves the socket in blocking mode with sends bounded by the same time-out.
    ConnectResult connect(const std::string& dottedIpv4, int port, int timeoutMs);
    // Bytes handed to the system (at least 1), or -1 on an error or a send time-out.
    long send(const void* data, std::size_t length);
    // Waits at most timeoutMs for data, then reads up to capacity bytes: the byte count,
    // peerClosed, receiveFailed or receiveTimedOut.
    long receive(void* buffer, std::size_t capacity, int timeoutMs);
    // A raised flag ends every later wait of this socket within cancelSliceMs, as a time-out
    // would: a closing plug-in does not sit out a stalled unit's time-outs.
    void setCancelFlag(const std::atomic<bool>* flag) { cancelFlag = flag; }
    // A second flag with the same effect, for a caller that can be stopped on its own.
    void setStopFlag(const std::atomic<bool>* flag) { stopFlag = flag; }
    // The same effect once this point in time has passed, for a caller with a bound of its own.
    void setDeadline(std::chrono::steady_clock::time_point when) { deadline = when; }
    bool cancelled() const
    {
        return (cancelFlag != nullptr && *cancelFlag) || (stopFlag != nullptr && *stopFlag) ||
               std::chrono::steady_clock::now() >= deadline;
    }
    static constexpr int cancelSliceMs = 20;
    // Closes the connection; further calls do nothing.
    void close();
    // The system's error number of the last failed call, for log and console texts.
    long lastError() const { return errorNumber; }

private:
    int handle = -1;
    long errorNumber = 0;
    const std::atomic<bool>* cancelFlag = nullptr;
    const std::atomic<bool>* stopFlag = nullptr;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};
