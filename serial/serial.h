// The POSIX serial helper shared by the controller's back-end, the doctor and the simulator
// program: where port n leads, the raw line set-up, and the decoder of the driver's line marks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace serial {

// "COMn".
std::string portName(int portNumber);

// The device path behind port n: COMn in `folder` when that name exists there (a dangling link
// too), else <deviceFolder>/ttyS<n-1>; empty when n is below 1. With no folder the name is
// taken in the current directory and stands alone ("COM1").
std::string portPath(int portNumber, const std::string& folder = {},
                     const std::string& deviceFolder = "/dev");

// Whether the character device `device` is this program's own terminal: what standard input,
// output or error lead to, the controlling terminal, or /dev/tty, the name that always means it.
bool isOwnTerminalDevice(std::uint64_t device);
// The same for an open descriptor, which also catches the other names of the controlling
// terminal (/dev/tty0, /dev/console): the terminal whose session is ours.
bool isOwnTerminal(int fd);

// Raw 8N1 at `baud` with no flow control of any kind; parity and framing errors and breaks
// are marked in the data (PARMRK). False, with the line left as it was, when the speed is not
// a standard one or the device refuses the settings or does not keep that speed. With
// `keepLinesOnClose` closing the port leaves DTR and RTS where they are (no HUPCL); without it
// the last close lowers them (HUPCL), as it does when the program dies.
bool setRawLine(int fd, int baud, bool keepLinesOnClose = false);

// The levels DTR and RTS are held at while the port is open.
struct ModemLines {
    bool dtr = true;
    bool rts = true;
};

// The two modem-line requests (TIOCMBIC, TIOCMBIS), behind a seam so that a test can watch
// every change a back-end makes; a device without modem lines ignores both.
class ModemControl {
  public:
    virtual ~ModemControl() = default;
    virtual void clear(int fd, int bits);  // TIOCM_DTR / TIOCM_RTS bits
    virtual void set(int fd, int bits);
};
ModemControl& systemModemControl();

// Drops the lines that are to be off, at once: the first thing after open, since the driver
// raises both when it opens a port. Nothing else is touched.
void dropOffLines(int fd, ModemLines lines, ModemControl& control = systemModemControl());
// Then, after the line set-up: the off lines cleared again (a speed change from B0 raises them)
// and the on lines raised. An off line is never set.
void holdModemLines(int fd, ModemLines lines, ModemControl& control = systemModemControl());

struct MarkedByte {
    std::uint8_t value = 0;
    bool lineError = false;  // parity or framing error or break on this byte
};

// Undoes the driver's PARMRK marking, also across reads: FF FF is a received FF, FF 00 x is x
// received with a line error (a break is FF 00 00).
class LineMarkDecoder {
  public:
    void decode(std::span<const std::uint8_t> raw, std::vector<MarkedByte>& out);

  private:
    enum class State { plain, escaped, marked };
    State state_ = State::plain;
};

}  // namespace serial
