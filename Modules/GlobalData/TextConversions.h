// Number <-> text conversions used for request paths, settings lines and log
// messages. Always the classic "C" locale, whatever the host has set.
#pragma once

#include <string>

std::string intToString(int value);
std::string floatToString(float value);
// Reads a leading int as a stream does: 0 when there is none, the int limit on overflow.
int stringToInt(std::string text);
// A float truncated toward zero, held within the int range (a plain cast beyond it is undefined); 0 for NaN.
int truncatedToInt(float value);
