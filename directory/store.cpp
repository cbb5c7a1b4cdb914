// The directory's in-memory store and its file.
#include "directory/store.h"

#include "console/failure.h"

namespace directory {
namespace {
StationDirectory theDirectory;
}  // namespace

StationDirectory& stationDirectory() {
    return theDirectory;
}

void resetDirectory() {
    theDirectory = StationDirectory{};
}

DirectoryEntry& entry(int n) {
    if (n < 1 || n > capacity) console::raise(console::Condition::subscriptOutOfRange);
    return theDirectory.entries[static_cast<std::size_t>(n)];
}

// Until the file format is in place the directory starts empty.
void loadDirectory() {
    theDirectory.modified = false;
}

void saveDirectory() {
    theDirectory.modified = false;
}

}  // namespace directory
