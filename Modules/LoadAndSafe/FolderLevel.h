#pragma once

#include <filesystem>

// One level of a settings path below the application-data folder, made if missing.
enum class FolderLevel
{
    ready,
    noAccess, // its name is held by something that is not a folder and cannot be written
    failed
};

FolderLevel MakeFolderLevel(const std::filesystem::path& path);
