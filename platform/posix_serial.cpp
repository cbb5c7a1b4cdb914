// PosixSerialPorts and the open line: nothing is ever written before the path has proved to
// be a terminal device no other program holds; the line pumps and queues as every stream line
// does, with the driver's error marks decoded. A port the options put on the network goes there.
#include "platform/posix_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "console/failure.h"
#include "platform/last_words.h"
#include "platform/stream_line.h"
#include "serial/serial.h"
#include "serial/unique_fd.h"

namespace platform {

using console::Condition;
using serial::UniqueFd;

namespace {

class PosixSerialLine : public StreamLine {
  public:
    PosixSerialLine(UniqueFd fd, std::string name, std::size_t capacity,
                    std::weak_ptr<ParkedPort> parking, PortIdentity identity,
                    serial::ModemControl& modem, KeyingPort keying)
        : StreamLine(std::move(fd), std::move(name), capacity),
          parking_(std::move(parking)),
          identity_(identity),
          modem_(modem),
          keying_(keying),
          lines_{identity.setup.dtr, identity.setup.rts} {}
    ~PosixSerialLine() override {
        noteLineClosed(fd().get());
        close();
        // A closed line is never left keyed: the levels of its set-up come back, except that the
        // line that keys is never raised by a close (a port reopened keyed and unkeyed since).
        const console::LineSetup& setup = identity_.setup;
        if (!vanished())
            setControlLines(keying_.dtrKeys ? lines_.dtr && setup.dtr : setup.dtr,
                            keying_.rtsKeys ? lines_.rts && setup.rts : setup.rts);
        // A working line with a line held off waits for the next open of its port instead of
        // being closed, so that open cannot raise the line again.
        const bool lineOff = !identity_.setup.dtr || !identity_.setup.rts;
        if (const auto parked = parking_.lock(); parked && lineOff && !vanished()) {
            parked->fd = releaseFd();
            parked->identity = identity_;
        }
    }

    void setControlLines(bool dtr, bool rts) override {
        if (vanished()) console::raise(Condition::deviceIoError, name());
        const serial::ModemLines wanted{dtr, rts};
        // Off before on, as at the open.
        const int off = (lines_.dtr && !dtr ? TIOCM_DTR : 0) | (lines_.rts && !rts ? TIOCM_RTS : 0);
        const int on = (!lines_.dtr && dtr ? TIOCM_DTR : 0) | (!lines_.rts && rts ? TIOCM_RTS : 0);
        if (off) modem_.clear(fd().get(), off);
        if (on) modem_.set(fd().get(), on);
        lines_ = wanted;
    }

  protected:
    void decode(std::span<const std::uint8_t> raw) override {
        decoded_.clear();
        decoder_.decode(raw, decoded_);
        for (const serial::MarkedByte& b : decoded_) push(b.value, b.lineError);
    }

  private:
    serial::LineMarkDecoder decoder_;
    std::vector<serial::MarkedByte> decoded_;
    std::weak_ptr<ParkedPort> parking_;
    PortIdentity identity_;
    serial::ModemControl& modem_;
    KeyingPort keying_;
    serial::ModemLines lines_;
};

bool isCharacterDevice(const struct stat& info) {
    return S_ISCHR(info.st_mode);
}

// How the operator finds a port that could not be opened: "COM1 (/dev/ttyS0)" where no COM1
// stands in the folder, "COM1 (-> /dev/ttyUSB0)" for a link into /dev, else the name alone.
std::string whereItLeads(const std::string& name, const std::string& path) {
    if (path != name) return name + " (" + path + ")";
    std::array<char, 4096> target{};
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size() - 1);
    if (length <= 0) return name;
    const std::string_view leadsTo(target.data(), static_cast<std::size_t>(length));
    return leadsTo.starts_with("/dev/") ? name + " (-> " + std::string(leadsTo) + ")" : name;
}

}  // namespace

std::unique_ptr<console::SerialLine> PosixSerialPorts::open(int portNumber,
                                                            const console::LineSetup& setup) {
    if (networkRule_) {
        if (const auto address = networkRule_(portNumber))
            return network_.open(portNumber, *address, setup, receiveCapacity_);
    }
    return openDevice(portNumber, setup);
}

const std::string& PosixSerialPorts::pathOf(int portNumber) {
    auto found = paths_.find(portNumber);
    if (found == paths_.end())
        found = paths_.emplace(portNumber, serial::portPath(portNumber)).first;
    return found->second;
}

std::unique_ptr<console::SerialLine> PosixSerialPorts::openDevice(int portNumber,
                                                                  const console::LineSetup& setup) {
    const std::string name = serial::portName(portNumber);
    const auto unavailable = [&name]() { console::raise(Condition::deviceUnavailable, name); };
    const std::string path = pathOf(portNumber);
    const KeyingPort keying = keyingRule_ ? keyingRule_(portNumber) : KeyingPort{};
    // A device that is not there or cannot be opened: the name says where it leads.
    const auto notThere = [&name, &path]() {
        console::raise(Condition::deviceUnavailable, whereItLeads(name, path));
    };
    UniqueFd kept = std::move(parked_->fd);
    if (path.empty()) unavailable();

    // Look before opening: a FIFO or a socket is never even opened, a file never written.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) notThere();
    if (!isCharacterDevice(info)) unavailable();
    const serial::ModemLines lines{setup.dtr, setup.rts};
    const PortIdentity identity{info.st_dev, info.st_ino, setup};
    // The same device with the same set-up: the line open since the last time goes on, its
    // input dropped as a fresh open would drop it.
    if (kept && parked_->identity == identity) {
        ::tcflush(kept.get(), TCIFLUSH);
        noteLineOpen(portNumber, kept.get());
        return std::make_unique<PosixSerialLine>(std::move(kept), name, receiveCapacity_, parked_,
                                                 identity, modem_, keying);
    }
    kept.reset();

    // The keying port held for the run: the same open description again, no driver open that
    // would raise its lines, and its lock still ours.
    const auto held = held_.find(portNumber);
    if (held != held_.end() &&
        (held->second.device != info.st_dev || held->second.inode != info.st_ino))
        held_.erase(held);  // another device under the name now
    if (const auto again = held_.find(portNumber); again != held_.end()) {
        UniqueFd fd(::fcntl(again->second.fd.get(), F_DUPFD_CLOEXEC, 0));
        if (!fd) unavailable();
        if (!serial::setRawLine(fd.get(), setup.baud, false))
            console::raise(Condition::deviceUnavailable,
                           name + " (cannot run at " + std::to_string(setup.baud) + " baud)");
        serial::holdModemLines(fd.get(), lines, modem_);
        ::tcflush(fd.get(), TCIFLUSH);
        noteLineOpen(portNumber, fd.get());
        return std::make_unique<PosixSerialLine>(std::move(fd), name, receiveCapacity_,
                                                 std::weak_ptr<ParkedPort>{}, identity, modem_,
                                                 keying);
    }

    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) notThere();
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

    // A line held off keeps its level through a close (no HUPCL), except on the port whose line
    // keys: there the kernel lowers the lines whenever the program dies.
    const bool lineOff = !setup.dtr || !setup.rts;
    if (!serial::setRawLine(fd.get(), setup.baud, lineOff && !keying.hangUpLowers))
        console::raise(Condition::deviceUnavailable,
                       name + " (cannot run at " + std::to_string(setup.baud) + " baud)");
    serial::holdModemLines(fd.get(), lines, modem_);
    ::tcflush(fd.get(), TCIFLUSH);  // the buffer starts empty, as on a freshly opened port

    if (keying.holdForRun) {
        UniqueFd hold(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
        if (hold) {
            noteLineHeld(portNumber, hold.get());
            held_[portNumber] = HeldPort{std::move(hold), info.st_dev, info.st_ino};
        }
    }
    noteLineOpen(portNumber, fd.get());
    return std::make_unique<PosixSerialLine>(std::move(fd), name, receiveCapacity_, parked_,
                                             identity, modem_, keying);
}

}  // namespace platform
