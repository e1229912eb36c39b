/*
 * Performs one blocking HTTPS request through JUCE's WebInputStream. fetch connects and reads the
 * body in pieces of up to 4096 bytes, while a CancelWatch polls the cancel callback on its own
 * thread and breaks a blocked call by cancelling the stream.
 */
#include "HttpsClient.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <juce_core/juce_core.h>

namespace HttpsClient
{
namespace
{
constexpr int pollPeriodMs = 100;

// Cancels the stream from a second thread when asked to, since WinINet's calls block.
class CancelWatch
{
public:
    CancelWatch(juce::WebInputStream& stream, std::function<bool()> cancelled)
        : watcher(
              [this, &stream, cancelled = std::move(cancelled)]
              {
                  std::unique_lock<std::mutex> lock(mutex);
                  while (!done)
                  {
                      // The callback runs on this thread and, at the end of fetch, on the
                      // caller's, so it must tolerate both.
                      if (cancelled && cancelled())
                      {
                          stream.cancel();
                          return;
                      }
                      // The wait releases the mutex, which lets the destructor set done and end
                      // the pause early.
                      wake.wait_for(lock, std::chrono::milliseconds(pollPeriodMs));
                  }
              })
    {
    }

    ~CancelWatch()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_all();
        watcher.join();
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    // Declared last so that the mutex, the condition and the flag exist before the thread starts
    // using them.
    std::thread watcher;
};
} // namespace

Reply fetch(const Request& request)
{
    Reply reply;
    const juce::URL url(juce::String::fromUTF8(request.url.c_str()));
    if (!url.getScheme().equalsIgnoreCase("https"))
        return reply;
    juce::WebInputStream stream(url, request.post);
    // JUCE follows redirects to any scheme by itself; following none keeps the request on HTTPS.
    stream.withConnectionTimeout(request.connectTimeoutMs).withNumRedirectsToFollow(0);
    // Declared after the stream and so destroyed before it: the watcher is joined on every return
    // while the stream still exists.
    CancelWatch watch(stream, request.cancelled);
    if (!stream.connect(nullptr) || stream.isError())
        return reply;
    char buffer[4096];
    while (!stream.isExhausted())
    {
        const int got = stream.read(buffer, static_cast<int>(sizeof buffer));
        if (got <= 0)
            break;
        if (reply.body.size() + static_cast<size_t>(got) > request.maxBodyBytes)
            return {};
        reply.body.append(buffer, static_cast<size_t>(got));
    }
    // A cancelled stream can look like one that simply ended, so the callback is asked again
    // before the body counts as whole.
    if (request.cancelled && request.cancelled())
        return {};
    reply.status = stream.getStatusCode();
    reply.received = true;
    return reply;
}
} // namespace HttpsClient
