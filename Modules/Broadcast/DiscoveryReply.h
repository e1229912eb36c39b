// Reads a unit's answer to the discovery request: its name in double quotes after the
// first colon, and whether it is one of this product's units (the key word follows).
#pragma once

#include <string>

bool ParseDiscoveryReply(const std::string& reply, const std::string& deviceName, std::string& name);
