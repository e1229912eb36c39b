// The firmware check against scripted "/dinfo" replies on 127.0.119.x:80: which replies
// start an update, which count as no answer, and the log lines of a bad answer.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "Modules/UpdateDevice/UpdateOrRepair.h"
#include "SyntheticFirmware.h"
#include "TestEnvironment.h"

namespace
{
using Shape = LoopbackServer::Shape;

// The body has bare keys and the header gives no Content-Length, so the server's close marks the
// end of the reply. Just the version differs between the cases.
std::string dinfoReply(const std::string& version)
{
    const std::string body =
        "{SNR: \"VC72818434\", dname: \"Vellacor 2\", mac: \"02:56:4c:4d:00:02\", FWVer: \"" + version +
        "\", type: \"VELLACOR\", model: \"V2\", hw: \"3\", ip: \"127.0.119.1\"}";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + body;
}

const std::string notFound = "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n"
                             "<html><body>Error 404: Not Found</body></html>";

// One row holds what the server does and what the check must return and log. The rows run in one
// test, so c.name is added to the failure messages to tell them apart.
struct CheckCase
{
    const char* name;
    std::optional<Shape> shape; // none: nothing listens
    std::string reply;
    int result;
    std::vector<std::string> log; // the check's own lines (code 101)
};

using FirmwareCheckNetTest = InstanceTest;

TEST_F(FirmwareCheckNetTest, CheckTable)
{
    // Makes a reply long enough that its length is not what decides the case: the 91 bytes of
    // notFound still get the "length is" line, while 150 bytes do not.
    const std::string padding(200, ' ');
    // The short version guards against comparing joined digits: "1.5.1" would become 151, which is
    // below the 14017 of "1.4.017", and so look older. In the "Error 404" row the logged reply is
    // cut at its first line feed, so the carriage return stays in the expected line and the
    // closing " 1" is lost.
    const CheckCase cases[] = {
        {"older firmware", Shape::oneWrite, dinfoReply("1.3.999"), UpdateDevice::updateNeeded, {}},
        {"required firmware", Shape::oneWrite, dinfoReply("1.4.017"), UpdateDevice::upToDate, {}},
        {"newer firmware", Shape::oneWrite, dinfoReply("2.0.000"), UpdateDevice::upToDate, {}},
        {"two-digit major is not read as older",
         Shape::oneWrite,
         dinfoReply("10.0.000"),
         UpdateDevice::upToDate,
         {}},
        {"short version is not read as older",
         Shape::oneWrite,
         dinfoReply("1.5.1"),
         UpdateDevice::upToDate,
         {}},
        {"no version key",
         Shape::oneWrite,
         "HTTP/1.1 200 OK\r\n\r\n{dname: \"x\"}" + padding,
         UpdateDevice::upToDate,
         {}},
        {"150 bytes without an error", Shape::oneWrite, std::string(150, 'x'), UpdateDevice::upToDate, {}},
        {"3 bytes",
         Shape::oneWrite,
         "abc",
         UpdateDevice::noAnswer,
         {"101:::Error in CheckDeviceSequenz, length is 3 returned = abc 1"}},
        {"Error 404",
         Shape::oneWrite,
         notFound,
         UpdateDevice::noAnswer,
         {"101:::Error in CheckDeviceSequenz, find 404 1",
          "101:::Error in CheckDeviceSequenz, length is " + std::to_string(notFound.size()) + " returned = " +
              // the log keeps one line: the reply's first
              notFound.substr(0, notFound.find('\n'))}},
        {"Error 404 at the first byte",
         Shape::oneWrite,
         "Error 404" + padding,
         UpdateDevice::noAnswer,
         {"101:::Error in CheckDeviceSequenz, find 404 1"}},
        {"long reply with Error 404",
         Shape::oneWrite,
         dinfoReply("1.3.999") + "Error 404",
         UpdateDevice::noAnswer,
         {"101:::Error in CheckDeviceSequenz, find 404 1"}},
        {"refused",
         std::nullopt,
         "",
         UpdateDevice::noAnswer,
         {"101:::Error in CheckDeviceSequenz, result < 0 0",
          "101:::Error in CheckDeviceSequenz, length is 0 returned =  0"}},
        {"stalled",
         Shape::stall,
         "",
         UpdateDevice::noAnswer,
         {"101:::Error in CheckDeviceSequenz, result < 0 1",
          "101:::Error in CheckDeviceSequenz, length is 0 returned =  1"}},
    };
    auto tcpip = std::make_shared<TCPIP>(data, files, product);
    int host = 0;
    for (const auto& c : cases)
    {
        const std::string address = "127.0.119." + std::to_string(++host);
        // Lives for one round of the loop. Its destructor stops the server thread, which is also
        // what ends a stalled connection. Without a shape it stays empty and the connect is
        // refused.
        std::optional<LoopbackServer> server;
        if (c.shape)
            server.emplace(address, *c.shape, c.reply);
        tcpip->SetIp(address);
        // The log grows over the whole table, so the count taken before the check marks where this
        // case's lines begin.
        const auto before = logEntries(product->name).size();
        UpdateOrRepair updater(tcpip, {}, data, product, SyntheticFirmwareImages());
        EXPECT_EQ(updater.checkDalmoricFirmware(), c.result) << c.name;
        std::vector<std::string> lines;
        const auto all = logEntries(product->name);
        // Starts at the first new entry and keeps those with code 101, so lines that other code
        // logs for the same failure do not matter here.
        for (auto i = before; i < all.size(); ++i)
            if (all[i].rfind("101:::", 0) == 0)
                lines.push_back(all[i]);
        EXPECT_EQ(lines, c.log) << c.name;
    }
}
} // namespace
