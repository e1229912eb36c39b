/*
 * Pins the text side of the update query: the path that is requested, the reading of the reply,
 * the page address built from its link, and the escaping of text for the log. The first three are
 * parameterised suites, each with a case struct, a printer for failures, one test body and a table
 * of values. In the program's terms, a serial goes into requestPath, a body into readReply, and a
 * link such as the one it yields into downloadPage. New cases belong in the tables; the test
 * bodies need no change.
 */
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "Modules/CallHome/UpdateProtocol.h"

namespace
{
struct PathCase
{
    const char* serial;
    const char* platform;
    const char* path; // empty: nothing is sent
};

// GoogleTest finds this printer through the namespace of PathCase, so it has to stay beside the
// type. Without it a failure would show the struct as raw bytes.
std::ostream& operator<<(std::ostream& out, const PathCase& c)
{
    return out << '"' << c.serial << "\" on " << c.platform;
}

class RequestPath : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(RequestPath, CarriesThePercentEncodedSerialFromItsFourthCharacter)
{
    EXPECT_EQ(UpdateProtocol::requestPath(GetParam().serial, "1_3_6", GetParam().platform), GetParam().path);
}

// The first three characters are dropped and at most twenty are kept: the thirty-character serial
// gives d to w. Encoding works on bytes, so the two bytes of an accented letter become %C3%A9,
// while letters, digits, dot, underscore and tilde stay as they are. A serial of three characters
// or fewer leaves nothing to send, hence the empty path.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestPath,
    ::testing::Values(PathCase{"12345678", "Windows", "/Plugin/Windows/45678/1_3_6"},
                      PathCase{"12345678", "Linux", "/Plugin/Linux/45678/1_3_6"},
                      PathCase{"abcdefghijklmnopqrstuvwxyz0123", "Linux",
                               "/Plugin/Linux/defghijklmnopqrstuvw/1_3_6"},
                      PathCase{"SN-a/b%c d?e#f", "Linux", "/Plugin/Linux/a%2Fb%25c%20d%3Fe%23f/1_3_6"},
                      PathCase{"SN:x.y_z~\xc3\xa9", "Linux", "/Plugin/Linux/x.y_z~%C3%A9/1_3_6"},
                      PathCase{"1234", "Linux", "/Plugin/Linux/4/1_3_6"}, PathCase{"123", "Linux", ""},
                      PathCase{"", "Linux", ""}));

// GoogleTest registers the table above as Table/RequestPath, so this plain test can use the same
// suite name without a clash of fixtures.
TEST(RequestPath, PlatformWordNamesTheBuildsPlatform)
{
#ifdef _WIN32
    EXPECT_STREQ(UpdateProtocol::platformWord, "Windows");
#else
    EXPECT_STREQ(UpdateProtocol::platformWord, "Linux");
#endif
}

using Outcome = UpdateProtocol::Reply::Outcome;

struct ReplyCase
{
    // Becomes part of the test's name through the lambda at the end of the table, so it must be
    // unique and hold only letters, digits or underscores.
    const char* name;
    std::string body;
    Outcome outcome;
    // Empty for each outcome except update, so a refused reply must not hand out its link.
    std::string link;
};

std::string updateWithLink(const std::string& link)
{
    // The raw string already ends with the quote that opens the link. The link goes in without
    // JSON escaping: "/aa" gives {"id":7,"update":true,"link":"/aa"}.
    return R"({"id":7,"update":true,"link":")" + link + "\"}";
}

// A link of the given length: "/" and then letters.
std::string linkOfBytes(size_t bytes)
{
    // Needs at least 1: with 0 the unsigned subtraction would wrap to the largest size_t and the
    // string constructor would throw.
    return "/" + std::string(bytes - 1, 'a');
}

std::ostream& operator<<(std::ostream& out, const ReplyCase& c)
{
    return out << c.name;
}

class ReplyReading : public ::testing::TestWithParam<ReplyCase>
{
};

// The table fixes which check wins. Invalid UTF-8 comes before the 404 search, since a 404 page
// with a stray \xFF is unreadable and not unavailable. The 404 search comes before the fields, so
// even a link containing 404 makes the reply unavailable. The whole body must be valid UTF-8: a
// sequence cut off after the closing brace spoils a reply that would otherwise say no update.
TEST_P(ReplyReading, GivesOutcomeAndLink)
{
    const auto reply = UpdateProtocol::readReply(GetParam().body);
    EXPECT_EQ(reply.outcome, GetParam().outcome);
    EXPECT_EQ(reply.link, GetParam().link);
}

// With update false the link does not matter and may be absent. With update true it must start
// with a single slash, stay within maxLinkBytes and hold no blank, quote, backslash, @ or broken
// percent escape. Fields are found by their commas and colons, so {"update":true} is unreadable
// although it is valid JSON. The javascript case needs the x delimiter because its text contains a
// parenthesis followed by a quote, which would end a plain raw string.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyReading,
    ::testing::Values(
        ReplyCase{"NotFoundPage", "<h1>Error 404</h1>", Outcome::unavailable, ""},
        ReplyCase{"FourOhFourInsideTheLink", R"({"id":7,"update":true,"link":"/dl/404"})",
                  Outcome::unavailable, ""},
        ReplyCase{"NoUpdate", R"({"id":7,"update":false,"link":""})", Outcome::noUpdate, ""},
        ReplyCase{"NoUpdateWithoutLink", R"({"id":7,"update":false})", Outcome::noUpdate, ""},
        ReplyCase{"Update", R"({"id":7,"update":true,"link":"/dl/page"})", Outcome::update, "/dl/page"},
        ReplyCase{"UpdateWithQuery", R"({"id":7,"update":true,"link":"/dl/page?os=linux&v=1_4_0"})",
                  Outcome::update, "/dl/page?os=linux&v=1_4_0"},
        ReplyCase{"Empty", "", Outcome::unreadable, ""},
        ReplyCase{"NoColon", "service restarting, try later", Outcome::unreadable, ""},
        ReplyCase{"NoColonAfterFirstComma", R"({"id":7,"update"true,"link":"/x"})", Outcome::unreadable, ""},
        ReplyCase{"NoCommas", R"({"update":true})", Outcome::unreadable, ""},
        ReplyCase{"LinkWithoutQuotes", R"({"id":7,"update":true,"link":/dl/page})", Outcome::unreadable, ""},
        ReplyCase{"LinkToAnotherHost", R"({"id":7,"update":true,"link":"//evil.example/x"})",
                  Outcome::unreadable, ""},
        ReplyCase{"LinkWithUserPart", R"({"id":7,"update":true,"link":"@evil.example/x"})",
                  Outcome::unreadable, ""},
        ReplyCase{"LinkWithAt", R"({"id":7,"update":true,"link":"/x@evil.example"})", Outcome::unreadable,
                  ""},
        ReplyCase{"LinkWithBlank", R"({"id":7,"update":true,"link":"/dl/a b"})", Outcome::unreadable, ""},
        ReplyCase{"LinkWithBackslash", R"({"id":7,"update":true,"link":"/\\evil.example"})",
                  Outcome::unreadable, ""},
        ReplyCase{"LinkWithQuote", R"({"id":7,"update":true,"link":"/a"b"})", Outcome::unreadable, ""},
        ReplyCase{"LinkWithApostrophe", R"({"id":7,"update":true,"link":"/a'b"})", Outcome::unreadable, ""},
        ReplyCase{"LinkWithOtherScheme", R"x({"id":7,"update":true,"link":"javascript:alert(1)"})x",
                  Outcome::unreadable, ""},
        ReplyCase{"LinkWithBadEscape", R"({"id":7,"update":true,"link":"/a%zz"})", Outcome::unreadable, ""},
        ReplyCase{"LinkWithControlCharacter", "{\"id\":7,\"update\":true,\"link\":\"/a\nb\"}",
                  Outcome::unreadable, ""},
        ReplyCase{"EmptyLink", R"({"id":7,"update":true,"link":""})", Outcome::unreadable, ""},
        ReplyCase{"LinkOfTheLongestLength", updateWithLink(linkOfBytes(UpdateProtocol::maxLinkBytes)),
                  Outcome::update, linkOfBytes(UpdateProtocol::maxLinkBytes)},
        ReplyCase{"LinkLongerThanTheLongest", updateWithLink(linkOfBytes(UpdateProtocol::maxLinkBytes + 1)),
                  Outcome::unreadable, ""},
        ReplyCase{"LinkOfSixtyFiveThousandAmpersands", updateWithLink("/?" + std::string(65000, '&')),
                  Outcome::unreadable, ""},
        ReplyCase{"TwoByteCharactersOutsideTheLink",
                  "{\"id\":\"R\xC3\xA9gie\",\"update\":true,\"link\":\"/dl\"}", Outcome::update, "/dl"},
        ReplyCase{"OverlongNul", "{\"id\":\"A\xC0\x80\",\"update\":true,\"link\":\"/dl\"}",
                  Outcome::unreadable, ""},
        ReplyCase{"OverlongThreeByteForm", "{\"id\":\"\xE0\x80\x80\",\"update\":false}", Outcome::unreadable,
                  ""},
        ReplyCase{"OverlongFourByteForm", "{\"id\":\"\xF0\x80\x80\x80\",\"update\":false}",
                  Outcome::unreadable, ""},
        ReplyCase{"Surrogate", "{\"id\":\"\xED\xA0\x80\",\"update\":false}", Outcome::unreadable, ""},
        ReplyCase{"FourByteSequenceCutAtTheEnd", "{\"id\":7,\"update\":false}\xF0\x9F\x98",
                  Outcome::unreadable, ""},
        ReplyCase{"NotFoundPageWithInvalidBytes", "Error 404 \xFF", Outcome::unreadable, ""}),
    [](const auto& test) { return std::string(test.param.name); });

struct PageCase
{
    const char* site;
    std::string link;
    std::string page; // empty: not opened
};

std::ostream& operator<<(std::ostream& out, const PageCase& c)
{
    // Keeps a failure message short: the link of 65002 bytes prints its first 40 and then its
    // size.
    constexpr size_t shown = 40;
    out << c.site << " + " << c.link.substr(0, shown);
    if (c.link.size() > shown)
        out << "... (" << c.link.size() << " bytes)";
    return out;
}

class DownloadPage : public ::testing::TestWithParam<PageCase>
{
};

TEST_P(DownloadPage, IsTheSiteFollowedByASafeLinkOnTheSameHost)
{
    EXPECT_EQ(UpdateProtocol::downloadPage(GetParam().site, GetParam().link), GetParam().page);
}

// The link is appended to the site as it stands, so its first character decides the host. One that
// starts with a dot would lengthen the host name, and one that starts with :1@ would turn the
// site's host into a user name. The site itself must be https, in upper or lower case, without a
// user part; a port is kept. An empty page covers both a refused site and a refused link, and the
// length limit is the one readReply applies.
INSTANTIATE_TEST_SUITE_P(
    Table, DownloadPage,
    ::testing::Values(
        PageCase{"https://updates.vellacor.example", "/dl/page", "https://updates.vellacor.example/dl/page"},
        PageCase{"https://updates.vellacor.example:8443", "/dl/p?v=1#top",
                 "https://updates.vellacor.example:8443/dl/p?v=1#top"},
        PageCase{"https://updates.vellacor.example", "/", "https://updates.vellacor.example/"},
        PageCase{"http://updates.vellacor.example", "/dl/page", ""},
        PageCase{"https://updates.vellacor.example", "//evil.example/", ""},
        PageCase{"https://updates.vellacor.example", ".evil.example/", ""},
        PageCase{"https://updates.vellacor.example", ":1@evil.example/", ""},
        PageCase{"https://updates.vellacor.example", "/@evil.example", ""},
        PageCase{"https://updates.vellacor.example", "/a;rm -rf ~", ""},
        PageCase{"https://updates.vellacor.example", "", ""},
        PageCase{"HTTPS://updates.vellacor.example", "/dl", "HTTPS://updates.vellacor.example/dl"},
        PageCase{"https://user@updates.vellacor.example", "/dl", ""},
        PageCase{"updates.vellacor.example", "/dl", ""},
        PageCase{"https://updates.vellacor.example", linkOfBytes(UpdateProtocol::maxLinkBytes),
                 "https://updates.vellacor.example" + linkOfBytes(UpdateProtocol::maxLinkBytes)},
        PageCase{"https://updates.vellacor.example", linkOfBytes(UpdateProtocol::maxLinkBytes + 1), ""},
        PageCase{"https://updates.vellacor.example", "/?" + std::string(65000, '&'), ""}));

TEST(EscapedForLog, KeepsOneLineAndMarksWhatItCut)
{
    EXPECT_EQ(UpdateProtocol::escapedForLog("ok {\"a\":1}"), "ok {\"a\":1}");
    // The backslash is escaped too, so that one in the input cannot be mistaken for an escape.
    // Each escape has exactly two hex digits, which is why the b after \x0A and the c after \x5C
    // read as plain text.
    EXPECT_EQ(UpdateProtocol::escapedForLog("a\r\nb\\c\x01\xff"), "a\\x0D\\x0Ab\\x5Cc\\x01\\xFF");
    // The limit counts the text that is kept; the three dots come on top, giving seven characters
    // for a limit of 4.
    EXPECT_EQ(UpdateProtocol::escapedForLog("abcdef", 4), "abcd...");
}
} // namespace
