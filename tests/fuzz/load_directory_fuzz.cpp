// Fuzzes the reading of "RIGDX.DIR": any bytes either raise a file condition or give a count of
// 0 to 500, and a file that reads is written and read again into the very same texts.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "console/failure.h"
#include "directory/store.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    directory::StationDirectory first;
    try {
        first = directory::parseDirectoryFile(bytes);
    } catch (const console::Failure& failure) {
        require(failure.subject() == "RIGDX.DIR");
        return 0;
    }
    require(first.count >= 0 && first.count <= directory::capacity);
    const std::vector<std::uint8_t> saved = directory::directoryFileBytes(first);
    const directory::StationDirectory second = directory::parseDirectoryFile(saved);
    require(second.count == first.count);
    for (std::size_t n = 1; n <= static_cast<std::size_t>(directory::capacity); ++n) {
        require(second.entries[n].name == first.entries[n].name);
        require(second.entries[n].frequency == first.entries[n].frequency);
        require(second.entries[n].mode == first.entries[n].mode);
    }
    require(directory::directoryFileBytes(second) == saved);
    return 0;
}
