// The temporary HOME that every unit test process runs in.
#pragma once

#include <filesystem>

std::filesystem::path testHome();
// $XDG_DATA_HOME inside it: where logs and settings go.
std::filesystem::path testAppData();
