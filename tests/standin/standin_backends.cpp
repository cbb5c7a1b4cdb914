// Stand-in Linux back-ends (event loop, clock, files, serial ports) for the end-to-end tests,
// used only while the real ones are not in the tree. Small and plain on purpose.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>

#include "console/failure.h"
#include "console/receive_buffer.h"
#include "platform/event_loop.h"
#include "platform/posix_clock.h"
#include "platform/posix_files.h"
#include "platform/posix_serial.h"

namespace platform {
namespace {

// Gives the console its clock, files and serial ports on plain POSIX calls. An opened serial line
// registers its descriptor with the one shared event loop; PosixClock::waitUntil runs that loop,
// whose callbacks move arrived bytes into the line's buffer, from which take() serves them. The
// watch table is one for the whole process, and a line takes itself out of it before its
// descriptor closes.
struct Watch {
    int fd;
    short events;
    EventLoop::Callback callback;
};

std::map<int, Watch>& watches() {
    static std::map<int, Watch> all;
    return all;
}

}  // namespace

double monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Ids count up from 1 and are not reused, so an id that waitUntil holds across a callback cannot
// come to mean a newer watch.
int EventLoop::add(int fd, short events, Callback callback) {
    static int nextId = 1;
    watches()[nextId] = {fd, events, std::move(callback)};
    return nextId++;
}
void EventLoop::setEvents(int id, short events) {
    watches()[id].events = events;
}
void EventLoop::remove(int id) {
    watches().erase(id);
}

void EventLoop::waitUntil(double deadline) {
    std::vector<pollfd> fds;
    std::vector<int> ids;
    // Works on a copy of descriptors and ids, since callbacks may add or remove watches; each id
    // is looked up again below, and a removed one is skipped.
    for (const auto& [id, w] : watches()) {
        fds.push_back({w.fd, w.events, 0});
        ids.push_back(id);
    }
    int timeout = -1;
    // An infinite deadline leaves -1, poll's wait without limit. Otherwise the time is rounded up:
    // 0.0004 s gives 1 ms, where cutting to 0 would make a caller spin until the deadline.
    if (!std::isinf(deadline))
        timeout = static_cast<int>(std::ceil(std::max(0.0, deadline - monotonicNow()) * 1000));
    if (::poll(fds.data(), fds.size(), timeout) <= 0) return;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        auto found = watches().find(ids[i]);
        if (fds[i].revents != 0 && found != watches().end()) found->second.callback(fds[i].revents);
    }
}

EventLoop& eventLoop() {
    static EventLoop loop;
    return loop;
}

double PosixClock::monotonicSeconds() {
    return monotonicNow();
}

console::LocalTime PosixClock::localTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0; the last field is hundredths of a second, 0 to
    // 99, as 10000000 ns make one.
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(now.tv_nsec / 10000000)};
}

void PosixClock::waitUntil(double deadline) {
    eventLoop().waitUntil(deadline);
}

std::vector<std::uint8_t> PosixFiles::readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) console::raise(console::Condition::fileNotFound, name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PosixFiles::writeFile(const std::string& name, std::span<const std::uint8_t> bytes) {
    const std::string temporary = name + ".new";
    {
        // Written beside the target; the stream closes with this block, before the rename, so the
        // old content stays under the name until it is replaced in one step.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) console::raise(console::Condition::diskFull, name);
    }
    if (std::rename(temporary.c_str(), name.c_str()) != 0)
        console::raise(console::Condition::permissionDenied, name);
}

namespace {

class StandinLine : public console::SerialLine {
  public:
    // The callback holds this object's address, so the line must not move until its destructor has
    // removed the watch.
    StandinLine(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
        watch_ = eventLoop().add(fd_, POLLIN, [this](short) { update(); });
    }
    ~StandinLine() override {
        eventLoop().remove(watch_);
        ::close(fd_);
    }
    // Reads until nothing is left, which returns without waiting only because open() made the
    // descriptor non-blocking.
    void update() override {
        std::uint8_t chunk[256];
        for (;;) {
            const ssize_t n = ::read(fd_, chunk, std::size(chunk));
            if (n <= 0) {
                if (n < 0 && errno == EIO) console::raise(console::Condition::deviceIoError, name_);
                return;
            }
            for (ssize_t i = 0; i < n; ++i) buffer_.push({chunk[i], false});
        }
    }
    std::size_t waiting() const override { return buffer_.size(); }
    std::uint64_t arrivals() const override { return buffer_.arrivals(); }
    std::vector<std::uint8_t> take(std::size_t n) override {
        return buffer_.take(n, name_.c_str());
    }
    void send(std::span<const std::uint8_t> bytes) override {
        [[maybe_unused]] const ssize_t ignored = ::write(fd_, bytes.data(), bytes.size());
    }

  private:
    int fd_;
    std::string name_;
    int watch_ = 0;
    console::ReceiveBuffer buffer_;
};

}  // namespace

std::unique_ptr<console::SerialLine> PosixSerialPorts::open(int portNumber) {
    const std::string name = "COM" + std::to_string(portNumber);
    struct stat info {};
    // stat follows links, so a COM1 whose target is gone counts as absent and /dev/ttyS0 is tried.
    const std::string path =
        ::stat(name.c_str(), &info) == 0 ? name : "/dev/ttyS" + std::to_string(portNumber - 1);
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) console::raise(console::Condition::deviceUnavailable, name);
    // Nothing owns fd yet, so it is closed by hand before the failure is raised.
    if (!::isatty(fd)) {
        ::close(fd);
        console::raise(console::Condition::deviceUnavailable, name);
    }
    termios settings{};
    tcgetattr(fd, &settings);
    cfmakeraw(&settings);
    cfsetspeed(&settings, B1200);
    settings.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd, TCSANOW, &settings);
    return std::make_unique<StandinLine>(fd, name);
}

}  // namespace platform
