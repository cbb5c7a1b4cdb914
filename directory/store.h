// The station directory: up to 500 named frequencies with their modes, and its file.
#pragma once

#include <array>
#include <string>

namespace directory {

constexpr int capacity = 500;

struct DirectoryEntry {
    std::string name;
    std::string frequency;
    std::string mode;
};

struct StationDirectory {
    std::array<DirectoryEntry, capacity + 1> entries{};  // entries[1] to entries[500]; no entry 0
    int count = 0;
    bool modified = false;
};

StationDirectory& stationDirectory();
void resetDirectory();

// Entry n (1 to 500) of the directory.
DirectoryEntry& entry(int n);

void loadDirectory();
void saveDirectory();

}  // namespace directory
