// Terminal mode borrows the link's one channel and its receive notification for the terminal
// port. Bytes pass unchanged both ways; on screen no byte ever becomes a control sequence of
// the user's terminal, because the console only stores glyphs or moves its own cursor.
#include "terminal/terminal_mode.h"

#include <string>

#include "console/console.h"
#include "link/rig_link.h"
#include "link/status_poll.h"
#include "records/records.h"
#include "records/settings_file.h"

namespace terminal {
namespace {

constexpr std::uint8_t carriageReturn = 0x0D;
constexpr std::uint8_t lineFeed = 0x0A;
constexpr std::uint8_t backspace = 0x08;
constexpr std::uint8_t bell = 0x07;
const std::string escapeKey = "\x1b";

int terminalPortNumber() {
    return records::portNumberOf(records::settings().terminalPort);
}

// The column the cursor stands in; a pending wrap still stands in column 80.
int cursorColumn() {
    const console::ConsoleState& s = console::state();
    return s.pendingWrap ? console::columns : s.column;
}

// A line error abandons the running routine and polls the transceiver, which moves the
// channel to the controller port and installs the poll's handlers; the terminal takes its
// port back before the operator's next key goes out.
std::string waitForTerminalKey(int port) {
    for (;;) {
        riglink::holdPort(port, onTerminalReceive);
        std::string key = console::readKey();
        if (!key.empty()) return key;
        riglink::pollReceive();
        console::idle();
    }
}

void leaveTerminalMode() {
    console::clearWindow();
    riglink::openControllerPort();
    riglink::receiveOff(records::portNumberOf(records::settings().controllerPort));
    riglink::requestStatus();
}

}  // namespace

void showByte(std::uint8_t byte) {
    const int row = console::state().row;
    switch (byte) {
        case carriageReturn:
            console::moveCursor(row, 1);
            return;
        case lineFeed:
            console::writeLine("");
            return;
        case backspace:
            if (cursorColumn() > 1) console::moveCursor(row, cursorColumn() - 1);
            return;
        case bell:
            console::tone(800, 2);
            return;
        default:
            console::writeText(std::string(1, static_cast<char>(byte)));
    }
}

void runTerminalMode() {
    const int port = terminalPortNumber();
    console::clearWindow();
    riglink::openPort(port, riglink::portSetup(port));
    console::writeLine("");
    console::writeLine("<ESC> TO RETURN");
    riglink::receiveOn(port);
    riglink::setReceiveHandler(port, onTerminalReceive);
    for (;;) {
        const std::string key = waitForTerminalKey(port);
        if (key == escapeKey) {
            leaveTerminalMode();
            return;
        }
        // Local echo: a typed Enter starts a new row, so the operator's lines stay readable;
        // the port still gets the lone 0Dh.
        if (key.size() == 1 && static_cast<std::uint8_t>(key[0]) == carriageReturn)
            console::writeLine("");
        else
            for (char c : key) showByte(static_cast<std::uint8_t>(c));
        const riglink::Bytes bytes(key.begin(), key.end());
        riglink::abandonOnLineError([&] { console::attempt([&] { riglink::writeRaw(bytes); }); });
    }
}

void onTerminalReceive() {
    while (riglink::bytesWaiting() > 0) {
        const riglink::Bytes byte = riglink::readBytes(1);
        if (byte.empty()) return;
        showByte(byte[0]);
    }
}

}  // namespace terminal
