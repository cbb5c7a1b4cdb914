// One program at a time in a station folder: an advisory lock (flock) on the folder itself,
// which no save replaces, held while the object lives. rigdx holds it for its whole run,
// rigdx-dir while it changes the directory. A program refused finds the holder in the
// kernel's table of locks, so nothing is written into the folder.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "serial/unique_fd.h"

namespace platform {

class StationLock {
  public:
    // Tries once, without waiting. A folder that cannot be locked at all (a file system
    // without flock) is used unlocked, as it always was; only a lock held elsewhere refuses.
    explicit StationLock(const std::filesystem::path& folder) : folder_(folder) {
        fd_.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd_ || ::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) return;
        busy_ = errno == EWOULDBLOCK;
        if (busy_) holder_ = findHolder();
        fd_.reset();
    }

    // Another program holds the folder.
    bool busy() const { return busy_; }
    // "<folder>: in use by rigdx (process 1234)", the folder spelled out in full.
    std::string refusal() const {
        std::error_code ignored;
        std::filesystem::path shown = std::filesystem::canonical(folder_, ignored);
        if (shown.empty()) shown = folder_;
        return shown.string() + ": in use by " + (holder_.empty() ? "another program" : holder_);
    }

  private:
    // The line of /proc/locks for an flock on this folder ("3: FLOCK  ADVISORY  WRITE 1234
    // fe:00:10956768 0 EOF"), and the holder's name; empty when it cannot be told.
    std::string findHolder() const {
        struct stat info {};
        if (::fstat(fd_.get(), &info) != 0) return {};
        char wanted[64];
        std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", ::major(info.st_dev),
                      ::minor(info.st_dev), static_cast<unsigned long long>(info.st_ino));
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);) {
            std::istringstream fields(line);
            std::string number, kind, advisory, mode, pid, where;
            fields >> number >> kind >> advisory >> mode >> pid >> where;
            if (kind != "FLOCK" || where != wanted) continue;  // a waiter's line has "->"
            std::ifstream comm("/proc/" + pid + "/comm");
            std::string name;
            std::getline(comm, name);
            return (name.empty() ? "process " + pid : name + " (process " + pid + ")");
        }
        return {};
    }

    std::filesystem::path folder_;
    serial::UniqueFd fd_;
    bool busy_ = false;
    std::string holder_;
};

}  // namespace platform
