// PosixFiles: reads refuse anything but regular files (a FIFO or device would hang or never
// end); saves never leave a half-written file under the real name.
#include "platform/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <optional>

#include "serial/unique_fd.h"

namespace platform {

using console::Condition;
using serial::UniqueFd;

Condition conditionForErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return Condition::fileNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
        case EBUSY:
            return Condition::permissionDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return Condition::diskFull;
        case EMFILE:
        case ENFILE:
            return Condition::tooManyFiles;
        case ENAMETOOLONG:
        case EINVAL:
        case ELOOP:
            return Condition::badFileName;
        case EISDIR:
            return Condition::badFileMode;
        case ENODEV:
        case ENXIO:
        case ENOMEDIUM:
            return Condition::diskNotReady;
        default:
            return Condition::diskMediaError;  // EIO and anything the disk itself says
    }
}

namespace {

constexpr std::size_t chunkBytes = std::size_t{64} * 1024;

[[noreturn]] void fail(int error, const std::string& name) {
    console::raise(conditionForErrno(error), name);
}

// A name that is a symbolic link to a missing file: there, but it leads nowhere. Still "not
// found", with the link's target named, so that no reader takes the file as simply absent.
void failIfDanglingLink(const std::string& name) {
    std::array<char, 4096> target{};
    const ssize_t length = ::readlink(name.c_str(), target.data(), target.size() - 1);
    if (length < 0) return;
    console::raise(Condition::fileNotFound, name,
                   "a link to the missing file " +
                       std::string(target.data(), static_cast<std::size_t>(length)));
}

// The path of the temporary file being written, for a signal handler: plain data, and
// `armed` set only once the path is complete.
struct UnfinishedSave {
    volatile sig_atomic_t armed = 0;
    std::array<char, 4096> path{};
};
UnfinishedSave unfinished;

void disarm() {
    unfinished.armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Set before the file is created, so that no moment exists when it is there but unknown.
void arm(const std::string& path) {
    disarm();
    if (path.size() >= unfinished.path.size()) return;
    std::copy(path.begin(), path.end(), unfinished.path.begin());
    unfinished.path[path.size()] = '\0';
    std::atomic_signal_fence(std::memory_order_seq_cst);
    unfinished.armed = 1;
}

// The temporary file of a save; removed again unless the save got as far as the rename.
class TempFile {
  public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        fd.reset();
        if (!path.empty()) {
            ::unlink(path.c_str());
            disarm();
        }
    }
    void renamed() {
        path.clear();
        disarm();
    }

    UniqueFd fd;
    std::string path;
};

// ".RIGDX.DIR.1234-0.tmp": the process number of a save's temporary file of `name`.
std::optional<long> saverOf(std::string_view file, std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    if (file.size() < name.size() + 2 + suffix.size() || file[0] != '.' ||
        file.substr(1, name.size()) != name || file[name.size() + 1] != '.' ||
        !file.ends_with(suffix))
        return std::nullopt;
    const std::string_view numbers =
        file.substr(name.size() + 2, file.size() - name.size() - 2 - suffix.size());
    const std::size_t dash = numbers.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == numbers.size())
        return std::nullopt;
    if (numbers.find_first_not_of("0123456789-") != std::string_view::npos ||
        numbers.find('-', dash + 1) != std::string_view::npos)
        return std::nullopt;
    long pid = 0;
    const auto [end, error] = std::from_chars(numbers.data(), numbers.data() + dash, pid);
    if (error != std::errc{} || end != numbers.data() + dash || pid <= 0) return std::nullopt;
    return pid;
}

}  // namespace

void removeUnfinishedSaveNow() noexcept {
    if (!unfinished.armed) return;
    unfinished.armed = 0;
    ::unlink(unfinished.path.data());
}

void PosixFiles::removeLeftoverSaves(std::initializer_list<std::string_view> names) {
    DIR* folder = ::opendir(".");
    if (folder == nullptr) return;  // the first read says why, with its condition
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(folder)) {
        for (std::string_view name : names) {
            const std::optional<long> pid = saverOf(entry->d_name, name);
            // A process of another user that runs still answers EPERM: its file stays.
            if (pid && *pid != ::getpid() && ::kill(static_cast<pid_t>(*pid), 0) != 0 &&
                errno == ESRCH)
                stale.emplace_back(entry->d_name);
        }
    }
    ::closedir(folder);
    for (const std::string& file : stale) ::unlink(file.c_str());
}

std::vector<std::uint8_t> PosixFiles::readFile(const std::string& name, std::size_t maxBytes) {
    int error = injected(FileStep::openForRead);
    // O_NONBLOCK so that a FIFO under the name cannot hold the open; regular files ignore it.
    UniqueFd fd(error ? -1 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
        if (!error && errno == ENOENT) failIfDanglingLink(name);
        fail(error ? error : errno, name);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) fail(errno, name);
    if (S_ISDIR(info.st_mode)) fail(EISDIR, name);
    if (!S_ISREG(info.st_mode)) console::raise(Condition::badFileMode, name);

    // The size is only a hint (the file may grow while it is read): the reads themselves stop
    // one byte past the bound.
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > maxBytes) console::raise(Condition::badFileMode, name);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > maxBytes) console::raise(Condition::badFileMode, name);
            bytes.resize(std::min(maxBytes + 1, std::max(filled * 2, filled + chunkBytes)));
        }
        error = injected(FileStep::read);
        const ssize_t got =
            error ? -1 : ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got == 0) break;
        if (got < 0) {
            if (!error && errno == EINTR) continue;
            fail(error ? error : errno, name);
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

void PosixFiles::writeFile(const std::string& name, std::span<const std::uint8_t> bytes) {
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty()) console::raise(Condition::badFileName, name);

    // The new file keeps the old one's permissions; a first save gets the usual 0644.
    struct stat old {};
    const bool hadOld = ::stat(name.c_str(), &old) == 0;
    if (hadOld && S_ISDIR(old.st_mode)) fail(EISDIR, name);

    TempFile temp;
    int error = 0;
    for (int attempt = 0; !temp.fd; ++attempt) {
        error = injected(FileStep::createTemp);
        if (error) fail(error, name);
        // Named after the file and this process; a leftover of a killed save is skipped.
        const std::string path = (slash == std::string::npos ? std::string() : folder) + "." +
                                 base + "." + std::to_string(::getpid()) + "-" +
                                 std::to_string(attempt) + ".tmp";
        arm(path);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                              hadOld ? (old.st_mode & 07777) : 0644);
        if (fd >= 0) {
            temp.fd.reset(fd);
            temp.path = path;
            continue;
        }
        const int openError = errno;
        disarm();  // not ours: EEXIST is a leftover of an earlier process with our number
        if (openError != EEXIST || attempt >= 100) fail(openError, name);
    }
    if (hadOld) ::fchmod(temp.fd.get(), old.st_mode & 07777);  // past the umask, best effort

    for (std::size_t done = 0; done < bytes.size();) {
        error = injected(FileStep::write);
        const std::size_t want = std::min(chunkBytes, bytes.size() - done);
        const ssize_t put = error ? -1 : ::write(temp.fd.get(), bytes.data() + done, want);
        if (put < 0) {
            if (!error && errno == EINTR) continue;
            fail(error ? error : errno, name);
        }
        done += static_cast<std::size_t>(put);
    }

    error = injected(FileStep::syncFile);
    if (error || ::fsync(temp.fd.get()) != 0) fail(error ? error : errno, name);
    error = temp.fd.close();
    if (error) fail(error, name);

    error = injected(FileStep::rename);
    if (error || ::rename(temp.path.c_str(), name.c_str()) != 0) fail(error ? error : errno, name);
    temp.renamed();

    // The rename itself reaches the disk only with the folder; a file system that cannot sync
    // folders says EINVAL, which is no failure of the save.
    error = injected(FileStep::syncFolder);
    if (!error) {
        UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir || ::fsync(dir.get()) != 0) error = errno;
    }
    if (error && error != EINVAL) fail(error, name);
}

}  // namespace platform
