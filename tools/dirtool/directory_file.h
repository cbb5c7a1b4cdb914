// The directory file's bytes for the tool: the format itself belongs to the directory store.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "directory/store.h"

namespace dirtool {

std::vector<std::uint8_t> directoryBytes(const directory::StationDirectory& directory);
// Raises console::Failure as the controller's loader does.
directory::StationDirectory readDirectoryBytes(std::span<const std::uint8_t> bytes);

}  // namespace dirtool
