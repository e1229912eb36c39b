// Texts the editor reads from the user and from the unit: the four address fields and
// the MAC address in the unit's "/dinfo" page.
#pragma once

#include <array>
#include <string>

struct AddressEntry
{
    enum Kind
    {
        incomplete, // a field is empty
        badOctet,   // a field holds a number above 255 (badField says which)
        complete
    };
    Kind kind = incomplete;
    int badField = -1;
    std::string address; // dotted, each octet without leading zeros; only when complete
};

// Reads the four octet fields, which accept up to three digits each.
AddressEntry ReadAddressFields(const std::array<std::string, 4>& fields);

// The six MAC label texts ("A B" style: the two hex digits with a blank between them) from a
// "/dinfo" reply; false, with labels untouched, when the reply has no whole hex MAC after "mac:".
bool ParseDeviceMac(const std::string& reply, std::array<std::string, 6>& labels);
