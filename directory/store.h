// The station directory: up to 500 named frequencies with their modes, and its file
// "RIGDX.DIR". The file format is held in two pure functions so that tools can reuse it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace directory {

constexpr int capacity = 500;
inline constexpr const char* directoryFileName = "RIGDX.DIR";
// A full directory at a generous line length (three answers of 255 characters fit in one).
inline constexpr std::size_t directoryFileLimit = std::size_t{capacity + 1} * 1024;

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

// A typed entry or channel number as a whole number: nearest, a half to the even neighbour.
int wholeNumber(double typed);

// The file's bytes for `directory`: the count line, then entries 1 to count, CR LF each.
std::vector<std::uint8_t> directoryFileBytes(const StationDirectory& directory);
// The directory a file holds; raises inputPastEnd when entries are missing, subscriptOutOfRange
// for a count outside 0 to 500 and badFileMode for a count that is no number.
StationDirectory parseDirectoryFile(std::span<const std::uint8_t> bytes);
// True when `text` reads back unchanged from a plain, unquoted item of the file.
bool fitsPlainItem(std::string_view text);

void loadDirectory();
void saveDirectory();

}  // namespace directory
