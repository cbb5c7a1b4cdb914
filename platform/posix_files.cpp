// PosixFiles: reads refuse anything but regular files (a FIFO or device would hang or never
// end); saves never leave a half-written file under the real name.
#include "platform/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

// The temporary file of a save; removed again unless the save got as far as the rename.
class TempFile {
  public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        fd.reset();
        if (!path.empty()) ::unlink(path.c_str());
    }
    void renamed() { path.clear(); }

    UniqueFd fd;
    std::string path;
};

}  // namespace

std::vector<std::uint8_t> PosixFiles::readFile(const std::string& name) {
    int error = injected(FileStep::openForRead);
    // O_NONBLOCK so that a FIFO under the name cannot hold the open; regular files ignore it.
    UniqueFd fd(error ? -1 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) fail(error ? error : errno, name);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) fail(errno, name);
    if (S_ISDIR(info.st_mode)) fail(EISDIR, name);
    if (!S_ISREG(info.st_mode)) console::raise(Condition::badFileMode, name);

    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[chunkBytes];
    for (;;) {
        error = injected(FileStep::read);
        const ssize_t got = error ? -1 : ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (!error && errno == EINTR) continue;
            fail(error ? error : errno, name);
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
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
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                              hadOld ? (old.st_mode & 07777) : 0644);
        if (fd >= 0) {
            temp.fd.reset(fd);
            temp.path = path;
        } else if (errno != EEXIST || attempt >= 100) {
            fail(errno, name);
        }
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
