// Readers of the reply fields that only the firmware update looks at. Each takes the reply of
// its own request and says plainly when the field cannot be read.
#pragma once

#include <string>

namespace FirmwareReplies
{
// The firmware number of a "/dinfo" reply: the version a.b.ccc that begins one character
// after "FWVer: " (past its quote), digits joined (1.4.017 gives 14017). Exactly one digit,
// a point, one digit, a point and three digits, not followed by a further digit or point;
// 0 for anything else, so an unreadable version never starts an update.
int ParseFirmwareNumber(const std::string& deviceInfoReply);

// The two characters two past the end of "fileBsy" in an "/info" reply ("0," once the unit
// has processed the uploaded file); empty when the key is missing or the reply ends first.
std::string ReadFileBusy(const std::string& infoReply);
constexpr const char* fileProcessed = "0,";

// The pot state of an "/info" reply: after "dstate", its closing quote, the colon and any
// blanks, one to three digits, 0..255 (bit i set: pot i has its firmware). -1 when unreadable.
int ParseDstate(const std::string& infoReply);
constexpr int allPotsDone = 255;
} // namespace FirmwareReplies
