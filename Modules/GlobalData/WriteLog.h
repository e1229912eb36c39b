// The one log writer: appends "code:::message:::file:::line:::" to the day's file
// under <local app data>/Quorvane/<device>/.
#pragma once

#include <string>

#include <juce_core/juce_core.h>

// Codes below this are not written.
constexpr int lowestLoggedCode = -50;

void WriteLog(int code, juce::String message, const char* sourceFile, int line, std::string device);

// Path (UTF-8) of the day's log file for a device folder; the date is fixed at the first call in
// the process.
std::string logFilePath(const std::string& device);
