// What the update check says to the update server and how it reads the answer: the request
// path, the reply's three members, and the checks a download link must pass before it is opened.
#pragma once

#include <string>

namespace UpdateProtocol
{
// The word for this build's platform in the request path.
#ifdef _WIN32
inline constexpr const char* platformWord = "Windows";
#else
inline constexpr const char* platformWord = "Linux";
#endif

// The serial's characters from the fourth on that a request carries.
constexpr size_t serialSkipped = 3;
constexpr size_t serialPartLength = 20;

// True when the serial is long enough to name a unit in a request.
bool serialIsUsable(const std::string& serial);

// "/Plugin/<platform>/<serial part>/<version>", the serial part percent-encoded outside the
// unreserved characters. Empty when the serial is not usable.
std::string requestPath(const std::string& serial, const std::string& version, const std::string& platform);

// A longer download link makes the reply unreadable.
constexpr size_t maxLinkBytes = 2048;

struct Reply
{
    enum class Outcome
    {
        unavailable, // the body holds "404"
        unreadable,  // not strict UTF-8, not the three members, or a download link that fails the checks
        noUpdate,
        update
    };
    Outcome outcome = Outcome::unreadable;
    std::string link; // the download link when an update exists
};

Reply readReply(const std::string& body);

// The download page: the site's address ("https://host[:port]") followed by the link. Empty
// unless the link starts with a single "/", holds at most maxLinkBytes URL-safe characters and
// the page keeps the site's scheme, host and port.
std::string downloadPage(const std::string& site, const std::string& link);

// The text with control characters, backslashes and non-ASCII bytes written as \xNN, so that it
// stays on one log line; cut after maxLength characters of the original.
std::string escapedForLog(const std::string& text, size_t maxLength = 300);
} // namespace UpdateProtocol
