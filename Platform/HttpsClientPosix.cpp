/*
 * Performs one blocking HTTPS request with libcurl. fetch prepares an easy handle through
 * configure, then perform drives it by way of a multi handle so that the cancel callback is asked
 * between steps, while takeBody gathers the body under a size limit. A reply counts as received
 * only when curl finished the transfer without an error; the HTTP status is handed on unjudged.
 */
#include "HttpsClient.h"

#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace HttpsClient
{
namespace
{
constexpr int pollPeriodMs = 100;
constexpr long maxRedirects = 5;

struct Sink
{
    std::string* body;
    size_t limit;
};

// Curl may call this many times for one reply, and any return value other than the count offered
// fails the transfer. With a limit of 65536 and 65000 bytes stored, a chunk of 536 still fits and
// one of 537 does not.
size_t takeBody(char* data, size_t size, size_t count, void* context)
{
    auto& sink = *static_cast<Sink*>(context);
    const size_t bytes = size * count;
    if (sink.body->size() + bytes > sink.limit)
        return 0; // too long for a reply of this server: curl ends the transfer with an error
    sink.body->append(data, bytes);
    return bytes;
}

void initialiseOnce()
{
    // Requests may start on several threads at once, and not every curl build has a thread-safe
    // global initialisation.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Each option is set only while all before it succeeded, so a curl build that rejects one of the
// HTTPS restrictions fails the request instead of running it without them.
bool configure(CURL* easy, const Request& request, Sink& sink)
{
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maxRedirects) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                                static_cast<long>(request.connectTimeoutMs)) == CURLE_OK;
    ok = ok &&
         curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeoutMs)) == CURLE_OK;
    // Keeps curl from using signals for its timeouts, since they would affect the whole threaded
    // process.
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, takeBody) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    if (request.post)
    {
        // Setting the fields is what turns the request into a POST; the size of 0 keeps its body
        // empty.
        ok = ok && curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "") == CURLE_OK;
        ok = ok && curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L) == CURLE_OK;
    }
    return ok;
}

// Runs the transfer in small steps so that a cancel is seen within a poll period.
bool perform(CURLM* multi, CURL* easy, const Request& request)
{
    if (curl_multi_add_handle(multi, easy) != CURLM_OK)
        return false;
    int running = 1;
    while (running > 0)
    {
        if (request.cancelled && request.cancelled())
            break;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        if (running > 0 && curl_multi_poll(multi, nullptr, 0, pollPeriodMs, nullptr) != CURLM_OK)
            break;
    }
    bool done = false;
    int left = 0;
    // A transfer cut short by a cancel has no completion message, so done stays false for it.
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            done = message->data.result == CURLE_OK;
    // The easy handle has to leave the multi handle before either is cleaned up, on the failure
    // paths too.
    curl_multi_remove_handle(multi, easy);
    return done;
}
} // namespace

Reply fetch(const Request& request)
{
    initialiseOnce();
    Reply reply;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
    if (easy == nullptr || multi == nullptr)
        return reply;
    Sink sink{&reply.body, request.maxBodyBytes};
    if (!configure(easy.get(), request, sink) || !perform(multi.get(), easy.get(), request))
    {
        // Drops what arrived before the failure, so a reply that was not received never carries a
        // partial body.
        reply.body.clear();
        return reply;
    }
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    reply.status = static_cast<int>(status);
    reply.received = true;
    return reply;
}
} // namespace HttpsClient
