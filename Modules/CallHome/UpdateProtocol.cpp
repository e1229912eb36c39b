/*
 * Builds the request path for the update check, sorts the server's reply into an outcome and puts
 * together the address of the download page. The reply is cut up at its commas, colons and quotes
 * rather than parsed as JSON, so the order of its members matters. A link has to pass linkIsSafe
 * when readReply takes it from the body and again in downloadPage, which also compares the page's
 * scheme, host and port with the site's. The functions keep no state between calls.
 */
#include "UpdateProtocol.h"

#include <algorithm>
#include <cstdio>

#include "../GlobalData/OutsideText.h"

namespace UpdateProtocol
{
namespace
{
bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::string percentEncoded(const std::string& text)
{
    std::string out;
    for (const char ch : text)
    {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c))
        {
            out += ch;
            continue;
        }
        char code[4];
        // Three characters and the terminator fill the buffer exactly: a blank becomes %20. c is
        // unsigned, so byte 0xE4 gives %E4 and not a sign-extended number.
        std::snprintf(code, sizeof code, "%%%02X", c);
        out += code;
    }
    return out;
}

// A path on the site: one leading "/", then path, query and fragment characters only. No "@",
// quotes, blanks or backslashes, so nothing can be read as another host or break out of an argument.
bool linkIsSafe(const std::string& link)
{
    if (link.size() < 1 || link.size() > maxLinkBytes || link[0] != '/' ||
        (link.size() > 1 && link[1] == '/'))
        return false;
    static const std::string allowedMarks = "-._~/?#&=+,;:!$*()%";
    for (size_t i = 0; i < link.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(link[i]);
        if (isUnreserved(c))
            continue;
        if (allowedMarks.find(static_cast<char>(c)) == std::string::npos)
            return false;
        // A percent sign needs two hex digits after it. "/a%2F" passes, while "/a%2" fails at i =
        // 2, because i + 2 = 4 is already the size.
        if (c == '%' && (i + 2 >= link.size() || !isHexDigit(link[i + 1]) || !isHexDigit(link[i + 2])))
            return false;
    }
    return true;
}

// Scheme (lower case), host (lower case) and port text of an absolute address; what follows the
// host from its first '/', '?' or '#' on is not looked at.
struct Origin
{
    std::string scheme, host, port;
};

std::string lowerCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool readOrigin(const std::string& address, Origin& origin)
{
    const auto schemeEnd = address.find("://");
    if (schemeEnd == std::string::npos)
        return false;
    const auto hostStart = schemeEnd + 3;
    // When none of the marks occurs, find_first_of gives npos, the largest value, and min picks
    // the end of the address instead.
    const auto authorityEnd = std::min(address.find_first_of("/?#", hostStart), address.size());
    const std::string authority = address.substr(hostStart, authorityEnd - hostStart);
    // Text before an "@" is user information and the real host follows it, so such an address is
    // refused rather than misread.
    if (authority.find('@') != std::string::npos)
        return false;
    const auto colon = authority.find(':');
    origin.scheme = lowerCase(address.substr(0, schemeEnd));
    origin.host = lowerCase(authority.substr(0, colon));
    origin.port = colon == std::string::npos ? std::string() : authority.substr(colon + 1);
    return !origin.host.empty();
}

bool sameOrigin(const Origin& a, const Origin& b)
{
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

// The text after the first comma, or all of it when there is none.
std::string afterFirstComma(const std::string& text)
{
    const auto comma = text.find(',');
    return comma == std::string::npos ? text : text.substr(comma + 1);
}
} // namespace

bool serialIsUsable(const std::string& serial)
{
    return serial.size() > serialSkipped;
}

std::string requestPath(const std::string& serial, const std::string& version, const std::string& platform)
{
    if (!serialIsUsable(serial))
        return {};
    // substr stops at the end of a short serial: one of 10 characters sends the 7 after the
    // skipped three. The check above keeps the start position inside the text.
    return "/Plugin/" + platform + "/" + percentEncoded(serial.substr(serialSkipped, serialPartLength)) +
           "/" + version;
}

Reply readReply(const std::string& body)
{
    Reply reply;
    if (!OutsideText::IsValid(body))
        return reply;
    // This test comes before the members are read and covers the whole body, so a "404" anywhere
    // decides the outcome.
    if (body.find("404") != std::string::npos)
    {
        reply.outcome = Reply::Outcome::unavailable;
        return reply;
    }

    // For {"a":1,"update":true,"link":"/x"} second starts at "update", with its colon at 8 and its
    // comma at 13, so the value is the four characters of true. Only positions count; the member
    // names are not compared.
    const std::string second = afterFirstComma(body);
    const auto colon = second.find(':');
    const auto comma = second.find(',');
    // A comma before the colon means that the second member has no value of its own; the colon
    // found would belong to a later one.
    if (colon == std::string::npos || (comma != std::string::npos && comma < colon))
        return reply;
    const auto valueEnd = comma == std::string::npos ? second.size() : comma;
    if (second.substr(colon + 1, valueEnd - colon - 1).find("true") == std::string::npos)
    {
        reply.outcome = Reply::Outcome::noUpdate;
        return reply;
    }

    // The link's value: after the colon and its opening quote, up to the last quote.
    const std::string third = afterFirstComma(second);
    const auto linkColon = third.find(':');
    const auto lastQuote = third.rfind('"');
    // With third = "link":"/x"} the colon is at 6 and the last quote at 10, which gives the two
    // characters from position 8. Asking for a last quote at linkColon + 2 or later refuses a
    // value with only an opening quote, and keeps the index linkColon + 1 inside the text.
    if (linkColon == std::string::npos || lastQuote == std::string::npos || lastQuote < linkColon + 2 ||
        third[linkColon + 1] != '"')
        return reply;
    const std::string link = third.substr(linkColon + 2, lastQuote - linkColon - 2);
    if (!linkIsSafe(link))
        return reply;
    reply.outcome = Reply::Outcome::update;
    reply.link = link;
    return reply;
}

std::string downloadPage(const std::string& site, const std::string& link)
{
    if (!linkIsSafe(link))
        return {};
    const std::string page = site + link;
    Origin siteOrigin, pageOrigin;
    if (!readOrigin(site, siteOrigin) || !readOrigin(page, pageOrigin) || siteOrigin.scheme != "https" ||
        !sameOrigin(siteOrigin, pageOrigin))
        return {};
    return page;
}

std::string escapedForLog(const std::string& text, size_t maxLength)
{
    std::string out;
    for (size_t i = 0; i < text.size() && i < maxLength; ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        // The backslash is escaped too: a literal "\x0A" in the text comes out as "\x5Cx0A" and
        // cannot be taken for an escaped line feed.
        if (c >= 0x20 && c < 0x7f && c != '\\')
        {
            out += static_cast<char>(c);
            continue;
        }
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02X", c);
        out += code;
    }
    if (text.size() > maxLength)
        out += "...";
    return out;
}
} // namespace UpdateProtocol
