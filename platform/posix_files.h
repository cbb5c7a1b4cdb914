// Files of the station folder: whole-file reads, and saves that replace a file atomically
// (temporary file beside it, flushed, renamed over the old one), errno mapped to conditions.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "console/devices.h"
#include "console/failure.h"

namespace platform {

// The steps of a read or a save, named so that a test can make any one of them fail.
enum class FileStep { openForRead, read, createTemp, write, syncFile, rename, syncFolder };

// Called before each step (before every write() call for `write`); a non-zero errno makes that
// step fail as if the system had returned it. Only tests install one.
using FileFault = std::function<int(FileStep)>;

console::Condition conditionForErrno(int error);

class PosixFiles : public console::FileStore {
  public:
    explicit PosixFiles(FileFault fault = {}) : fault_(std::move(fault)) {}
    std::vector<std::uint8_t> readFile(const std::string& name, std::size_t maxBytes) override;
    void writeFile(const std::string& name, std::span<const std::uint8_t> bytes) override;

  private:
    int injected(FileStep step) const { return fault_ ? fault_(step) : 0; }
    FileFault fault_;
};

}  // namespace platform
