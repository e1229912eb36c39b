// The unit's device name in the "dname:" field of a "/dinfo" reply, read in the two steps of the
// device search. Text work only, so it is tested and fuzzed without a network.
#pragma once

#include <cstddef>
#include <string>

namespace DeviceNameField
{
// The name is at most this many bytes long, and only whole characters count.
constexpr std::size_t maxBytes = 30;

// The bytes where the name begins, two past "dname:" (a blank and the opening quote), cut to
// maxBytes on a character boundary; a character that the start falls into is left out. Without
// "dname:" the field counts as starting one byte before the reply. Empty when the reply ends
// first or is not strict UTF-8.
std::string Cut(const std::string& reply);
// The name: the cut up to its first double quote.
std::string BeforeQuote(const std::string& cut);
} // namespace DeviceNameField
