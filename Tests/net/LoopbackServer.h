// A scripted HTTP peer on a loopback address, port 80, for the client's wire tests: it
// records every request byte for byte and answers in one of a few fixed shapes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackServer
{
public:
    enum class Shape
    {
        oneWrite,       // the whole reply in one write, then close
        twoWrites,      // the reply in two writes 150 ms apart, then close
        closeSilently,  // read the request, close without a reply
        stall,          // read the request, then neither answer nor close
        resetAndVanish, // reset the connection at once and stop listening
        silentDrop      // a full accept queue that is never served: connects time out
    };

    // Listens on address:80 at once; connection number resetConnection (1-based) gets the
    // reset shape, every other one the given shape. With a reset, the accept queue holds one
    // connection, so a client that reads nothing cannot run ahead of the server: its next
    // connect waits until the server has taken the previous one, and then meets the reset.
    LoopbackServer(std::string address, Shape shape, std::string reply = {}, int resetConnection = 0);
    ~LoopbackServer();

    // The raw bytes of every request read so far, in order.
    std::vector<std::string> requests() const;
    // Waits (at most timeoutMs) until count connections were handled.
    bool waitForConnections(int count, int timeoutMs) const;

private:
    void run();
    void serve(int connection, int number);
    void fillAcceptQueue(const std::string& address);

    Shape shape = Shape::oneWrite;
    std::string reply;
    int resetConnection = 0;
    int listener = -1;
    std::vector<int> fillers;
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    mutable std::condition_variable handled;
    std::vector<std::string> received;
    int connections = 0;
    std::thread thread;
};
