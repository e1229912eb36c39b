// Strict dotted IPv4 text: four decimal parts 0..255. Anything from a file or the
// network passes through here before it becomes a unit address.
#pragma once

#include <string>

bool isDottedIpv4(const std::string& text);
// The text without surrounding white space when that is a dotted IPv4 address, else empty.
std::string trimmedIpv4(const std::string& text);
