// The temporary HOME that every unit test process runs in.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

std::filesystem::path testHome();
// $XDG_DATA_HOME inside it: where logs and settings go.
std::filesystem::path testAppData();

// The whole content of a file; empty when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path);
// "code:::message" of every line of a device's log file, source file and line left off.
std::vector<std::string> logEntries(const std::string& device);
