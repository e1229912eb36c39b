/*
 * Runs the TCP client against scripted servers and checks its return code, its stored reply, the
 * bytes that went over the wire and the log lines. Tables drive the reply shapes, the uploads and
 * the connect probes; single tests cover broken UTF-8, size limits, bad addresses and the
 * UnitProtocol calls built on GetSite. The codes met here are 1 for success, -3 for an empty path,
 * -6 for a failed connect, -7 for a failed send and -8 for a failed read. A server must exist
 * before the client calls; where none is built, the connect is refused.
 */
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "Modules/GlobalData/GlobalData.h"
#include "Modules/GlobalData/ProductDescription.h"
#include "Modules/GlobalData/WriteLog.h"
#include "Modules/LoadAndSafe/SafeAndLoad.h"
#include "Modules/TCPIP/TCPIP.h"
#include "Modules/TCPIP/UnitProtocol.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;
using Shape = LoopbackServer::Shape;
using Clock = std::chrono::steady_clock;

namespace
{
// Every test has an address of its own in 127.0.109.0/24, so tests may run in parallel.
std::string address(int n)
{
    // A new test has to pick a number that is still free. The UTF-8 test takes 79 for its valid
    // text and then counts up from 80 to 91.
    return "127.0.109." + std::to_string(n);
}

// GET requests have no blank after "Host:" and "Content-Length:", while the upload headers further
// down do have one. The comparison is byte for byte, so the difference matters.
std::string expectedGet(const std::string& path, const std::string& host)
{
    return "GET " + path + " HTTP/1.1\r\nHost:" + host + "\r\nContent-Length:0\r\nConnection: close\r\n\r\n";
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The log texts are compared as whole lines, so the wording and the number before the colons must
// match the client's output exactly.
const std::string connectFailed = "205:::Fehler beim Verbinden auf den Socket";
const std::string readFailed = "207:::Fehler in der GetLine Abfrage, für Details siehe bitte im GetLine Log";
const std::string downloadFailed = "230:::Fehler beim Downloaden des Images";
// Without a Content-Length, the end of this reply shows just by the server's close.
const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"
                          "{\"Vellacor\":[[0, 1, 0, 0, 0]],\"meter\": 120}";

using TCPIPNetTest = InstanceTest;

// How GetSite reads the reply: until the peer closes, or with one read.
enum class Read
{
    untilClose,
    once
};

struct ReplyCase
{
    const char* name;
    int host;
    std::optional<Shape> shape; // none: nothing listens, the connect is refused
    Read read;
    int result;
    std::string received; // on success
    std::vector<std::string> log;
};

// The rows copy reply and the log texts while static data is initialised, so the table must stay
// below them. Reading until the close and reading once differ in three shapes: two writes give the
// whole reply or its first half, a close without a reply is an empty success or -8, and a stall
// logs two lines or one.
const ReplyCase replyCases[] = {
    {"OneWriteUntilClose", 1, Shape::oneWrite, Read::untilClose, 1, reply, {}},
    {"OneWriteOneRead", 2, Shape::oneWrite, Read::once, 1, reply, {}},
    {"TwoWritesUntilClose", 3, Shape::twoWrites, Read::untilClose, 1, reply, {}},
    {"TwoWritesOneRead", 4, Shape::twoWrites, Read::once, 1, reply.substr(0, reply.size() / 2), {}},
    {"CloseWithoutReplyUntilClose", 5, Shape::closeSilently, Read::untilClose, 1, "", {}},
    {"CloseWithoutReplyOneRead", 6, Shape::closeSilently, Read::once, -8, "", {readFailed}},
    {"RefusedUntilClose", 7, std::nullopt, Read::untilClose, -6, "", {connectFailed}},
    {"RefusedOneRead", 8, std::nullopt, Read::once, -6, "", {connectFailed}},
    {"StalledUntilClose", 9, Shape::stall, Read::untilClose, -8, "", {downloadFailed, readFailed}},
    {"StalledOneRead", 10, Shape::stall, Read::once, -8, "", {readFailed}},
};

// GoogleTest finds this by the argument's type and prints the name instead of the bytes of the
// struct.
void PrintTo(const ReplyCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReplyShapes : public TCPIPNetTest, public ::testing::WithParamInterface<ReplyCase>
{
};
} // namespace

TEST_P(ReplyShapes, GiveTheirResultReplyAndLogLines)
{
    const ReplyCase& c = GetParam();
    const std::string host = address(c.host);
    std::unique_ptr<LoopbackServer> server;
    if (c.shape)
        server = std::make_unique<LoopbackServer>(host, *c.shape, reply);
    client.SetIp(host);
    // A marker that shows whether the call replaced the stored reply. It must survive a failed
    // call.
    client.SetReply("previous");

    // A second marker: the output string must be overwritten even on failure, when the empty text
    // of the table row is expected.
    std::string received = "stale";
    const auto start = Clock::now();
    EXPECT_EQ(client.GetSite("/info", c.read == Read::once, received), c.result);
    const double seconds = secondsSince(start);

    EXPECT_EQ(received, c.received);
    EXPECT_EQ(client.GetReply(), c.result == 1 ? c.received : "previous");
    EXPECT_EQ(logEntries("Vellacor"), c.log);
    if (c.shape == Shape::stall)
    {
        // The client gives up on a silent peer after about five seconds. The lower bound proves
        // that it really waited, the upper one that it waited once and not twice.
        EXPECT_GT(seconds, 4.5);
        EXPECT_LT(seconds, 7.0);
    }
    else
    {
        EXPECT_LT(seconds, 2.0);
    }
    if (server)
    {
        // The server records a request before it answers, closes or stalls, so the list is
        // complete once GetSite has returned after a connect. A retry would show up as a second
        // entry.
        EXPECT_EQ(server->requests(), std::vector<std::string>{expectedGet("/info", host)});
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReplyShapes, ::testing::ValuesIn(replyCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(TCPIPNetTest, AReplyThatIsNotStrictUtf8IsNoReply)
{
    const std::string header = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    struct Case
    {
        const char* what;
        std::string body;
    };
    // Each body breaks one rule of strict UTF-8. C0 80 spells NUL in two bytes, E0 80 80 and F0 80
    // 80 80 do so in three and four, ED A0 80 would be the surrogate U+D800, and the last two end
    // before their sequence is complete.
    const Case cases[] = {
        {"overlong NUL", "{SNR: \"VC12345678\", dname: \"A\xC0\x80" + std::string(400, 'A') + " VELLACOR\"}"},
        {"overlong three-byte form", "dname: \"\xE0\x80\x80\""},
        {"overlong four-byte form", "dname: \"\xF0\x80\x80\x80\""},
        {"surrogate", "dname: \"\xED\xA0\x80\""},
        {"four-byte sequence cut at the end", "dname: \"Unit 7\" \xF0\x9F\x98"},
        {"lone lead byte", "dname: \"\xC3"},
    };
    {
        // The counter-check: C3 A9 and C2 B0 are valid two-byte characters and must pass
        // unchanged, so the refusals below are not caused by non-ASCII bytes as such.
        const std::string text = header + "dname: \"R\xC3\xA9gie n\xC2\xB0 2\"";
        LoopbackServer server(address(79), Shape::oneWrite, text);
        client.SetIp(address(79));
        std::string received;
        EXPECT_EQ(client.GetSite("/dinfo", true, received), 1);
        EXPECT_EQ(received, text);
    }
    std::vector<std::string> log;
    int host = 80;
    // Six bodies, each read in both ways, make twelve calls, each with its own server and address.
    for (const auto& c : cases)
        for (const bool oneRead : {true, false})
        {
            const std::string at = address(host++);
            LoopbackServer server(at, Shape::oneWrite, header + c.body);
            client.SetIp(at);
            client.SetReply("previous");
            std::string received = "stale";
            EXPECT_EQ(client.GetSite("/dinfo", oneRead, received), -8) << c.what;
            EXPECT_EQ(received, "") << c.what;
            EXPECT_EQ(client.GetReply(), "previous") << c.what;
            // Read whole, then refused as a failed read is.
            if (!oneRead)
                log.push_back(downloadFailed);
            // The expected lines are gathered in call order and compared once after the loop: two
            // for a read until the close, one for a single read.
            log.push_back(readFailed);
        }
    EXPECT_EQ(logEntries("Vellacor"), log);
}

TEST_F(TCPIPNetTest, GetSendsExactlyTheDocumentedBytes)
{
    LoopbackServer server(address(20), Shape::oneWrite, reply);
    client.SetIp(address(20));
    EXPECT_EQ(client.GetSite("/dinfo", true), 1);
    // The bytes are spelled out here instead of taken from expectedGet, so that a mistake in that
    // helper cannot hide a change of the request.
    EXPECT_EQ(server.requests(), std::vector<std::string>{"GET /dinfo HTTP/1.1\r\nHost:127.0.109.20\r\n"
                                                          "Content-Length:0\r\nConnection: close\r\n\r\n"});
    EXPECT_EQ(client.GetReply(), reply);
}

TEST_F(TCPIPNetTest, EmptyPathOpensNoConnection)
{
    LoopbackServer server(address(21), Shape::oneWrite, reply);
    client.SetIp(address(21));
    EXPECT_EQ(client.GetSite("", false), -3);
    // The wait is meant to run out: false after 300 ms means that no connection was handled.
    EXPECT_FALSE(server.waitForConnections(1, 300));
}

TEST_F(TCPIPNetTest, AnAddressThatIsNotDottedIpv4NeverConnects)
{
    LoopbackServer server(address(22), Shape::oneWrite, reply);
    // The list holds an empty text, a leading blank, a line break with a header behind it, a
    // trailing letter and a host name. Most contain the server's address or a form of it, so a
    // lenient parser could reach the listener or alter the request.
    for (const std::string bad :
         {"", " 127.0.109.22", "127.0.109.22\r\nX-Injected: 1", "127.0.109.022x", "localhost"})
    {
        client.SetIp(bad);
        EXPECT_EQ(client.GetSite("/info", true), -6) << bad;
        EXPECT_EQ(client.UploadFile("abc", 3, "fware"), -6) << bad;
        EXPECT_EQ(client.ProbeConnect(), 0) << bad;
    }
    // Checked once after the loop, so it covers the three calls for each of the bad addresses.
    EXPECT_FALSE(server.waitForConnections(1, 300));
}

TEST_F(TCPIPNetTest, ReadUntilCloseStopsAboveHalfAMebibyte)
{
    // Exactly replyLimitBytes long: one byte less of 'x' plus the brace. This much is still
    // accepted, and the last byte shows that nothing was cut off.
    const std::string atLimit = std::string(TCPIP::replyLimitBytes - 1, 'x') + "}";
    {
        LoopbackServer server(address(23), Shape::oneWrite, atLimit);
        client.SetIp(address(23));
        EXPECT_EQ(client.GetSite("/info", false), 1);
        EXPECT_EQ(client.GetReply(), atLimit);
    }
    // One byte over the limit turns the same reply into a failed read.
    LoopbackServer server(address(24), Shape::oneWrite, atLimit + "!");
    client.SetIp(address(24));
    EXPECT_EQ(client.GetSite("/info", false), -8);
    // Still the reply of the first call, because the refused one does not replace it.
    EXPECT_EQ(client.GetReply(), atLimit);
    EXPECT_EQ(logEntries("Vellacor"), (std::vector<std::string>{downloadFailed, readFailed}));
}

TEST_F(TCPIPNetTest, OneReadTakesWhatTheFirstReadGives)
{
    // 1000 bytes more than one read can take, so the reply cannot arrive whole.
    const std::string large(TCPIP::oneReadBytes + 1000, 'y');
    LoopbackServer server(address(25), Shape::oneWrite, large);
    client.SetIp(address(25));
    EXPECT_EQ(client.GetSite("/dinfo", true), 1);
    const std::string got = client.GetReply();
    // TCP may hand over fewer bytes than asked for, so the exact size is open. What counts is that
    // it is neither zero nor above the limit and that the text is the beginning of what was sent.
    EXPECT_GT(got.size(), 0u);
    EXPECT_LE(got.size(), TCPIP::oneReadBytes);
    EXPECT_EQ(got, large.substr(0, got.size()));
}

TEST_F(TCPIPNetTest, ConnectToASilentAddressGivesUpAfterFiveSeconds)
{
    // The full accept queue leaves the connect without acceptance or refusal, so the client's own
    // time limit has to end it.
    LoopbackServer server(address(26), Shape::silentDrop);
    client.SetIp(address(26));
    const auto start = Clock::now();
    EXPECT_EQ(client.GetSite("/info", true), -6);
    const double seconds = secondsSince(start);
    EXPECT_GT(seconds, 4.5);
    EXPECT_LT(seconds, 7.0);
    EXPECT_EQ(logEntries("Vellacor"), std::vector<std::string>{connectFailed});
}

namespace
{
struct UploadCase
{
    int host;
    int length;
};

void PrintTo(const UploadCase& c, std::ostream* out)
{
    *out << c.length << " bytes";
}

class Uploads : public TCPIPNetTest, public ::testing::WithParamInterface<UploadCase>
{
};
} // namespace

TEST_P(Uploads, SendChunksOfAtMost255BytesWithExactHeaders)
{
    const UploadCase& c = GetParam();
    const std::string host = address(c.host);
    // Each chunk comes on a connection of its own and gets no reply, which the upload must accept
    // as success.
    LoopbackServer server(host, Shape::closeSilently);
    client.SetIp(host);
    client.SetReply("previous");
    std::string image;
    // 37 is odd, so 256 bytes in a row hold each value once; the first is 13, a CR. The pattern
    // repeats after 256 bytes while chunks are 255 long, so chunks start with different bytes (13,
    // then 232) and a swapped or repeated one is noticed.
    for (int i = 0; i < c.length; ++i)
        image.push_back(static_cast<char>((i * 37 + 13) % 256)); // includes NUL, CR and LF bytes

    EXPECT_EQ(client.UploadFile(image.data(), c.length, "fware"), 1);

    // Rounds up: 0 bytes need no chunk, 1 and 255 need one, 256 needs two, and 1000 needs four.
    const int chunks = (c.length + 254) / 255;
    EXPECT_TRUE(server.waitForConnections(chunks, 3000));
    // The second wait must run out, which shows that no further connection follows the last chunk.
    EXPECT_FALSE(server.waitForConnections(chunks + 1, 200));
    const auto requests = server.requests();
    ASSERT_EQ(static_cast<int>(requests.size()), chunks);
    std::string reassembled;
    for (int k = 0; k < chunks; ++k)
    {
        const int offset = k * 255;
        // Just the last chunk may be shorter. For 1000 bytes it starts at 765 and holds 235, so
        // its range reads "765-1000/1000": the end is the offset after the last byte.
        const int count = std::min(255, c.length - offset);
        const std::string header =
            "POST /up HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: " + std::to_string(count) +
            "\r\nContent-Name: fware\r\nContent-Range: " + std::to_string(offset) + "-" +
            std::to_string(offset + count) + "/" + std::to_string(c.length) + "\r\nConnection: close\r\n\r\n";
        ASSERT_EQ(requests[static_cast<size_t>(k)].substr(0, header.size()), header) << "chunk " << k;
        reassembled += requests[static_cast<size_t>(k)].substr(header.size());
    }
    EXPECT_EQ(reassembled, image);
    // An upload without data makes no request and leaves the stored reply alone; otherwise the
    // empty answer to a chunk replaces it.
    EXPECT_EQ(client.GetReply(), c.length > 0 ? "" : "previous");
    EXPECT_EQ(logEntries("Vellacor"), std::vector<std::string>{});
}

// The lengths lie around the chunk border and also form the test names, so two rows must not share
// one.
INSTANTIATE_TEST_SUITE_P(Table, Uploads,
                         ::testing::Values(UploadCase{40, 0}, UploadCase{41, 1}, UploadCase{42, 255},
                                           UploadCase{43, 256}, UploadCase{44, 1000}),
                         [](const auto& test) { return "Bytes" + std::to_string(test.param.length); });

TEST_F(TCPIPNetTest, ResetMidUploadEndsTheUploadWithTheFailingChunksCode)
{
    const std::string host = address(45);
    // The second connection is reset and the unit stops listening, as when it reboots.
    LoopbackServer server(host, Shape::closeSilently, {}, 2);
    client.SetIp(host);
    // Enough for four chunks, so the upload is cut off well before its end.
    const std::string image(1000, 'z');

    const int result = client.UploadFile(image.data(), 1000, "dware");

    // Whether the reset or the refused next connect is seen first depends on timing; either
    // ends the upload at once with that chunk's code and log line. A reset that arrives
    // before the chunk is sent fails the send, which logs its own line first.
    ASSERT_TRUE(result == -6 || result == -7) << result;
    auto entries = logEntries("Vellacor");
    if (result == -7 && entries.size() == 2 &&
        entries[0].rfind("242:::Fehler beim Senden auf den Socket", 0) == 0)
        entries.erase(entries.begin());
    EXPECT_EQ(entries, std::vector<std::string>{result == -6 ? connectFailed
                                                             : "206:::Fehler beim Senden der Abfrage, fuer "
                                                               "Details bitte in SendAll Log schauen"});
    const auto requests = server.requests();
    // The server resets the second connection without reading from it, so the first chunk is the
    // one request on record. Its last 255 bytes are the body.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].substr(requests[0].size() - 255), std::string(255, 'z'));
    // The first chunk was answered with nothing, and the failed one did not change that.
    EXPECT_EQ(client.GetReply(), "");
}

namespace
{
struct ProbeCase
{
    const char* name;
    int host;
    std::optional<Shape> shape;
    int result;
    // The lower bound is inclusive, so 0.0 sets no minimum; the upper bound is exclusive.
    double minimumSeconds, maximumSeconds;
};

// A dropped connect gives the same 0 as a refused one. Just the time tells them apart: at once or
// after about five seconds.
const ProbeCase probeCases[] = {
    {"Listener", 60, Shape::closeSilently, 1, 0.0, 1.0},
    {"Refused", 61, std::nullopt, 0, 0.0, 1.0},
    {"SilentDrop", 62, Shape::silentDrop, 0, 4.5, 7.0},
};

void PrintTo(const ProbeCase& c, std::ostream* out)
{
    *out << c.name;
}

class Probes : public TCPIPNetTest, public ::testing::WithParamInterface<ProbeCase>
{
};
} // namespace

TEST_P(Probes, AnswerWithinTheirBound)
{
    const ProbeCase& c = GetParam();
    std::unique_ptr<LoopbackServer> server;
    if (c.shape)
        server = std::make_unique<LoopbackServer>(address(c.host), *c.shape);
    client.SetIp(address(c.host));

    const auto start = Clock::now();
    EXPECT_EQ(client.ProbeConnect(), c.result);
    const double seconds = secondsSince(start);
    EXPECT_GE(seconds, c.minimumSeconds);
    EXPECT_LT(seconds, c.maximumSeconds);
    if (c.shape == Shape::closeSilently)
    {
        // The probe connects and sends nothing.
        EXPECT_TRUE(server->waitForConnections(1, 3000));
        // The wait above is needed because the probe returns without waiting for the server
        // thread, which still has to read the close and record it as an empty request.
        EXPECT_EQ(server->requests(), std::vector<std::string>{""});
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Probes, ::testing::ValuesIn(probeCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(TCPIPNetTest, DevicePortIsReadUntilTheUnitCloses)
{
    const std::string info =
        "HTTP/1.1 200 OK\r\n\r\n{\"Vellacor\":[[0, 1, 0, 0, 0]],\"meter\": 7,\"port\": 49152,"
        "\"fileBsy\":0,\"dstate\": 0}";
    // The reply is split in the middle and the port lies in the second half, so a client that read
    // just once would miss it.
    LoopbackServer server(address(70), Shape::twoWrites, info);
    client.SetIp(address(70));
    EXPECT_EQ(UnitProtocol::GetDevicePort(client, product->name), 49152);
    EXPECT_EQ(server.requests(), std::vector<std::string>{expectedGet("/info", address(70))});
    EXPECT_EQ(logEntries("Vellacor"), std::vector<std::string>{});
}

TEST_F(TCPIPNetTest, DevicePortOfAReplyWithoutPortIsZeroAndLogged)
{
    LoopbackServer server(address(71), Shape::oneWrite, "abc");
    client.SetIp(address(71));
    client.SetReply("\"port\": 5000"); // an older reply of another call is not read
    EXPECT_EQ(UnitProtocol::GetDevicePort(client, product->name), 0);
    EXPECT_EQ(logEntries("Vellacor"),
              std::vector<std::string>{"101:::Error in CheckDeviceSequenz, length is 3 returned = abc 1"});
    // The missing port is also noted in a log file of another name, so that file's text is
    // searched directly.
    EXPECT_NE(
        readWholeFile(fs::u8path(logFilePath("Dalmoricon"))).find("99999:::ACHTUNG PORT NICHT GEFUNDEN:::"),
        std::string::npos);
}

TEST_F(TCPIPNetTest, SerialIsReadFromTheOwnReply)
{
    std::string dinfo = "HTTP/1.1 200 OK\r\n\r\n{SNR: \"VC00012345\", dname: \"Studio\", type: \"VELLACOR\"}";
    // Padded with blanks because a short reply is refused whatever it contains, as the next test
    // shows.
    dinfo.resize(240, ' ');
    LoopbackServer server(address(72), Shape::oneWrite, dinfo);
    client.SetIp(address(72));
    EXPECT_EQ(UnitProtocol::GetSerialFromDevice(client, product->name), "VC00012345");
    EXPECT_EQ(server.requests(), std::vector<std::string>{expectedGet("/dinfo", address(72))});
}

TEST_F(TCPIPNetTest, SerialOfAShortReplyIsErrorAndLogged)
{
    // The serial itself is well formed here. The 19 bytes of the whole reply are too few, and that
    // alone makes the call fail.
    LoopbackServer server(address(73), Shape::oneWrite, "{SNR: \"VC00012345\"}");
    client.SetIp(address(73));
    EXPECT_EQ(UnitProtocol::GetSerialFromDevice(client, product->name), UnitProtocol::serialError);
    EXPECT_EQ(logEntries("Vellacor"),
              std::vector<std::string>{"101:::Error in GetSerialFromDevice, length is 19 returned = "
                                       "{SNR: \"VC00012345\"} 1"});
}

TEST_F(TCPIPNetTest, SerialOfARefusedRequestIsErrorAndLogged)
{
    client.SetIp(address(74));
    EXPECT_EQ(UnitProtocol::GetSerialFromDevice(client, product->name), UnitProtocol::serialError);
    // The order matters: the client logs the failed connect first, then the serial call adds one
    // line for the result and one for the empty reply.
    EXPECT_EQ(logEntries("Vellacor"),
              (std::vector<std::string>{connectFailed, "101:::Error in GetSerialFromDevice, result < 0 0",
                                        "101:::Error in GetSerialFromDevice, length is 0 returned =  0"}));
}
