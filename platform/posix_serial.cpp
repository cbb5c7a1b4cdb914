// PosixSerialPorts and the open line: nothing is ever written before the path has proved to
// be a terminal device no other program holds, received bytes are pumped in by the event
// loop, and what the driver cannot take at once waits in a queue until it is writable again.
#include "platform/posix_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "console/failure.h"
#include "platform/event_loop.h"
#include "platform/last_words.h"
#include "serial/serial.h"
#include "serial/unique_fd.h"

namespace platform {

using console::Condition;
using serial::UniqueFd;

namespace {

class PosixSerialLine : public console::SerialLine {
  public:
    PosixSerialLine(UniqueFd fd, std::string name, std::size_t capacity,
                    std::weak_ptr<ParkedPort> parking, PortIdentity identity)
        : fd_(std::move(fd)),
          name_(std::move(name)),
          buffer_(capacity),
          parking_(std::move(parking)),
          identity_(identity) {
        loopId_ = eventLoop().add(fd_.get(), POLLIN, [this](short revents) { onReady(revents); });
    }
    PosixSerialLine(const PosixSerialLine&) = delete;
    PosixSerialLine& operator=(const PosixSerialLine&) = delete;
    ~PosixSerialLine() override {
        noteLineClosed(fd_.get());
        unregister();
        flush();  // one last try without waiting; the driver drains what it holds on close
        // A working line with a line held off waits for the next open of its port instead of
        // being closed, so that open cannot raise the line again.
        const bool lineOff = !identity_.setup.dtr || !identity_.setup.rts;
        if (const auto parked = parking_.lock(); parked && lineOff && !vanished_) {
            parked->fd = std::move(fd_);
            parked->identity = identity_;
        }
    }

    void update() override {
        pump();
        flush();
        if (vanished_) console::raise(Condition::deviceIoError, name_);
    }
    std::size_t waiting() const override { return buffer_.size(); }
    std::uint64_t arrivals() const override { return buffer_.arrivals(); }
    std::vector<std::uint8_t> take(std::size_t n) override {
        return buffer_.take(n, name_.c_str());
    }

    void send(std::span<const std::uint8_t> bytes) override {
        if (vanished_) console::raise(Condition::deviceIoError, name_);
        outgoing_.insert(outgoing_.end(), bytes.begin(), bytes.end());
        flush();
        if (vanished_) console::raise(Condition::deviceIoError, name_);
    }

  private:
    void onReady(short revents) {
        if (revents & (POLLIN | POLLHUP | POLLERR)) pump();
        if (revents & POLLOUT) flush();
        // A hung-up or vanished device stays "ready" for ever; it must leave the poll set.
        if (revents & (POLLHUP | POLLERR | POLLNVAL)) vanish();
    }

    // Reads what the driver holds until it has no more.
    void pump() {
        if (vanished_) return;
        std::uint8_t raw[512];
        for (;;) {
            const ssize_t got = ::read(fd_.get(), raw, sizeof raw);
            if (got > 0) {
                decoded_.clear();
                decoder_.decode(std::span(raw, static_cast<std::size_t>(got)), decoded_);
                for (const serial::MarkedByte& b : decoded_) buffer_.push({b.value, b.lineError});
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            // End of file on a terminal in raw mode, EIO, ENXIO, ENODEV: the device is gone.
            vanish();
            return;
        }
    }

    // Writes as much of the queue as the driver takes now; POLLOUT is asked for while any waits.
    void flush() {
        while (!vanished_ && sent_ < outgoing_.size()) {
            const ssize_t put =
                ::write(fd_.get(), outgoing_.data() + sent_, outgoing_.size() - sent_);
            if (put > 0) {
                sent_ += static_cast<std::size_t>(put);
            } else if (put < 0 && errno == EINTR) {
                continue;
            } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else {
                vanish();
            }
        }
        const bool queued = sent_ < outgoing_.size();
        if (!queued) {
            outgoing_.clear();
            sent_ = 0;
        }
        if (loopId_ >= 0 && queued != pollingOut_) {
            pollingOut_ = queued;
            eventLoop().setEvents(loopId_, queued ? POLLIN | POLLOUT : POLLIN);
        }
    }

    void vanish() {
        vanished_ = true;
        outgoing_.clear();
        sent_ = 0;
        unregister();
    }

    void unregister() {
        if (loopId_ >= 0) eventLoop().remove(loopId_);
        loopId_ = -1;
    }

    UniqueFd fd_;
    std::string name_;
    console::ReceiveBuffer buffer_;
    serial::LineMarkDecoder decoder_;
    std::vector<serial::MarkedByte> decoded_;
    std::vector<std::uint8_t> outgoing_;
    std::size_t sent_ = 0;
    int loopId_ = -1;
    bool pollingOut_ = false;
    bool vanished_ = false;
    std::weak_ptr<ParkedPort> parking_;
    PortIdentity identity_;
};

bool isCharacterDevice(const struct stat& info) {
    return S_ISCHR(info.st_mode);
}

}  // namespace

std::unique_ptr<console::SerialLine> PosixSerialPorts::open(int portNumber,
                                                            const console::LineSetup& setup) {
    const std::string name = serial::portName(portNumber);
    const auto unavailable = [&name]() { console::raise(Condition::deviceUnavailable, name); };
    const std::string path = serial::portPath(portNumber);
    UniqueFd kept = std::move(parked_->fd);
    if (path.empty()) unavailable();

    // Look before opening: a FIFO or a socket is never even opened, a file never written.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !isCharacterDevice(info)) unavailable();
    const serial::ModemLines lines{setup.dtr, setup.rts};
    const PortIdentity identity{info.st_dev, info.st_ino, setup};
    // The same device with the same set-up: the line open since the last time goes on, its
    // input dropped as a fresh open would drop it.
    if (kept && parked_->identity == identity) {
        ::tcflush(kept.get(), TCIFLUSH);
        noteLineOpen(portNumber, kept.get());
        return std::make_unique<PosixSerialLine>(std::move(kept), name, receiveCapacity_, parked_,
                                                 identity);
    }
    kept.reset();

    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) unavailable();
    // The operator's own terminal is no serial line: frames and line settings would land on
    // the screen. Refused before anything is set or written.
    if (serial::isOwnTerminal(fd.get())) unavailable();
    // The driver has just raised both lines: a line that keys the transmitter drops at once,
    // before anything else is done with the port.
    serial::dropOffLines(fd.get(), lines, modem_);
    // And again on what was opened, in case the name was changed meanwhile.
    if (::fstat(fd.get(), &info) != 0 || !isCharacterDevice(info) || !::isatty(fd.get()))
        unavailable();
    // Two programs on one line steal each other's bytes: a port another program holds under
    // the usual advisory lock is unavailable, and ours is held the same way while open. A
    // device that cannot be locked at all is still used.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) unavailable();

    const bool lineOff = !setup.dtr || !setup.rts;
    if (!serial::setRawLine(fd.get(), setup.baud, lineOff))
        console::raise(Condition::deviceUnavailable,
                       name + " (cannot run at " + std::to_string(setup.baud) + " baud)");
    serial::holdModemLines(fd.get(), lines, modem_);
    ::tcflush(fd.get(), TCIFLUSH);  // the buffer starts empty, as on a freshly opened port

    noteLineOpen(portNumber, fd.get());
    return std::make_unique<PosixSerialLine>(std::move(fd), name, receiveCapacity_, parked_,
                                             identity);
}

}  // namespace platform
