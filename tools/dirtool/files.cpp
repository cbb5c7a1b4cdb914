// POSIX file handling: descriptors held by RAII guards, temporary files removed unless
// renamed into place, fsync of the file and of its folder so the rename survives a crash.
#include "tools/dirtool/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "serial/unique_fd.h"

namespace dirtool {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what, int error) {
    throw FileError(path.string() + ": " + what + ": " + std::strerror(error));
}

// A temporary file beside its target that is unlinked unless `release`d.
class TemporaryFile {
  public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    const std::filesystem::path& path() const { return path_; }
    void release() { path_.clear(); }

  private:
    std::filesystem::path path_;
};

void writeAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(path, "cannot write", errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

void syncFolder(const std::filesystem::path& folder) {
    serial::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) fail(folder, "cannot open the folder", errno);
    if (::fsync(fd.get()) != 0 && errno != EINVAL) fail(folder, "cannot flush the folder", errno);
}

// Writes `bytes` to a fresh temporary file beside `path`, flushed to disk, with `mode` (a
// negative mode: the default for a new file).
std::unique_ptr<TemporaryFile> writtenTemporary(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes, long mode) {
    for (int attempt = 0;; ++attempt) {
        std::filesystem::path name = path;
        name += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        // 0666 less the umask, as any new file; a replaced file's own mode follows below.
        serial::UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.get() < 0) {
            if (errno == EEXIST && attempt < 100) continue;
            fail(name, "cannot create", errno);
        }
        auto temporary = std::make_unique<TemporaryFile>(name);
        if (mode >= 0 && ::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0)
            fail(name, "cannot set the mode", errno);
        writeAll(fd.get(), bytes, name);
        if (::fsync(fd.get()) != 0) fail(name, "cannot flush", errno);
        if (const int error = fd.close(); error != 0) fail(name, "cannot close", error);
        return temporary;
    }
}

void renameInto(TemporaryFile& temporary, const std::filesystem::path& path) {
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) fail(path, "cannot replace", errno);
    temporary.release();
}

}  // namespace

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path) {
    serial::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) fail(path, "cannot open", errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && S_ISDIR(info.st_mode)) fail(path, "cannot read", EISDIR);
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, std::size(buffer));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(path, "cannot read", errno);
        }
        if (n == 0) return bytes;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         bool keepBackup) {
    struct stat old {};
    const bool replacing = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const long mode = replacing ? static_cast<long>(old.st_mode & 07777) : -1;
    // The new contents are safely on disk before anything that exists is touched.
    const auto fresh = writtenTemporary(path, bytes, mode);
    if (keepBackup && replacing) {
        std::filesystem::path backup = path;
        backup += ".bak";
        const std::vector<std::uint8_t> previous = readFileBytes(path);
        const auto copy = writtenTemporary(backup, previous, mode);
        renameInto(*copy, backup);
    }
    renameInto(*fresh, path);
    syncFolder(folderOf(path));
}

}  // namespace dirtool
