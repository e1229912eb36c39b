// libFuzzer target: an update-server reply, read as the update check reads it, and the download
// page built from its link.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Modules/CallHome/UpdateProtocol.h"
#include "Modules/GlobalData/OutsideText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    const auto reply = UpdateProtocol::readReply(body);
    const std::string site = "https://updates.vellacor.example:8443";
    // A link is only ever handed out when the page built from it stays on the site.
    if (reply.outcome == UpdateProtocol::Reply::Outcome::update &&
        (reply.link.size() > UpdateProtocol::maxLinkBytes || !OutsideText::IsValid(reply.link) ||
         UpdateProtocol::downloadPage(site, reply.link) != site + reply.link))
        std::abort();
    // Whatever a page is built from, it keeps the site in front.
    const std::string page = UpdateProtocol::downloadPage(site, body);
    if (!page.empty() && page.compare(0, site.size(), site) != 0)
        std::abort();
    return 0;
}
