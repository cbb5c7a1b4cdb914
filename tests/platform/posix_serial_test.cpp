// Serial lines against pseudo-terminals as the far end: bytes unchanged both ways, the line
// settings as the driver holds them, refusals of paths that are no terminal, hang-up, overflow,
// writes that never block, and the decoding of the driver's error marks.
#include "platform/posix_serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "console/failure.h"
#include "console/receive_buffer.h"
#include "platform/event_loop.h"
#include "serial/serial.h"
#include "serial/unique_fd.h"
#include "tests/platform/failure_condition.h"
#include "tests/platform/temp_folder.h"
#include "tests/support/pty_pair.h"

namespace {

using console::Condition;
using platform::eventLoop;
using platform::monotonicNow;
using platform_test::TempFolder;
using serial::UniqueFd;
using Bytes = std::vector<std::uint8_t>;

// ---- error marks

std::string marks(const std::vector<serial::MarkedByte>& bytes) {
    std::string out;
    char cell[8];
    for (const serial::MarkedByte& b : bytes) {
        std::snprintf(cell, sizeof cell, "%s%02X%s", out.empty() ? "" : " ", b.value,
                      b.lineError ? "!" : "");
        out += cell;
    }
    return out;
}

TEST(LineMarkDecoder, UndoesTheDriversMarking) {
    const struct {
        Bytes raw;
        const char* expected;  // "!" after a byte that came with a line error
    } cases[] = {
        {{0x00, 0x0D, 0x0A, 0x1A, 0xFE, 0xFD}, "00 0D 0A 1A FE FD"},
        {{0xFF, 0xFF}, "FF"},
        {{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD}, "FE FF FF FD"},
        {{0xFF, 0x00, 0x41}, "41!"},
        {{0xFF, 0x00, 0x00}, "00!"},  // a break
        {{0xFF, 0x00, 0xFF, 0x42}, "FF! 42"},
        {{0x01, 0xFF, 0x00, 0x02, 0x03}, "01 02! 03"},
        {{0xFF, 0x41}, "FF 41"},  // no mark the driver makes: passed on as it came
    };
    for (const auto& c : cases) {
        serial::LineMarkDecoder decoder;
        std::vector<serial::MarkedByte> out;
        decoder.decode(c.raw, out);
        EXPECT_EQ(marks(out), c.expected);
    }
}

TEST(LineMarkDecoder, AMarkSplitAcrossReadsIsStillOneByte) {
    serial::LineMarkDecoder decoder;
    std::vector<serial::MarkedByte> out;
    for (const Bytes& piece : {Bytes{0x10, 0xFF}, Bytes{0x00}, Bytes{0x55, 0xFF}, Bytes{0xFF}})
        decoder.decode(piece, out);
    EXPECT_EQ(marks(out), "10 55! FF");
}

// ---- pseudo-terminals

// The far end: a pseudo-terminal master whose slave is linked as COMn in the test folder.
class FarEnd {
  public:
    explicit FarEnd(const std::string& link = "COM1") : pty_(true) {
        EXPECT_TRUE(pty_.ready());
        EXPECT_EQ(symlink(pty_.slavePath().c_str(), link.c_str()), 0);
    }
    void put(const Bytes& bytes) const {
        ASSERT_EQ(write(pty_.master(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    // What has arrived from the line so far.
    Bytes drain() const {
        Bytes out;
        std::uint8_t chunk[4096];
        ssize_t got;
        while ((got = read(pty_.master(), chunk, sizeof chunk)) > 0)
            out.insert(out.end(), chunk, chunk + got);
        return out;
    }
    void hangUp() { pty_.hangUp(); }
    int fd() const { return pty_.master(); }
    const std::string& slavePath() const { return pty_.slavePath(); }

  private:
    test_support::PtyPair pty_;
};

// Lets the event loop run until `done` holds; false if it never does.
bool serveUntil(const std::function<bool()>& done) {
    for (int pass = 0; pass < 400; ++pass) {
        if (done()) return true;
        eventLoop().waitUntil(monotonicNow() + 0.05);
    }
    return done();
}

using platform_test::conditionOf;

class PosixSerialTest : public ::testing::Test {
  protected:
    TempFolder folder;
    platform::PosixSerialPorts ports;
};

TEST_F(PosixSerialTest, BytesPassUnchangedBothWays) {
    FarEnd far;
    auto line = ports.open(1);
    Bytes every;
    for (int v = 0; v < 256; ++v) every.push_back(static_cast<std::uint8_t>(v));
    const Bytes awkward = {0x00, 0x0D, 0x0A, 0x1A, 0xFF, 0x11, 0x13, 0x03, 0x1C, 0x7F, 0xFF, 0xFF};

    for (const Bytes& bytes : {awkward, every}) {
        far.put(bytes);
        ASSERT_TRUE(serveUntil([&] { return line->waiting() >= bytes.size(); }));
        EXPECT_EQ(line->take(bytes.size()), bytes);
        EXPECT_EQ(line->waiting(), 0u);

        line->send(bytes);
        Bytes arrived;
        ASSERT_TRUE(serveUntil([&] {
            const Bytes more = far.drain();
            arrived.insert(arrived.end(), more.begin(), more.end());
            return arrived.size() >= bytes.size();
        }));
        EXPECT_EQ(arrived, bytes);
    }
    EXPECT_EQ(line->arrivals(), awkward.size() + every.size());
}

TEST_F(PosixSerialTest, AnArrivalWakesTheWaitAndIsPumpedInByIt) {
    FarEnd far;
    auto line = ports.open(1);
    far.put({0xFE, 0xFE, 0x02, 0x04, 0x03, 0xFD});
    ASSERT_TRUE(serveUntil([&] { return line->waiting() == 6; }));  // no update() called
    line->update();
    EXPECT_EQ(line->take(10), (Bytes{0xFE, 0xFE, 0x02, 0x04, 0x03, 0xFD}));
}

TEST_F(PosixSerialTest, OpensAt1200EightNoneOneRawWithoutFlowControl) {
    FarEnd far;
    auto line = ports.open(1);
    UniqueFd probe(open(far.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    ASSERT_TRUE(probe);
    termios t{};
    ASSERT_EQ(tcgetattr(probe.get(), &t), 0);
    EXPECT_EQ(cfgetispeed(&t), B1200);
    EXPECT_EQ(cfgetospeed(&t), B1200);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    const struct {
        tcflag_t flags;
        tcflag_t bit;
        bool set;
        const char* what;
    } bits[] = {
        {t.c_cflag, PARENB, false, "PARENB"},   {t.c_cflag, CSTOPB, false, "CSTOPB"},
        {t.c_cflag, CLOCAL, true, "CLOCAL"},    {t.c_cflag, CREAD, true, "CREAD"},
        {t.c_cflag, CRTSCTS, false, "CRTSCTS"}, {t.c_iflag, IXON, false, "IXON"},
        {t.c_iflag, IXOFF, false, "IXOFF"},     {t.c_iflag, IXANY, false, "IXANY"},
        {t.c_iflag, INPCK, true, "INPCK"},      {t.c_iflag, PARMRK, true, "PARMRK"},
        {t.c_iflag, IGNPAR, false, "IGNPAR"},   {t.c_iflag, ISTRIP, false, "ISTRIP"},
        {t.c_iflag, IGNBRK, false, "IGNBRK"},   {t.c_iflag, BRKINT, false, "BRKINT"},
        {t.c_iflag, ICRNL, false, "ICRNL"},     {t.c_oflag, OPOST, false, "OPOST"},
        {t.c_lflag, ICANON, false, "ICANON"},   {t.c_lflag, ECHO, false, "ECHO"},
        {t.c_lflag, ISIG, false, "ISIG"},       {t.c_lflag, IEXTEN, false, "IEXTEN"},
    };
    for (const auto& b : bits) EXPECT_EQ((b.flags & b.bit) != 0, b.set) << b.what;
}

TEST_F(PosixSerialTest, APathThatIsNoTerminalIsUnavailableAndNeverWritten) {
    const std::string content = "keep me\r\n";
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"regular file", [&] { TempFolder::put("COM1", content); }},
        {"folder", [] { ASSERT_EQ(mkdir("COM1", 0755), 0); }},
        {"dangling link", [] { ASSERT_EQ(symlink("NOWHERE", "COM1"), 0); }},
        {"link to a file",
         [&] {
             TempFolder::put("TARGET", content);
             ASSERT_EQ(symlink("TARGET", "COM1"), 0);
         }},
        {"fifo", [] { ASSERT_EQ(mkfifo("COM1", 0644), 0); }},
        {"not a terminal", [] { ASSERT_EQ(symlink("/dev/null", "COM1"), 0); }},
        {"socket",
         [] {
             const int s = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strcpy(address.sun_path, "COM1");
             ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             close(s);
         }},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all("COM1");
        std::filesystem::remove("TARGET");
        c.make();
        std::string subject;
        EXPECT_EQ(conditionOf([&] { ports.open(1); }, &subject), Condition::deviceUnavailable)
            << c.what;
        EXPECT_EQ(subject, "COM1");
        // A regular file behind the name is left exactly as it was.
        for (const char* name : {"COM1", "TARGET"}) {
            if (std::filesystem::is_regular_file(name)) {
                EXPECT_EQ(TempFolder::get(name), content) << c.what;
            }
        }
    }
}

// Every modem-line change the back-end asks for, in order; the pseudo-terminal has no modem
// lines to read back, so the seam is where "never raised" shows.
class RecordingModem : public serial::ModemControl {
  public:
    struct Change {
        bool set;
        int bits;
    };
    void clear(int, int bits) override { changes.push_back({false, bits}); }
    void set(int, int bits) override { changes.push_back({true, bits}); }
    std::vector<Change> changes;
};

TEST_F(PosixSerialTest, ALineSetOffIsNeverRaisedOverTwentyPolls) {
    struct Case {
        bool dtr, rts;
        int offBits;
    };
    for (const Case c : {Case{false, true, TIOCM_DTR}, Case{true, false, TIOCM_RTS},
                         Case{false, false, TIOCM_DTR | TIOCM_RTS}}) {
        SCOPED_TRACE(c.offBits);
        FarEnd far;
        RecordingModem modem;
        platform::PosixSerialPorts watched(console::ReceiveBuffer::defaultCapacity, modem);
        const console::LineSetup setup{19200, c.dtr, c.rts};
        for (int poll = 0; poll < 20; ++poll) {
            // As the status poll does: open, ask, close.
            auto line = watched.open(1, setup);
            line->send(Bytes{0xFE, 0xFE, 0x94, 0xE0, 0x03, 0xFD});
            ASSERT_TRUE(serveUntil([&] { return far.drain().size() > 0; }));
        }
        ASSERT_FALSE(modem.changes.empty());
        // The first thing done with the port drops the off lines; none is ever set.
        EXPECT_FALSE(modem.changes.front().set);
        EXPECT_EQ(modem.changes.front().bits, c.offBits);
        for (const auto& change : modem.changes) {
            if (change.set) {
                EXPECT_EQ(change.bits & c.offBits, 0);
            }
        }
        // The port was opened once: later polls go on with the line, so no open raises it.
        EXPECT_LE(modem.changes.size(), 3u);
        unlink("COM1");
    }
}

TEST_F(PosixSerialTest, TheSpeedGoesIntoTheLineAndOneItCannotTakeIsRefused) {
    FarEnd far;
    {
        auto line = ports.open(1, {115200, true, true});
        termios t{};
        const UniqueFd look(open(far.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
        ASSERT_EQ(tcgetattr(look.get(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), B115200);
    }
    std::string subject;
    EXPECT_EQ(conditionOf(
                  [&] {
                      ports.open(1, {1234, true, true});
                  },
                  &subject),
              Condition::deviceUnavailable);
    EXPECT_EQ(subject, "COM1 (cannot run at 1234 baud)");
}

// In a child process of its own session, with a pseudo-terminal as its controlling terminal:
// every name that leads to that terminal is refused before a setting or a byte reaches it, and
// another pseudo-terminal is still a port. The exit status has a bit set for each check failed.
int ownTerminalChecks() {
    // Closing the pseudo-terminal at the end hangs up this session's terminal.
    ::signal(SIGHUP, SIG_IGN);
    if (::setsid() < 0) return 0x80;
    test_support::PtyPair own(true);
    test_support::PtyPair other;
    if (!own.ready() || !other.ready()) return 0x80;
    const UniqueFd controlling(::open(own.slavePath().c_str(), O_RDWR));  // no O_NOCTTY
    termios before{};
    if (!controlling || ::tcgetattr(controlling.get(), &before) != 0) return 0x80;
    platform::PosixSerialPorts ports;
    int failed = 0;
    const auto refused = [&] {
        try {
            ports.open(1);
        } catch (const console::Failure& failure) {
            return failure.condition() == Condition::deviceUnavailable;
        }
        return false;
    };
    const std::string stdinName = "/proc/self/fd/" + std::to_string(STDIN_FILENO);
    const std::string names[] = {"/dev/tty", own.slavePath(), stdinName};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (i == 2 && ::dup2(controlling.get(), STDIN_FILENO) < 0) return 0x80;
        std::filesystem::remove("COM1");
        if (::symlink(names[i].c_str(), "COM1") != 0 || !refused()) failed |= 1 << i;
    }
    termios after{};
    ::tcgetattr(controlling.get(), &after);
    if (cfgetospeed(&after) != cfgetospeed(&before) || after.c_lflag != before.c_lflag)
        failed |= 0x08;
    char byte = 0;
    if (::read(own.master(), &byte, 1) > 0) failed |= 0x10;  // nothing was written to it
    std::filesystem::remove("COM1");
    if (::symlink(other.slavePath().c_str(), "COM1") != 0 || refused()) failed |= 0x20;
    return failed;
}

TEST_F(PosixSerialTest, TheProgramsOwnTerminalIsUnavailableByEveryName) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(ownTerminalChecks());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    // Bits: 1 /dev/tty, 2 the device path, 4 standard input, 8 settings changed, 10h bytes
    // written, 20h another pseudo-terminal refused, 80h no set-up.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PosixSerialTest, APortLockedByAnotherProgramIsUnavailableAndOursIsLockedWhileOpen) {
    FarEnd far;
    {
        // Another program that takes the usual advisory lock on the device holds it.
        UniqueFd other(open(far.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
        ASSERT_TRUE(other);
        ASSERT_EQ(flock(other.get(), LOCK_EX | LOCK_NB), 0);
        std::string subject;
        EXPECT_EQ(conditionOf([&] { ports.open(1); }, &subject), Condition::deviceUnavailable);
        EXPECT_EQ(subject, "COM1");
    }
    // Free again: ours opens, and while it is open the other program is the one refused.
    {
        auto line = ports.open(1);
        UniqueFd other(open(far.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
        ASSERT_TRUE(other);
        EXPECT_NE(flock(other.get(), LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(errno, EWOULDBLOCK);
    }
    // Closing ours gives the port back.
    UniqueFd other(open(far.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    ASSERT_TRUE(other);
    EXPECT_EQ(flock(other.get(), LOCK_EX | LOCK_NB), 0);
}

TEST_F(PosixSerialTest, PortsWithoutALocalNameUseTheSystemsSerialDevices) {
    EXPECT_EQ(serial::portPath(1), "/dev/ttyS0");
    EXPECT_EQ(serial::portPath(2), "/dev/ttyS1");
    EXPECT_EQ(serial::portPath(0), "");
    ASSERT_EQ(symlink("NOWHERE", "COM2"), 0);
    EXPECT_EQ(serial::portPath(2), "COM2");
    // No such port at all: number 0, and a device this machine does not have.
    std::string subject;
    EXPECT_EQ(conditionOf([&] { ports.open(0); }, &subject), Condition::deviceUnavailable);
    EXPECT_EQ(subject, "COM0");
    if (access("/dev/ttyS98", F_OK) != 0) {
        EXPECT_EQ(conditionOf([&] { ports.open(99); }), Condition::deviceUnavailable);
    }
}

TEST_F(PosixSerialTest, AHungUpFarEndIsADeviceError) {
    FarEnd far;
    auto line = ports.open(1);
    far.hangUp();
    std::string subject;
    EXPECT_EQ(conditionOf([&] { line->update(); }, &subject), Condition::deviceIoError);
    EXPECT_EQ(subject, "COM1");
    EXPECT_EQ(conditionOf([&] { line->send(Bytes{0xFE}); }), Condition::deviceIoError);
    // Gone from the poll set: a wait with a past deadline does not touch it again.
    eventLoop().waitUntil(monotonicNow() - 1);
    EXPECT_EQ(conditionOf([&] { line->update(); }), Condition::deviceIoError);
}

TEST_F(PosixSerialTest, AHangUpNoticedByTheWaitIsReportedByTheNextUpdate) {
    FarEnd far;
    auto line = ports.open(1);
    far.hangUp();
    eventLoop().waitUntil(monotonicNow() + 5);  // woken by the hang-up
    EXPECT_EQ(conditionOf([&] { line->update(); }), Condition::deviceIoError);
}

TEST_F(PosixSerialTest, BytesBeyondTheBufferAreAnOverflowWhenRead) {
    FarEnd far;
    platform::PosixSerialPorts small(4);
    auto line = small.open(1);
    far.put({0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    ASSERT_TRUE(serveUntil([&] { return line->arrivals() == 6; }));
    EXPECT_EQ(conditionOf([&] { line->take(1); }), Condition::bufferOverflow);
    EXPECT_EQ(line->take(10), (Bytes{0x01, 0x02, 0x03, 0x04}));
}

// A far end that writes as fast as the pseudo-terminal takes it, with nobody taking bytes.
std::size_t burst(const FarEnd& far, const console::SerialLine& line, const Bytes& bytes) {
    const std::uint64_t before = line.arrivals();
    std::size_t sent = 0;
    for (int pass = 0; pass < 2000 && sent < bytes.size(); ++pass) {
        const ssize_t put = write(far.fd(), bytes.data() + sent, bytes.size() - sent);
        if (put > 0) sent += static_cast<std::size_t>(put);
        eventLoop().waitUntil(monotonicNow() + 0.01);
    }
    serveUntil([&] { return line.arrivals() == before + sent; });
    return sent;
}

TEST_F(PosixSerialTest, ASecondOf115200BaudInOneBurstFitsAndAFloodStillOverflows) {
    FarEnd far;
    auto line = ports.open(1);
    Bytes second(115200 / 10);
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<std::uint8_t>(i % 251);
    ASSERT_EQ(burst(far, *line, second), second.size());
    EXPECT_EQ(line->waiting(), second.size());
    EXPECT_EQ(line->take(second.size()), second);

    const Bytes flood(4 * console::ReceiveBuffer::defaultCapacity, 0x55);
    ASSERT_EQ(burst(far, *line, flood), flood.size());
    EXPECT_EQ(conditionOf([&] { line->take(1); }), Condition::bufferOverflow);
    EXPECT_EQ(line->take(flood.size()).size(), console::ReceiveBuffer::defaultCapacity);
}

TEST_F(PosixSerialTest, AWriteLargerThanTheDriverHoldsNeverBlocksAndArrivesWhole) {
    FarEnd far;
    auto line = ports.open(1);
    Bytes big(1 << 20);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 % 251);
    line->send(big);  // nobody reads yet: most of it must wait in the line's queue
    line->send(Bytes{0xFD});
    Bytes arrived;
    ASSERT_TRUE(serveUntil([&] {
        const Bytes more = far.drain();
        arrived.insert(arrived.end(), more.begin(), more.end());
        return arrived.size() >= big.size() + 1;
    }));
    big.push_back(0xFD);
    EXPECT_TRUE(arrived == big) << arrived.size();
}

TEST_F(PosixSerialTest, OpeningStartsWithAnEmptyBufferAndClosingUnregisters) {
    FarEnd far;
    {
        auto first = ports.open(1);
        far.put({0x41, 0x42});
        ASSERT_TRUE(serveUntil([&] { return first->waiting() == 2; }));
    }
    far.put({0x43});  // arrives while no line is open: nothing may run for the closed one
    eventLoop().waitUntil(monotonicNow() - 1);
    auto second = ports.open(1);
    eventLoop().waitUntil(monotonicNow() - 1);
    second->update();
    EXPECT_EQ(second->waiting(), 0u);
    far.put({0x44});
    ASSERT_TRUE(serveUntil([&] { return second->waiting() == 1; }));
    EXPECT_EQ(second->take(1), Bytes{0x44});
}

TEST_F(PosixSerialTest, ControlLinesChangeWhileOpenAndAClosedLineIsNeverLeftKeyed) {
    FarEnd far;
    RecordingModem modem;
    platform::PosixSerialPorts watched(console::ReceiveBuffer::defaultCapacity, modem);
    {
        auto line = watched.open(1, {1200, true, false});
        modem.changes.clear();
        line->setControlLines(true, true);  // keyed on RTS
        line->setControlLines(true, true);  // no change, nothing asked
        line->setControlLines(false, false);
        line->setControlLines(false, true);
        ASSERT_EQ(modem.changes.size(), 3u);
        EXPECT_TRUE(modem.changes[0].set);
        EXPECT_EQ(modem.changes[0].bits, TIOCM_RTS);
        EXPECT_FALSE(modem.changes[1].set);
        EXPECT_EQ(modem.changes[1].bits, TIOCM_DTR | TIOCM_RTS);
        EXPECT_TRUE(modem.changes[2].set);
        EXPECT_EQ(modem.changes[2].bits, TIOCM_RTS);
        modem.changes.clear();
    }
    // Closed while RTS keys: RTS goes off (first) and DTR back on, as the set-up holds them.
    ASSERT_EQ(modem.changes.size(), 2u);
    EXPECT_FALSE(modem.changes[0].set);
    EXPECT_EQ(modem.changes[0].bits, TIOCM_RTS);
    EXPECT_TRUE(modem.changes[1].set);
    EXPECT_EQ(modem.changes[1].bits, TIOCM_DTR);
}

}  // namespace

namespace {

bool hangsUp(const std::string& path) {
    const serial::UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    termios t{};
    return fd && ::tcgetattr(fd.get(), &t) == 0 && (t.c_cflag & HUPCL) != 0;
}

// The port whose RTS keys: HUPCL set, so the kernel drops the line whenever the program dies;
// one descriptor held so that the poll's closing never is the last close; and the port stays
// the device it led to at its first open, gone when its link is, never another device.
TEST_F(PosixSerialTest, TheKeyingPortHangsUpAtDeathIsHeldForTheRunAndKeepsItsDevice) {
    FarEnd far;
    const console::LineSetup keyingOff{1200, true, false};
    {
        platform::PosixSerialPorts plain;
        auto line = plain.open(1, keyingOff);
        EXPECT_FALSE(hangsUp(far.slavePath()));  // rts = off alone: the line kept through a close
    }
    RecordingModem modem;
    platform::PosixSerialPorts keyed(console::ReceiveBuffer::defaultCapacity, modem);
    keyed.setKeyingPorts([](int n) { return platform::KeyingPort{n == 1, n == 1, false, n == 1}; });
    {
        auto line = keyed.open(1, keyingOff);
        EXPECT_TRUE(hangsUp(far.slavePath()));
        line->setControlLines(true, true);
    }
    // Reopened keyed, as the poll does while transmitting: no line dropped on the way, and the
    // line that keys is never raised by a close once it was lowered.
    {
        modem.changes.clear();
        auto line = keyed.open(1, {1200, true, true});
        for (const auto& change : modem.changes) EXPECT_TRUE(change.set) << change.bits;
        modem.changes.clear();
        line->setControlLines(true, false);  // transmit ends
    }
    for (const auto& change : modem.changes)
        EXPECT_FALSE(change.set && (change.bits & TIOCM_RTS)) << change.bits;
    ASSERT_EQ(::unlink("COM1"), 0);
    EXPECT_EQ(platform_test::conditionOf([&] { keyed.open(1, keyingOff); }),
              Condition::deviceUnavailable);
}

}  // namespace
