// Whole-file reads and atomic whole-file writes for the tool: a replaced file is written
// beside the old one, flushed to disk and renamed over it, optionally keeping a backup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

namespace dirtool {

// A file that cannot be read or written; the message names the file and the reason.
class FileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The whole file; one longer than `maxBytes` is refused unread.
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path, std::size_t maxBytes);

// Files given to import: station lists run to a few megabytes at the most.
inline constexpr std::size_t inputFileLimit = std::size_t{64} << 20;

// Writes `bytes` as `path` so that at every moment `path` holds either its old or its new
// contents. With `keepBackup`, an existing file's contents first go to `path` + ".bak" (itself
// replaced atomically). A failure leaves `path` as it was and no temporary file behind.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         bool keepBackup);

}  // namespace dirtool
