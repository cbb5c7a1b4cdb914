// Files of the station folder: whole-file reads, and saves that replace a file atomically
// (temporary file beside it, flushed, renamed over the old one), errno mapped to conditions.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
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

// Removes the temporary file of a save in progress, if there is one; safe in a signal
// handler, so a save cut short by a signal leaves nothing behind.
void removeUnfinishedSaveNow() noexcept;

class PosixFiles : public console::FileStore {
  public:
    explicit PosixFiles(FileFault fault = {}) : fault_(std::move(fault)) {}
    // Removes the temporary files that saves of `names` left in the current directory when
    // their process was killed (a process that no longer runs). For the start of a program
    // that holds the folder.
    static void removeLeftoverSaves(std::initializer_list<std::string_view> names);
    std::vector<std::uint8_t> readFile(const std::string& name, std::size_t maxBytes) override;
    void writeFile(const std::string& name, std::span<const std::uint8_t> bytes) override;

  private:
    int injected(FileStep step) const { return fault_ ? fault_(step) : 0; }
    FileFault fault_;
};

}  // namespace platform
