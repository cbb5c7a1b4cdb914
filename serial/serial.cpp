// The COMn rule, the raw line set-up and the line-mark decoder.
#include "serial/serial.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

namespace serial {
namespace {

// setRawLine accepts only the rates in this table; another rate, such as 14400, is refused before
// the port is touched.
constexpr std::array<std::pair<int, speed_t>, 10> speeds{{
    {300, B300},
    {600, B600},
    {1200, B1200},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
}};

// The controlling terminal's device number from /proc/self/stat (field 7, tty_nr), if any.
std::optional<dev_t> controllingTerminalDevice() {
    std::ifstream in("/proc/self/stat");
    std::string text;
    // The record is one line, so one read is enough. If the file can't be opened the text stays
    // empty, no ')' is found, and the answer is nullopt.
    std::getline(in, text);
    // The command name in field 2 may hold blanks and parentheses: count from its last ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    long parent = 0, group = 0, session = 0, terminal = 0;
    // Zero in this field means the process has no controlling terminal.
    if (!(fields >> state >> parent >> group >> session >> terminal) || terminal == 0)
        return std::nullopt;
    const auto number = static_cast<unsigned long>(terminal);
    // The kernel packs the minor number around the major: bits 0-7 and 20-31 are minor, bits 8-19
    // major. For example 34817 is 0x8801, which gives major 136 and minor 1.
    const auto majorNumber = static_cast<unsigned>((number >> 8) & 0xFFF);
    const auto minorNumber = static_cast<unsigned>((number & 0xFF) | ((number >> 12) & 0xFFF00));
    return makedev(majorNumber, minorNumber);
}

}  // namespace

// Compares device numbers rather than paths, so a link to the terminal is caught too. The
// controlling terminal is looked up last, for the case where all three standard streams are
// redirected.
bool isOwnTerminalDevice(std::uint64_t device) {
    const auto rdev = static_cast<dev_t>(device);
    if (rdev == makedev(5, 0)) return true;  // /dev/tty
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat info {};
        if (::isatty(fd) && ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) &&
            info.st_rdev == rdev)
            return true;
    }
    const std::optional<dev_t> controlling = controllingTerminalDevice();
    return controlling && *controlling == rdev;
}

bool isOwnTerminal(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    if (isOwnTerminalDevice(info.st_rdev)) return true;
    // Catches a terminal whose own device number matched nothing above but which controls this
    // process's session. A failed tcgetsid gives -1 and counts as no match.
    const pid_t session = ::tcgetsid(fd);
    return session != -1 && session == ::getsid(0);
}

std::string portName(int portNumber) {
    return "COM" + std::to_string(portNumber);
}

// An entry COMn in the folder wins over the device; otherwise COM1 maps to ttyS0, COM2 to ttyS1. A
// number below 1 gives an empty path, and an empty folder means the current directory.
std::string portPath(int portNumber, const std::string& folder, const std::string& deviceFolder) {
    if (portNumber < 1) return {};
    const std::string name =
        folder.empty() ? portName(portNumber) : folder + "/" + portName(portNumber);
    struct stat info {};
    // lstat does not follow links, so a dangling COMn link still counts as present and is not
    // silently replaced by the ttyS device.
    if (::lstat(name.c_str(), &info) == 0) return name;
    return deviceFolder + "/ttyS" + std::to_string(portNumber - 1);
}

bool setRawLine(int fd, int baud, bool keepLinesOnClose) {
    const auto speed = std::find_if(speeds.begin(), speeds.end(),
                                    [baud](const auto& row) { return row.first == baud; });
    termios t{};
    if (speed == speeds.end() || ::tcgetattr(fd, &t) != 0) return false;
    const termios before = t;
    ::cfmakeraw(&t);
    // With IXON or IXOFF left on, data bytes 0x11 and 0x13 could be taken as flow control; ISTRIP
    // would cut the eighth bit, and IGNPAR would drop damaged bytes instead of marking them.
    t.c_iflag &= ~(IGNPAR | ISTRIP | IGNBRK | BRKINT | IXON | IXOFF | IXANY);
    // Must follow cfmakeraw, which clears PARMRK. The driver then delivers a damaged byte b as FF
    // 00 b and a genuine FF as FF FF, the form LineMarkDecoder undoes.
    t.c_iflag |= INPCK | PARMRK;
    // CRTSCTS must be off, or the driver would move RTS itself against the level set through
    // ModemControl.
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    // HUPCL is set or cleared here, never left as another program had it.
    if (keepLinesOnClose)
        t.c_cflag &= ~HUPCL;
    else
        t.c_cflag |= HUPCL;
    // A blocking read waits for at least one byte, then returns what has come, with no timer.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed->second);
    ::cfsetospeed(&t, speed->second);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return false;
    // tcsetattr succeeds when any one setting took; a driver that cannot run at the speed
    // keeps another, which reads back.
    termios now{};
    if (::tcgetattr(fd, &now) != 0 || ::cfgetospeed(&now) != speed->second) {
        ::tcsetattr(fd, TCSANOW, &before);
        return false;
    }
    return true;
}

void ModemControl::clear(int fd, int bits) {
    (void)::ioctl(fd, TIOCMBIC, &bits);  // pseudo-terminals have no modem lines
}

void ModemControl::set(int fd, int bits) {
    (void)::ioctl(fd, TIOCMBIS, &bits);
}

ModemControl& systemModemControl() {
    static ModemControl control;
    return control;
}

namespace {

// With dtr true and rts false this gives TIOCM_RTS, and onBits gives TIOCM_DTR; together the two
// masks cover both lines without overlap.
int offBits(ModemLines lines) {
    return (lines.dtr ? 0 : TIOCM_DTR) | (lines.rts ? 0 : TIOCM_RTS);
}

int onBits(ModemLines lines) {
    return (lines.dtr ? TIOCM_DTR : 0) | (lines.rts ? TIOCM_RTS : 0);
}

}  // namespace

void dropOffLines(int fd, ModemLines lines, ModemControl& control) {
    if (offBits(lines) != 0) control.clear(fd, offBits(lines));
}

// Clears before it sets, so a line meant to be off is not still high when the other one rises.
void holdModemLines(int fd, ModemLines lines, ModemControl& control) {
    if (offBits(lines) != 0) control.clear(fd, offBits(lines));
    if (onBits(lines) != 0) control.set(fd, onBits(lines));
}

// Appends to out without clearing it, and keeps its state between calls, so a mark split across
// two reads is still recognised. FF 00 41 yields 41 marked.
void LineMarkDecoder::decode(std::span<const std::uint8_t> raw, std::vector<MarkedByte>& out) {
    for (const std::uint8_t b : raw) {
        switch (state_) {
            case State::plain:
                if (b == 0xFF) {
                    state_ = State::escaped;
                } else {
                    out.push_back({b, false});
                }
                break;
            case State::escaped:
                if (b == 0x00) {
                    state_ = State::marked;
                } else {
                    // FF FF is a literal FF; anything else after FF is no mark the driver
                    // makes, so both bytes are passed on as they came.
                    out.push_back({0xFF, false});
                    if (b != 0xFF) out.push_back({b, false});
                    state_ = State::plain;
                }
                break;
            case State::marked:
                out.push_back({b, true});
                state_ = State::plain;
                break;
        }
    }
}

}  // namespace serial
