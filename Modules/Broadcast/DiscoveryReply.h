// Reads a unit's answer to the discovery request: its name in double quotes after the
// first colon, and whether it is one of this product's units (the key word follows).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <juce_core/juce_core.h>

bool ParseDiscoveryReply(const std::string& reply, const std::string& deviceName, std::string& name);

// The name of one of this product's units in a received datagram, which counts up to its first
// zero byte; nothing for another product's answer or for bytes that are not strict UTF-8 (those
// never become text).
std::optional<juce::String> DiscoveredUnitName(std::string_view datagram, const std::string& deviceName);
